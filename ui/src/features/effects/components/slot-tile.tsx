// One slot of the chain strip: the bypass dot, the effect name (click to select, drag to move
// the slot, Left/Right to move it from the keyboard) and the type menu. A tile reads only the
// slot's type id and bypass, so turning a knob never re-renders it.
import { useRef, useState, type KeyboardEvent } from 'react';
import MenuItem from '@mui/material/MenuItem';
import { kPageKeysAttribute } from '../../../components/control-keys';
import { useRegisteredControl } from '../../../components/control-registry';
import { CountRender } from '../../../components/render-count';
import { useDrag } from '../../../components/use-drag';
import { WindowMenu } from '../../../components/window-menu';
import { BuildFxModuleId } from '../../../params/module-ids';
import { FxBypassIndex, FxTypeFromNormalized, FxTypeIndex, P } from '../../../params/param-ids';
import { useParamSelect, useParamStore } from '../../../stores/param-store';
import { EffectTypeOf, kEffectCatalog } from '../effect-catalog';

export const kMenuRowPx = 22;
export const kTileDragStartPx = 5;

export interface SlotTileProps {
  slot: number;
  selected: boolean;
  dragging: boolean;
  onSelect(slot: number): void;
  onChooseType(slot: number, id: number): void;
  /** Horizontal drag of the name: the pointer's x while moving, null on release. */
  onDrag(slot: number, clientX: number | null): void;
  onMove(slot: number, to: number): void;
}

/**
 * Rows per column of the type menu: one column where the window is tall enough, else as many
 * balanced columns as it takes for every type to show without scrolling (the effect editor is
 * 200 pixels high).
 */
export function MenuRows(windowHeight: number): number {
  const fit = Math.max(1, Math.floor((windowHeight - 16) / kMenuRowPx));
  const columns = Math.ceil(kEffectCatalog.length / fit);
  return Math.ceil(kEffectCatalog.length / columns);
}

export function MenuHeight(windowHeight: number): number {
  return MenuRows(windowHeight) * kMenuRowPx + 8;
}

/** Where the type menu opens: below the tile, kept inside the window. */
export function MenuTop(tileBottom: number, windowHeight: number): number {
  return Math.max(4, Math.min(tileBottom, windowHeight - 4 - MenuHeight(windowHeight)));
}

function Toggle(index: number) {
  const store = useParamStore.getState();
  store.setAsGesture(index, Math.round(store.values[index] ?? 0) >= 1 ? 0 : 1);
}

export function SlotTile({ slot, selected, dragging, onSelect, onChooseType, onDrag, onMove }: SlotTileProps) {
  CountRender(`fx-tile:${slot}`);
  const typeId = useParamSelect(FxTypeIndex(slot), (s) => FxTypeFromNormalized(s.values[FxTypeIndex(slot)] ?? 0));
  const bypassed = useParamSelect(FxBypassIndex(slot), (s) => Math.round(s.values[FxBypassIndex(slot)] ?? 0) >= 1);
  const masterBypassed = useParamSelect(P.EffectsMasterBypass, (s) => Math.round(s.values[P.EffectsMasterBypass] ?? 0) >= 1);
  const type = EffectTypeOf(typeId);
  const tile = useRef<HTMLDivElement | null>(null);
  const [menu, setMenu] = useState<{ top: number; left: number; rows: number } | null>(null);
  const registerDot = useRegisteredControl<HTMLButtonElement>(BuildFxModuleId(slot, 'bypass'), 'switch');
  const registerName = useRegisteredControl<HTMLButtonElement>(BuildFxModuleId(slot, 'type'), 'selector');

  const drag = useRef(false);
  const onPointerDown = useDrag({
    onStart: () => {
      drag.current = false;
    },
    onMove: (dx, _dy, event) => {
      if (!drag.current && Math.abs(dx) < kTileDragStartPx) return;
      drag.current = true;
      onDrag(slot, event.clientX);
    },
    onEnd: ({ event }) => {
      if (drag.current) onDrag(slot, null);
      else if (event) onSelect(slot);
      drag.current = false;
    },
  });

  const openMenu = () => {
    const rect = tile.current?.getBoundingClientRect();
    if (!rect) return;
    const windowHeight = window.innerHeight;
    setMenu({ top: MenuTop(rect.bottom, windowHeight), left: rect.left, rows: MenuRows(windowHeight) });
  };
  const choose = (id: number) => {
    setMenu(null);
    onChooseType(slot, id);
  };
  const onNameKey = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'ArrowLeft' && slot > 0) onMove(slot, slot - 1);
    else if (e.key === 'ArrowRight' && slot < 4) onMove(slot, slot + 1);
    else return;
    e.preventDefault();
  };

  const opacity = dragging ? 0.35 : bypassed || masterBypassed ? (selected ? 0.7 : 0.5) : 1;
  return (
    <div
      ref={tile}
      className={`hlv-fx-tile${selected ? ' hlv-selected' : ''}`}
      data-testid={`fx-tile-${slot}`}
      data-type={typeId}
      style={{ opacity }}
    >
      <button
        ref={registerDot}
        type="button"
        className="hlv-fx-dot"
        data-testid={`fx-bypass-${slot}`}
        aria-label={`Slot ${slot + 1} active`}
        aria-pressed={!bypassed}
        onClick={() => {
          Toggle(FxBypassIndex(slot));
          onSelect(slot);
        }}
      >
        {/* An empty slot has nothing to be active: its dot stays dark, whatever its bypass. */}
        <span className={type.id === 0 ? 'hlv-fx-dot-empty' : bypassed ? 'hlv-fx-dot-off' : 'hlv-fx-dot-on'} />
      </button>
      <button
        ref={registerName}
        type="button"
        className="hlv-fx-name"
        data-testid={`fx-name-${slot}`}
        aria-label={`Slot ${slot + 1}: ${type.name}`}
        aria-current={selected ? 'true' : undefined}
        {...{ [kPageKeysAttribute]: 'ArrowLeft ArrowRight Enter' }}
        onPointerDown={onPointerDown}
        onKeyDown={onNameKey}
        onClick={(e) => {
          // Pointer clicks select on release; this is the keyboard's Enter or Space.
          if (e.detail === 0) onSelect(slot);
        }}
      >
        {type.name}
      </button>
      <button
        type="button"
        className="hlv-fx-menu-button"
        data-testid={`fx-menu-button-${slot}`}
        aria-label={`Slot ${slot + 1} effect type`}
        aria-haspopup="menu"
        aria-expanded={menu !== null}
        onClick={openMenu}
      >
        <svg width="8" height="6" viewBox="0 0 8 6" aria-hidden="true">
          <path d="M0 0h8L4 6z" fill="currentColor" />
        </svg>
      </button>
      <WindowMenu
        open={menu !== null}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.top, left: menu.left } : undefined}
        transitionDuration={0}
        marginThreshold={4}
        slotProps={{
          // The menu's own limit (the window less 96 pixels) would cut the columns short.
          paper: { style: { maxHeight: 'calc(100% - 8px)', background: '#1d2428', color: '#e9eef1' } },
          list: {
            dense: true,
            disablePadding: false,
            'data-testid': 'fx-type-menu',
            'aria-label': `Slot ${slot + 1} effect type`,
            style: {
              display: 'grid',
              gridAutoFlow: 'column',
              gridTemplateRows: `repeat(${menu?.rows ?? kEffectCatalog.length}, ${kMenuRowPx}px)`,
              padding: '4px 0',
            },
          } as object,
        }}
      >
        {kEffectCatalog.map((entry) => (
          <MenuItem
            key={entry.id}
            selected={entry.id === type.id}
            data-testid={`fx-type-${entry.id}`}
            onClick={() => choose(entry.id)}
            sx={{ minHeight: kMenuRowPx, height: kMenuRowPx, py: 0, fontSize: 12 }}
          >
            {entry.name}
          </MenuItem>
        ))}
      </WindowMenu>
    </div>
  );
}
