// What the app puts into the editor's places that other features fill: the effect-chain and
// scope panel, the preset bar, the MIDI port and SysEx menus, the MIDI-learn entry, overlays
// drawn over the panels, and extra chips for the header. Features never import each other;
// they meet here through the app.
import type { ReactNode } from 'react';

export interface EditorSlots {
  /** The effect chain / oscilloscope panel with its face switch. */
  fxScopeArea?: ReactNode;
  presetBar?: ReactNode;
  portMenu?: ReactNode;
  sysexMenu?: ReactNode;
  /** Beside the patch volume. */
  learnEntry?: ReactNode;
  /** Absolutely placed over the whole editor (MIDI learn, signal flow). */
  overlays?: ReactNode;
  headerExtras?: ReactNode;
  /** Entries the help menu adds below the manuals; `close` closes the menu. */
  helpMenu?: HelpMenuSlot;
}

export interface HelpMenuSlot {
  onOpen(): void;
  items(close: () => void): ReactNode;
}
