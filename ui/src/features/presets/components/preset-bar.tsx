// The patch bar's preset part: the patch with its arrows, menu and edited mark, the browser and
// save buttons, and per tone slot its name, arrows and tone menu.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import Divider from '@mui/material/Divider';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { HintCaption } from '../../../components/hint-caption';
import { CountRender } from '../../../components/render-count';
import { useLang, useText } from '../../../components/use-text';
import { JoinSentences, type TextKey } from '../../../texts';
import type { ToneSide } from '../../../params/param-ids';
import { useBankStore } from '../../../stores/bank-store';
import { useIsPatchModified } from '../../../stores/patch-modified';
import { SendWithFileDialog, useFileDialogStore } from '../../../stores/file-dialog-store';
import { CopyToneToOtherSide } from '../../../stores/tone-mirroring';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { PatchFolderOf, PatchNeighbours, StepToneCursor, type MenuFolder, type PresetEntry, type ToneSource } from '../library-model';
import { ClearScope, OpenBrowser, RequestPatchLoad, RequestToneLoad, SelectPath, SendPresetAction, useBrowserStore } from '../stores/browser-store';
import { usePresetText } from '../preset-texts';
import { useLibraryStore } from '../stores/library-store';
import './presets.css';

type MenuPick = (entry: PresetEntry, source?: ToneSource) => void;

function FolderItems({ folder, depth, path, open, toggle, pick, tones }: {
  folder: MenuFolder;
  depth: number;
  path: string;
  open: ReadonlySet<string>;
  toggle: (key: string) => void;
  pick: MenuPick;
  tones: boolean;
}): ReactNode[] {
  const key = path === '' ? folder.name : `${path}/${folder.name}`;
  const expanded = open.has(key);
  const items: ReactNode[] = [
    <MenuItem key={`f:${key}`} dense onClick={() => toggle(key)} sx={{ pl: 1 + depth * 1.5, fontWeight: 700 }}>
      {expanded ? '▾ ' : '▸ '}
      {folder.label}
    </MenuItem>,
  ];
  if (!expanded) return items;
  for (const sub of folder.folders) items.push(...FolderItems({ folder: sub, depth: depth + 1, path: key, open, toggle, pick, tones }));
  items.push(...EntryItems(folder.patches, depth + 1, pick, tones));
  return items;
}

function EntryItems(entries: readonly PresetEntry[], depth: number, pick: MenuPick, tones: boolean): ReactNode[] {
  const items: ReactNode[] = [];
  for (const e of entries) {
    if (!tones) {
      items.push(
        <MenuItem key={`p:${e.path}`} dense data-path={e.path} onClick={() => pick(e)} sx={{ pl: 1 + depth * 1.5 }}>
          {e.name}
        </MenuItem>,
      );
      continue;
    }
    for (const source of e.isWhole === true ? (['upper'] as const) : (['upper', 'lower'] as const)) {
      items.push(
        <MenuItem key={`t:${e.path}:${source}`} dense onClick={() => pick(e, source)} sx={{ pl: 1 + depth * 1.5 }}>
          {e.name} <span className="hlv-pb-count">&nbsp;{source === 'upper' ? 'U' : 'L'}</span>
        </MenuItem>,
      );
    }
  }
  return items;
}

/** The folder tree as a menu; the current patch's folders start open. */
function LibraryMenu({ anchor, onClose, pick, tones, header, emptyLabel }: {
  anchor: HTMLElement | null;
  onClose: () => void;
  pick: MenuPick;
  tones: boolean;
  header?: ReactNode;
  emptyLabel?: string;
}) {
  const L = usePresetText();
  const tree = useLibraryStore((s) => s.tree);
  const current = useBankStore((s) => s.patch.path);
  const [open, setOpen] = useState<ReadonlySet<string>>(() => {
    const parts = current ? PatchFolderOf(current).split('/') : [];
    return new Set(parts.map((_, i) => parts.slice(0, i + 1).join('/')));
  });
  const toggle = (key: string) => setOpen((s) => (s.has(key) ? new Set([...s].filter((k) => k !== key)) : new Set([...s, key])));
  // Escape closes the menu wherever the focus went (opening a folder re-draws its entries, and
  // the focus may be left outside the menu, where the menu's own Escape does not reach it); a
  // dialog it was opened from stays open.
  useEffect(() => {
    if (anchor === null) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [anchor, onClose]);
  const items: ReactNode[] = [];
  for (const f of tree.folders) items.push(...FolderItems({ folder: f, depth: 0, path: '', open, toggle, pick, tones }));
  if (tree.dashFolders.length > 0) {
    items.push(<Divider key="d1" />);
    for (const f of tree.dashFolders) items.push(...FolderItems({ folder: f, depth: 0, path: '', open, toggle, pick, tones }));
    items.push(<Divider key="d2" />);
  }
  items.push(...EntryItems(tree.patches, 0, pick, tones));
  const empty = tree.folders.length === 0 && tree.dashFolders.length === 0 && tree.patches.length === 0;
  return (
    <Menu anchorEl={anchor} open={anchor !== null} onClose={onClose} slotProps={{ paper: { sx: { maxHeight: 520 } } }}>
      {header}
      {empty ? <MenuItem disabled>{emptyLabel ?? L('noPatches')}</MenuItem> : items}
    </Menu>
  );
}

export interface PatchPickerProps {
  anchor: HTMLElement | null;
  onClose(): void;
  onPick(entry: { name: string; path: string }): void;
  emptyLabel?: string;
}

/** The patch menu as a picker for other views: choosing an entry only reports it. */
export function PatchPicker({ anchor, onClose, onPick, emptyLabel }: PatchPickerProps) {
  return (
    <LibraryMenu
      anchor={anchor}
      onClose={onClose}
      tones={false}
      emptyLabel={emptyLabel}
      pick={(e) => {
        onPick({ name: e.name, path: e.path });
        onClose();
      }}
    />
  );
}

function PatchArrows({ closeMenu }: { closeMenu: () => void }) {
  const t = useText();
  const lang = useLang();
  const L = usePresetText();
  const entries = useLibraryStore((s) => s.library.patches);
  const current = useBankStore((s) => s.patch.path);
  const scope = useBrowserStore((s) => s.navScope);
  const { previous, next } = useMemo(() => PatchNeighbours(entries, current, scope ? scope.paths : null), [entries, current, scope]);
  const inScope = scope !== null && current !== null && scope.paths.includes(current);
  const go = (path: string | null) => {
    if (path === null) return;
    if (!useUiPrefsStore.getState().presetMenuPinned) closeMenu();
    SelectPath(path);
    RequestPatchLoad(path);
  };
  // In the browser's list, the tooltip names it: "... filtered list. The arrows step through: ..."
  const title = (key: TextKey) => (inScope && scope ? JoinSentences(lang, t(key), t('presetBrowserScope', { name: scope.label })) : t(key));
  return (
    <>
      <Tooltip title={title(inScope ? 'presetPrevInScope' : 'presetPrevInFolder')}>
        <span>
          <button type="button" className="hlv-preset-arrow" aria-label={L('previousPatch')} data-testid="patch-prev" disabled={previous === null} onClick={() => go(previous)}>
            ◀
          </button>
        </span>
      </Tooltip>
      <Tooltip title={title(inScope ? 'presetNextInScope' : 'presetNextInFolder')}>
        <span>
          <button type="button" className="hlv-preset-arrow" aria-label={L('nextPatch')} data-testid="patch-next" disabled={next === null} onClick={() => go(next)}>
            ▶
          </button>
        </span>
      </Tooltip>
    </>
  );
}

function ToneSlot({ slot }: { slot: ToneSide }) {
  const t = useText();
  const L = usePresetText();
  const tone = useBankStore((s) => (slot === 'upper' ? s.upperTone : s.lowerTone));
  const badge = useBankStore((s) => (slot === 'upper' ? s.toneBadgeUpper : s.toneBadgeLower));
  const cursor = useBankStore((s) => (slot === 'upper' ? s.toneNavCursorUpper : s.toneNavCursorLower));
  const toneList = useLibraryStore((s) => s.toneList);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const other: ToneSide = slot === 'upper' ? 'lower' : 'upper';
  const step = (direction: 1 | -1) => {
    const item = toneList[StepToneCursor(cursor, toneList.length, direction)];
    if (!item) return;
    RequestToneLoad(slot, item.path, item.name, item.source);
  };
  const copyFromOther = () => {
    setAnchor(null);
    CopyToneToOtherSide(other);
    const bank = useBankStore.getState();
    bank.markToneLoaded(slot, { ...(other === 'upper' ? bank.upperTone : bank.lowerTone) });
  };
  return (
    <div className="hlv-preset-tone" data-testid={`tone-slot-${slot}`}>
      <span className="hlv-side-tag">{slot === 'upper' ? 'U' : 'L'}</span>
      <button type="button" className="hlv-preset-arrow" aria-label={t('toneNavPrev')} onClick={() => step(-1)}>
        ◀
      </button>
      <button type="button" className="hlv-preset-arrow" aria-label={t('toneNavNext')} onClick={() => step(1)}>
        ▶
      </button>
      <button
        type="button"
        className="hlv-preset-name-button"
        style={{ maxWidth: 150 }}
        data-testid={`tone-name-${slot}`}
        onClick={(e) => {
          SendPresetAction({ operation: 'refreshLibrary' });
          setAnchor(e.currentTarget);
        }}
      >
        {badge ? <span className="hlv-preset-badge">{`${badge.name} ${badge.source}`}</span> : tone.name}
      </button>
      {anchor && (
        <LibraryMenu
          anchor={anchor}
          onClose={() => setAnchor(null)}
          tones
          pick={(entry, source = 'upper') => {
            setAnchor(null);
            RequestToneLoad(slot, entry.path, entry.name, source);
          }}
          header={
            <MenuItem dense onClick={copyFromOther}>
              {L(slot === 'upper' ? 'copyFromLower' : 'copyFromUpper')}
            </MenuItem>
          }
        />
      )}
    </div>
  );
}

export function PresetBar() {
  CountRender('preset-bar');
  const t = useText();
  const name = useBankStore((s) => s.patch.name);
  const modified = useIsPatchModified();
  const pinned = useUiPrefsStore((s) => s.presetMenuPinned);
  const dialogOpen = useFileDialogStore((s) => s.open);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const closeMenu = () => setAnchor(null);
  return (
    <div className="hlv-preset-bar" data-testid="preset-bar">
      <span className="hlv-lang-caption">
        <HintCaption hint="patch">PATCH</HintCaption>
      </span>
      <PatchArrows closeMenu={closeMenu} />
      <Tooltip title={t('presetLoad')}>
        <button
          type="button"
          className="hlv-preset-name-button hlv-patch-name"
          data-testid="patch-name"
          onClick={(e) => {
            SendPresetAction({ operation: 'refreshLibrary' });
            setAnchor(e.currentTarget);
          }}
        >
          {name}
          {modified ? ' *' : ''}
        </button>
      </Tooltip>
      {anchor && (
        <LibraryMenu
          anchor={anchor}
          onClose={closeMenu}
          tones={false}
          pick={(entry) => {
            if (!useUiPrefsStore.getState().presetMenuPinned) closeMenu();
            ClearScope();
            SelectPath(entry.path);
            RequestPatchLoad(entry.path);
          }}
          header={
            <MenuItem dense onClick={() => useUiPrefsStore.getState().setPresetMenuPinned(!pinned)}>
              {pinned ? '📌 ' : ''}
              {t(pinned ? 'presetMenuPinOn' : 'presetMenuPinOff')}
            </MenuItem>
          }
        />
      )}
      <Tooltip title={t('presetBrowserOpen')}>
        <button type="button" className="hlv-text-button" data-testid="preset-browser-open" onClick={OpenBrowser}>
          BROWSE
        </button>
      </Tooltip>
      <Tooltip title={t('presetSaveAs')}>
        {/* A disabled button takes no pointer events: the tooltip listens on its wrapper. */}
        <span style={{ display: 'inline-flex' }}>
          <button
            type="button"
            className="hlv-text-button"
            data-testid="patch-save"
            disabled={dialogOpen}
            onClick={() =>
              SendWithFileDialog(['savePatch'], () =>
                SendPresetAction({ operation: 'savePatch', defaultName: useBankStore.getState().patch.name }),
              )
            }
          >
            SAVE
          </button>
        </span>
      </Tooltip>
      <ToneSlot slot="upper" />
      <ToneSlot slot="lower" />
    </div>
  );
}
