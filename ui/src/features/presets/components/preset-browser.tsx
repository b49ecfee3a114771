// The preset browser overlay: sources and folders at the side, search and filter buttons with
// their counts on top, the list in the middle (only the lines in view are drawn, so thousands
// of patches scroll and filter smoothly) and the selected patch's details in the footer.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from 'react';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { bridge } from '../../../bridge';
import { useText } from '../../../components/use-text';
import { WindowMenu } from '../../../components/window-menu';
import { useBankStore } from '../../../stores/bank-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { kSidebarWidthRange } from '../../../stores/ui-prefs-validate';
import { BuildGridLayout, ColumnNeighbour, LineNeighbour } from '../grid-layout';
import {
  FilterCountsOf,
  IsFilterActive,
  kKeyModeGroupLabels,
  kKeyModeGroups,
  kTagVocabulary,
  LibraryRelativePath,
  SourceTree,
  TagLabel,
  ToggleFilterKeyMode,
  ToggleFilterTag,
  VisibleRows,
  type PresetFilter,
  type PresetRow,
  type SourceFilter,
} from '../library-model';
import {
  CanRestore,
  ClearFilter,
  ClearRowTags,
  CloseBrowser,
  ConfirmBrowser,
  LoadRow,
  RestoreSound,
  SelectPath,
  SendPresetAction,
  SetFilter,
  SetLoadTarget,
  SetTagEdit,
  ToggleRowTag,
  useBrowserStore,
  type LoadTarget,
} from '../stores/browser-store';
import { LeftOutText, usePresetText, SourceLabel } from '../preset-texts';
import { useLibraryStore } from '../stores/library-store';
import './presets.css';

const kLineHeight = 24;
const kCellMinWidth = 210;
const kPageRows = 20;

function SameSource(a: SourceFilter, b: SourceFilter): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function useVisible() {
  const rows = useLibraryStore((s) => s.rows);
  const filter = useBrowserStore((s) => s.filter);
  const tagEdit = useBrowserStore((s) => s.tagEdit);
  const stickyPath = useBrowserStore((s) => s.stickyPath);
  const favorites = useUiPrefsStore((s) => s.favoritePatches);
  const recent = useUiPrefsStore((s) => s.recentPatches);
  const ctx = useMemo(() => ({ favorites: new Set(favorites), recent }), [favorites, recent]);
  const visible = useMemo(() => VisibleRows(rows, filter, ctx, tagEdit ? stickyPath : null), [rows, filter, ctx, tagEdit, stickyPath]);
  return { rows, filter, ctx, visible };
}

function SideItem({ filter, source, label, depth = 0, count }: {
  filter: PresetFilter;
  source: SourceFilter;
  label: string;
  depth?: number;
  count?: number;
}) {
  return (
    <button
      type="button"
      className="hlv-pb-side-item"
      aria-pressed={SameSource(filter.source, source)}
      data-dim={count === 0 || undefined}
      style={{ paddingLeft: 8 + depth * 12 }}
      onClick={() => SetFilter({ ...filter, source })}
    >
      <span className="hlv-pb-side-label">{label}</span>
      {count !== undefined && <span className="hlv-pb-count">{count}</span>}
    </button>
  );
}

function Sidebar({ filter, counts }: { filter: PresetFilter; counts: Record<string, number> }) {
  const L = usePresetText();
  const rows = useLibraryStore((s) => s.rows);
  const tree = useMemo(() => SourceTree(rows), [rows]);
  const width = useUiPrefsStore((s) => s.presetBrowserSidebarWidth);
  const startDrag = (e: PointerEvent<HTMLDivElement>) => {
    const startX = e.clientX;
    const startWidth = width;
    const target = e.currentTarget;
    target.setPointerCapture(e.pointerId);
    const move = (ev: globalThis.PointerEvent) => {
      const w = Math.min(kSidebarWidthRange[1], Math.max(kSidebarWidthRange[0], startWidth + ev.clientX - startX));
      useUiPrefsStore.getState().setPresetBrowserSidebarWidth(w);
    };
    const up = () => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
  };
  return (
    <nav className="hlv-pb-side" style={{ width }} aria-label={L('sources')} data-testid="preset-browser-sources">
      <SideItem filter={filter} source={{ kind: 'all' }} label={L('all')} count={counts.all} />
      <SideItem filter={filter} source={{ kind: 'favorites' }} label={L('favorites')} count={counts.favorites} />
      <SideItem filter={filter} source={{ kind: 'recent' }} label={L('recent')} count={counts.recent} />
      {tree.map((node) => (
        <div key={node.source.key}>
          <SideItem filter={filter} source={{ kind: 'source', key: node.source.key, folder: null }} label={SourceLabel(node.source, L)} count={counts[node.source.key]} />
          {node.folders.map((f) => (
            <SideItem filter={filter} key={f.folder} source={{ kind: 'source', key: node.source.key, folder: f.folder }} label={f.label} depth={f.depth + 1} />
          ))}
        </div>
      ))}
      <div className="hlv-pb-side-grip" onPointerDown={startDrag} role="separator" aria-orientation="vertical" />
    </nav>
  );
}

function FilterBar({ filter, counts }: { filter: PresetFilter; counts: ReturnType<typeof FilterCountsOf> }) {
  const L = usePresetText();
  return (
    <div className="hlv-pb-filters" data-testid="preset-browser-filters">
      {kTagVocabulary.map((tag, i) => (
        <Tooltip key={tag} title={`${i + 1}`}>
          <button
            type="button"
            className="hlv-pb-chip"
            aria-pressed={filter.tags.includes(tag)}
            data-dim={counts.tags[tag] === 0 || undefined}
            data-testid={`tag-${tag}`}
            onClick={() => SetFilter(ToggleFilterTag(filter, tag))}
          >
            {TagLabel(tag)} <span className="hlv-pb-count">{counts.tags[tag]}</span>
          </button>
        </Tooltip>
      ))}
      <button
        type="button"
        className="hlv-pb-chip"
        aria-pressed={filter.untagged}
        data-dim={counts.untagged === 0 || undefined}
        data-testid="tag-untagged"
        onClick={() => SetFilter({ ...filter, tags: [], untagged: !filter.untagged })}
      >
        {L('untagged')} <span className="hlv-pb-count">{counts.untagged}</span>
      </button>
      <span className="hlv-pb-sep" />
      {kKeyModeGroups.map((g) => (
        <button
          key={g}
          type="button"
          className="hlv-pb-chip"
          aria-pressed={filter.keyModes.includes(g)}
          data-dim={counts.keyModes[g] === 0 || undefined}
          data-testid={`keymode-${g}`}
          onClick={() => SetFilter(ToggleFilterKeyMode(filter, g))}
        >
          {kKeyModeGroupLabels[g]} <span className="hlv-pb-count">{counts.keyModes[g]}</span>
        </button>
      ))}
    </div>
  );
}

function RowCell({ row, selected, hint, favorite, tagEdit, loadTarget, onContext }: {
  row: PresetRow;
  selected: boolean;
  hint: string | undefined;
  favorite: boolean;
  tagEdit: boolean;
  loadTarget: LoadTarget;
  onContext: (e: MouseEvent, row: PresetRow) => void;
}) {
  const L = usePresetText();
  // The footer shows the row in full; a tooltip only for a name cut short, which it would repeat.
  const [title, setTitle] = useState<string | undefined>(undefined);
  const onEnter = (e: MouseEvent<HTMLDivElement>) => {
    const name = e.currentTarget.querySelector<HTMLElement>('.hlv-pb-name');
    const cut = name !== null && name.scrollWidth > name.clientWidth + 1;
    setTitle(cut ? (hint ? `${row.name} (${hint})` : row.name) : undefined);
  };
  return (
    <div
      className="hlv-pb-row"
      role="option"
      aria-selected={selected}
      title={title}
      data-path={row.path}
      onMouseEnter={onEnter}
      onClick={() => LoadRow(row)}
      // The first click has loaded the row: the second keeps it and closes, as Enter does.
      onDoubleClick={() => ConfirmBrowser()}
      onContextMenu={(e) => onContext(e, row)}
    >
      {row.prefix && <span className="hlv-pb-prefix">{row.prefix}</span>}
      <span className="hlv-pb-name">{row.rest}</span>
      {hint && <span className="hlv-pb-hint">{hint}</span>}
      {tagEdit && <span className="hlv-pb-tags">{row.tags.length > 0 ? row.tags.map(TagLabel).join(' · ') : '—'}</span>}
      {row.group === 'dual' && (
        <Tooltip title={L('dualBadge')}>
          <span className="hlv-pb-mode" aria-label={L('dualBadge')}>
            D
          </span>
        </Tooltip>
      )}
      {row.group === 'split' && (
        <Tooltip title={L('splitBadge')}>
          <span className="hlv-pb-mode" aria-label={L('splitBadge')}>
            S
          </span>
        </Tooltip>
      )}
      {loadTarget === 'patch' ? (
        !row.isBuiltin && (
          <button
            type="button"
            className="hlv-pb-star"
            aria-pressed={favorite}
            aria-label={L('favorite')}
            onClick={(e) => {
              e.stopPropagation();
              useUiPrefsStore.getState().toggleFavoritePatch(row.path);
            }}
          >
            {favorite ? '★' : '☆'}
          </button>
        )
      ) : (
        <span className="hlv-pb-tone-buttons">
          <button type="button" onClick={(e) => (e.stopPropagation(), LoadRow(row, 'upper'))}>U</button>
          {!row.isWhole && <button type="button" onClick={(e) => (e.stopPropagation(), LoadRow(row, 'lower'))}>L</button>}
        </span>
      )}
    </div>
  );
}

function List({ visible, filter }: { visible: PresetRow[]; filter: PresetFilter }) {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 800, height: 400 });
  const [scrollTop, setScrollTop] = useState(0);
  const L = usePresetText();
  const [menu, setMenu] = useState<{ x: number; y: number; row: PresetRow } | null>(null);
  const selectedPath = useBrowserStore((s) => s.selectedPath);
  const tagEdit = useBrowserStore((s) => s.tagEdit);
  const loadTarget = useBrowserStore((s) => s.loadTarget);
  const hints = useLibraryStore((s) => s.hints);
  const favorites = useUiPrefsStore((s) => s.favoritePatches);
  const favoriteSet = useMemo(() => new Set(favorites), [favorites]);
  const layout = useMemo(
    () => BuildGridLayout(visible, Math.floor(size.width / kCellMinWidth), filter.source.kind === 'recent'),
    [visible, size.width, filter.source.kind],
  );
  const selectedIndex = visible.findIndex((r) => r.path === selectedPath);

  useEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const measure = () => setSize({ width: el.clientWidth || 800, height: el.clientHeight || 400 });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  // Keeps the selected row in view.
  useEffect(() => {
    const el = ref.current;
    const cell = layout.cells[selectedIndex];
    if (!el || !cell) return;
    const top = cell.line * kLineHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + kLineHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + kLineHeight - el.clientHeight;
  }, [layout, selectedIndex]);

  const loadIndex = (i: number) => {
    const row = visible[Math.max(0, Math.min(visible.length - 1, i))];
    if (row) LoadRow(row);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const has = selectedIndex >= 0;
    const last = visible.length - 1;
    const selected = has ? visible[selectedIndex] : null;
    let handled = true;
    switch (e.key) {
      // Down and Up move a line of the grid, Right and Left a column; none wraps at the ends.
      case 'ArrowDown':
        if (!has) loadIndex(0);
        else if (LineNeighbour(layout, selectedIndex, 1) >= 0) loadIndex(LineNeighbour(layout, selectedIndex, 1));
        break;
      case 'ArrowUp':
        if (!has) loadIndex(last);
        else if (LineNeighbour(layout, selectedIndex, -1) >= 0) loadIndex(LineNeighbour(layout, selectedIndex, -1));
        break;
      case 'ArrowRight':
        loadIndex(ColumnNeighbour(layout, selectedIndex, 1));
        break;
      case 'ArrowLeft':
        loadIndex(ColumnNeighbour(layout, selectedIndex, -1));
        break;
      case 'PageDown':
        loadIndex(has ? selectedIndex + kPageRows : 0);
        break;
      case 'PageUp':
        loadIndex(has ? selectedIndex - kPageRows : last);
        break;
      case 'Home':
        loadIndex(0);
        break;
      case 'End':
        loadIndex(last);
        break;
      case 'Enter':
        ConfirmBrowser();
        break;
      case 'Escape':
        CloseBrowser();
        break;
      case 'Backspace':
      case 'Delete':
        if (tagEdit && selected) ClearRowTags(selected);
        else handled = false;
        break;
      default:
        if (tagEdit && selected && /^[1-9]$/.test(e.key)) ToggleRowTag(selected, Number(e.key));
        else handled = false;
    }
    if (handled) e.preventDefault();
  };

  const first = Math.max(0, Math.floor(scrollTop / kLineHeight) - 4);
  const lastLine = Math.min(layout.lines.length, Math.ceil((scrollTop + size.height) / kLineHeight) + 4);
  const cellWidth = `${100 / layout.columns}%`;

  return (
    <div
      ref={ref}
      className="hlv-pb-list"
      role="listbox"
      tabIndex={0}
      aria-label={L('patches')}
      data-testid="preset-browser-list"
      data-preset-browser-keys={tagEdit ? 'tags' : ''}
      onKeyDown={onKeyDown}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      {visible.length === 0 ? (
        <div className="hlv-pb-empty">
          {L('noMatch')}
          {IsFilterActive(filter) && (
            <button type="button" className="hlv-text-button" onClick={ClearFilter}>
              {L('clearFilters')}
            </button>
          )}
        </div>
      ) : (
        <div style={{ height: layout.lines.length * kLineHeight, position: 'relative' }}>
          {layout.lines.slice(first, lastLine).map((line, k) => {
            const top = (first + k) * kLineHeight;
            if (line.kind === 'title') {
              // A group's rows start on the next line: its source names the title.
              const next = layout.lines[first + k + 1];
              const groupRow = next?.kind === 'cells' ? visible[next.first] : undefined;
              const title = filter.source.kind === 'recent' ? L('recent') : groupRow ? SourceLabel(groupRow.source, L) : line.title;
              return (
                <div key={`t${first + k}`} className="hlv-pb-group" style={{ top }}>
                  {title} <span className="hlv-pb-count">{line.count}</span>
                </div>
              );
            }
            return (
              <div key={`l${first + k}`} className="hlv-pb-line" style={{ top }}>
                {visible.slice(line.first, line.first + line.count).map((row) => (
                  <div key={row.path} style={{ width: cellWidth }}>
                    <RowCell
                      row={row}
                      selected={row.path === selectedPath}
                      hint={hints.get(row.path)}
                      favorite={favoriteSet.has(row.path)}
                      tagEdit={tagEdit}
                      loadTarget={loadTarget}
                      onContext={(ev, r) => {
                        ev.preventDefault();
                        SelectPath(r.path);
                        setMenu({ x: ev.clientX, y: ev.clientY, row: r });
                      }}
                    />
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      )}
      <WindowMenu
        open={menu !== null}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.y, left: menu.x } : undefined}
      >
        {menu && !menu.row.isBuiltin && (
          <MenuItem
            onClick={() => {
              useUiPrefsStore.getState().toggleFavoritePatch(menu.row.path);
              setMenu(null);
            }}
          >
            {L(favoriteSet.has(menu.row.path) ? 'removeFavorite' : 'addFavorite')}
          </MenuItem>
        )}
        {menu &&
          kTagVocabulary.map((tag, i) => (
            <MenuItem
              key={tag}
              disabled={!menu.row.taggable}
              onClick={() => {
                ToggleRowTag(menu.row, i + 1);
                setMenu(null);
              }}
            >
              <span aria-hidden="true" style={{ display: 'inline-block', width: 18 }}>
                {menu.row.tags.includes(tag) ? '✓' : ''}
              </span>
              {TagLabel(tag)}
            </MenuItem>
          ))}
      </WindowMenu>
    </div>
  );
}

function Footer({ visible, total }: { visible: PresetRow[]; total: number }) {
  const selectedPath = useBrowserStore((s) => s.selectedPath);
  const notice = useBrowserStore((s) => s.notice);
  const L = usePresetText();
  const row = useLibraryStore((s) => s.rows.find((r) => r.path === selectedPath));
  const root = useLibraryStore((s) => s.library.presetRoot);
  const parts = row
    ? [
        row.name,
        [...row.tags.map(TagLabel), ...row.otherTags].join(' · '),
        [SourceLabel(row.source, L), row.folder].filter((p) => p !== '').join(' / '),
        [row.keyModeText, row.assignText].filter((p) => p !== null).join(' '),
        // Below the library folder: the file's own place, not the machine's whole path.
        row.isBuiltin ? '' : LibraryRelativePath(row.path, root),
      ].filter((p) => p !== '')
    : [];
  const leftOut = LeftOutText(useLibraryStore((s) => s.library.leftOut), L);
  return (
    <footer className="hlv-pb-footer" data-testid="preset-browser-footer">
      <span className="hlv-pb-footer-main">{notice ?? parts.join('   ')}</span>
      {leftOut !== '' && (
        <span className="hlv-pb-left-out" title={leftOut} data-testid="preset-browser-left-out">
          {leftOut}
        </span>
      )}
      <span data-testid="preset-browser-count">
        {visible.length} / {total}
      </span>
    </footer>
  );
}

function SearchField({ filter, visible }: { filter: PresetFilter; visible: PresetRow[] }) {
  const ref = useRef<HTMLInputElement>(null);
  const L = usePresetText();
  useEffect(() => ref.current?.focus(), []);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' || e.key === 'ArrowDown') {
      e.preventDefault();
      if (visible[0]) LoadRow(visible[0]);
      (e.currentTarget.closest('.hlv-pb')?.querySelector('.hlv-pb-list') as HTMLElement | null)?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      if (filter.query !== '') SetFilter({ ...filter, query: '' });
      else CloseBrowser();
    }
  };
  return (
    <input
      ref={ref}
      className="hlv-pb-search"
      type="search"
      placeholder={L('search')}
      aria-label={L('searchPatches')}
      data-testid="preset-browser-search"
      value={filter.query}
      maxLength={200}
      onChange={(e) => SetFilter({ ...filter, query: e.target.value })}
      onKeyDown={onKeyDown}
    />
  );
}

export function PresetBrowser() {
  const t = useText();
  const L = usePresetText();
  const open = useBrowserStore((s) => s.open);
  const tagEdit = useBrowserStore((s) => s.tagEdit);
  const loadTarget = useBrowserStore((s) => s.loadTarget);
  const restorePoint = useBrowserStore((s) => s.restorePoint);
  const auditioned = useBrowserStore((s) => s.auditioned);
  const currentPath = useBankStore((s) => s.patch.path);
  const { rows, filter, ctx, visible } = useVisible();
  const sources = useLibraryStore((s) => s.sources);
  const counts = useMemo(() => (open ? FilterCountsOf(rows, filter, ctx, sources) : null), [open, rows, filter, ctx, sources]);
  if (!open || counts === null) return null;
  const canRestore = CanRestore({ restorePoint, auditioned }, currentPath);
  return (
    <div className="hlv-pb" role="dialog" aria-label={L('browser')} data-testid="preset-browser">
      <header className="hlv-pb-head">
        <SearchField filter={filter} visible={visible} />
        <div className="hlv-pb-target" role="group" aria-label={L('loadTarget')}>
          {(['patch', 'upper', 'lower'] as const).map((target) => (
            <button key={target} type="button" className="hlv-pb-chip" aria-pressed={loadTarget === target} onClick={() => SetLoadTarget(target)}>
              {target.toUpperCase()}
            </button>
          ))}
        </div>
        <Tooltip title={t('presetBrowserTagEditHint')}>
          <button type="button" className="hlv-pb-chip" aria-pressed={tagEdit} data-testid="preset-browser-tag-edit" onClick={() => SetTagEdit(!tagEdit)}>
            TAGS
          </button>
        </Tooltip>
        <Tooltip title={t('presetBrowserRestoreHint')}>
          <span>
            <button type="button" className="hlv-text-button" disabled={!canRestore} data-testid="preset-browser-restore" onClick={RestoreSound}>
              {L('restore')}
              {restorePoint ? `: ${restorePoint.name}${restorePoint.dirty ? ' *' : ''}` : ''}
            </button>
          </span>
        </Tooltip>
        {bridge.hasHostBridge() && (
          <Tooltip title={t('presetBrowserOpenFolderHint')}>
            <button type="button" className="hlv-text-button" data-testid="preset-browser-folder" onClick={() => SendPresetAction({ operation: 'openLibraryFolder' })}>
              FOLDER
            </button>
          </Tooltip>
        )}
        <button type="button" className="hlv-text-button" aria-label={L('close')} data-testid="preset-browser-close" onClick={CloseBrowser}>
          ✕
        </button>
      </header>
      <FilterBar filter={filter} counts={counts} />
      <div className="hlv-pb-body">
        <Sidebar filter={filter} counts={counts.sources} />
        <List visible={visible} filter={filter} />
      </div>
      <Footer visible={visible} total={rows.length} />
    </div>
  );
}
