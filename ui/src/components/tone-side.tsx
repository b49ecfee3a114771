// The side a control is bound to. Tone panels name theirs; anything outside a tone panel
// follows the side the bank store edits. Controls are written for the upper index.
import { createContext, useContext } from 'react';
import { ForSide, type ToneSide } from '../params/param-ids';
import { useBankStore } from '../stores/bank-store';

export const ToneSideContext = createContext<ToneSide | null>(null);

export function useToneSide(): ToneSide {
  const fixed = useContext(ToneSideContext);
  const edited = useBankStore((s) => (s.editTarget === 'lowerTone' ? 'lower' : 'upper'));
  return fixed ?? edited;
}

/** The index an upper-written control shows on its side. */
export function useSideIndex(upperIndex: number): number {
  return ForSide(upperIndex, useToneSide());
}
