// The MIDI-learn overlay: while learn mode is on, a box over every registered control whose
// identifier names a parameter or action and that is shown (it and its ancestors displayed,
// visible and not transparent). A box shows "?" when selected, its CC when assigned, "—"
// otherwise; a click selects (again: deselects) and never reaches the control below. The
// selected box offers a CC field (0..119) with SET; Escape clears the selection.
import { Fragment, useEffect, useReducer, useRef, useState, type KeyboardEvent } from 'react';
import { useBankStore } from '../../../stores/bank-store';
import Tooltip from '@mui/material/Tooltip';
import { RegisteredControls, useRegistryVersion, type RegisteredControl } from '../../../components/control-registry';
import { LayoutZoom } from '../../../components/layout-zoom';
import { CountRender } from '../../../components/render-count';
import { useText } from '../../../components/use-text';
import { ControlName } from '../../../params/control-names';
import { PlaceBadges, type Rect } from './badge-place';
import { kLearnCcMax, useLearnStore } from '../stores/learn-store';

export const kLearnBoxGrow = 2;

interface Box {
  key: number;
  target: number;
  name: string;
  x: number;
  y: number;
  w: number;
  h: number;
  /** The badge's centre. */
  badgeX: number;
  badgeY: number;
}

/** The panels' texts a badge must leave readable. */
const kTextSelector = '.hlv-caption, .hlv-readout, .hlv-choice, .hlv-fx-name, .hlv-module-title, .hlv-group-title';
/** The clear button on an assigned box's top right corner, relative to the box's right and top. */
const kClearDx = -9;
const kClearDy = -6;
const kClearSize = 15;

/** Shown: the element and every ancestor up to `stop` displayed, visible and not transparent. */
export function IsShown(element: Element, stop: Element | null, cache: Map<Element, boolean> = new Map()): boolean {
  const chain: Element[] = [];
  let shown = true;
  for (let e: Element | null = element; e && e !== stop; e = e.parentElement) {
    const known = cache.get(e);
    if (known !== undefined) {
      shown = known;
      break;
    }
    chain.push(e);
    const style = getComputedStyle(e);
    if (style.display === 'none' || style.visibility === 'hidden' || style.visibility === 'collapse' || Number(style.opacity) === 0) {
      shown = false;
      break;
    }
  }
  for (const e of chain) cache.set(e, shown);
  return shown;
}

/** The element's rectangle, or for one without size the union of its shown descendants'. */
function RectOf(element: Element, cache: Map<Element, boolean>): DOMRect | null {
  const r = element.getBoundingClientRect();
  if (r.width > 0 && r.height > 0) return r;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const child of element.querySelectorAll('*')) {
    if (!IsShown(child, element, cache)) continue;
    const c = child.getBoundingClientRect();
    if (c.width <= 0 || c.height <= 0) continue;
    left = Math.min(left, c.left);
    top = Math.min(top, c.top);
    right = Math.max(right, c.right);
    bottom = Math.max(bottom, c.bottom);
  }
  return left < right && top < bottom ? new DOMRect(left, top, right - left, bottom - top) : null;
}

function MeasureBoxes(container: HTMLElement, controls: readonly RegisteredControl[]): Box[] {
  const origin = container.getBoundingClientRect();
  const zoom = LayoutZoom(container);
  const cache = new Map<Element, boolean>();
  const boxes: Omit<Box, 'badgeX' | 'badgeY'>[] = [];
  controls.forEach((c, key) => {
    if (c.learnTarget === null || !c.element.isConnected || !IsShown(c.element, container.parentElement, cache)) return;
    const r = RectOf(c.element, cache);
    if (!r) return;
    boxes.push({
      key,
      target: c.learnTarget,
      name: ControlName(c.learnTarget),
      x: (r.left - origin.left) / zoom - kLearnBoxGrow,
      y: (r.top - origin.top) / zoom - kLearnBoxGrow,
      w: r.width / zoom + 2 * kLearnBoxGrow,
      h: r.height / zoom + 2 * kLearnBoxGrow,
    });
  });
  const taken: Rect[] = [];
  const range = document.createRange();
  for (const e of container.querySelectorAll(kTextSelector)) {
    if (!IsShown(e, container.parentElement, cache)) continue;
    range.selectNodeContents(e);
    const r = range.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) taken.push({ x: (r.left - origin.left) / zoom, y: (r.top - origin.top) / zoom, w: r.width / zoom, h: r.height / zoom });
  }
  // Every box's clear button spot, shown or not yet: assigning a CC must not move badges.
  for (const b of boxes) taken.push({ x: b.x + b.w + kClearDx, y: b.y + kClearDy, w: kClearSize, h: kClearSize });
  const centres = PlaceBadges(boxes, taken, { x: 0, y: 0, w: origin.width / zoom, h: origin.height / zoom });
  return boxes.map((b, i) => ({ ...b, badgeX: centres[i].x, badgeY: centres[i].y }));
}

function CcPopup({ box, current }: { box: Box; current: number | undefined }) {
  const [text, setText] = useState(current === undefined ? '' : String(current));
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const assign = () => {
    const n = Number(text);
    if (text.trim() === '' || !Number.isFinite(n)) return;
    useLearnStore.getState().assignTarget(box.target, Math.min(kLearnCcMax, Math.max(0, Math.round(n))));
  };
  const nudge = (by: number) => {
    const n = Number(text);
    const base = text.trim() === '' || !Number.isFinite(n) ? (by > 0 ? -1 : kLearnCcMax + 1) : n;
    setText(String(Math.min(kLearnCcMax, Math.max(0, Math.round(base) + by))));
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      assign();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      useLearnStore.getState().selectTarget(null);
    }
  };
  const t = useText();
  return (
    <div
      className="hlv-learn-popup block-host-shortcuts"
      data-testid="learn-popup"
      style={{ left: box.x, top: box.y + box.h + 4 }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <button type="button" className="hlv-text-button" aria-label="−" onClick={() => nudge(-1)}>
        −
      </button>
      <input
        ref={field}
        type="number"
        min={0}
        max={kLearnCcMax}
        step={1}
        placeholder="--"
        aria-label={`${t('midiLearnCcFieldLabel')}: ${box.name}`}
        data-testid="learn-cc-field"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="hlv-text-button" aria-label="+" onClick={() => nudge(1)}>
        +
      </button>
      <button type="button" className="hlv-text-button" data-testid="learn-set" onClick={assign}>
        SET
      </button>
    </div>
  );
}

export function LearnOverlay() {
  const active = useLearnStore((s) => s.active);
  return active ? <ActiveLearnOverlay /> : null;
}

function ActiveLearnOverlay() {
  CountRender('learn-overlay');
  const t = useText();
  const anchor = useRef<HTMLDivElement>(null);
  const [boxes, setBoxes] = useState<Box[]>([]);
  const [tick, remeasure] = useReducer((n: number) => n + 1, 0);
  const registry = useRegistryVersion();
  const selected = useLearnStore((s) => s.selectedParamIdx);
  const assignments = useLearnStore((s) => s.assignments);

  useEffect(() => {
    const container = anchor.current?.parentElement;
    if (!container || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(remeasure);
    observer.observe(container);
    // The expand and collapse steps show and hide tone areas without a registry change.
    const unsubscribe = useBankStore.subscribe((s, prev) => {
      if (s.upperHidden !== prev.upperHidden || s.expandedTones !== prev.expandedTones) remeasure();
    });
    return () => {
      observer.disconnect();
      unsubscribe();
    };
  }, []);
  useEffect(() => {
    const container = anchor.current?.parentElement;
    if (!container) return;
    // After the browser has laid out what the registry change brought.
    const frame = requestAnimationFrame(() => setBoxes(MeasureBoxes(container, RegisteredControls())));
    return () => cancelAnimationFrame(frame);
  }, [registry, tick]);

  const selectedBox = boxes.find((b) => b.target === selected);
  return (
    <div ref={anchor} data-testid="learn-overlay" style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 40 }}>
      {boxes.map((b) => {
        const cc = assignments[b.target];
        const isSelected = b.target === selected;
        return (
          <Fragment key={b.key}>
            <div
              role="button"
              tabIndex={-1}
              aria-label={`MIDI learn: ${b.name}`}
              aria-pressed={isSelected}
              data-testid={`learn-box-${b.target}`}
              data-badge={isSelected ? '?' : cc !== undefined ? String(cc) : '—'}
              className={`hlv-learn-box${isSelected ? ' hlv-selected' : cc !== undefined ? ' hlv-assigned' : ''}`}
              style={{ left: b.x, top: b.y, width: b.w, height: b.h }}
              onPointerDown={(e) => {
                e.preventDefault();
                e.stopPropagation();
              }}
              onClick={() => useLearnStore.getState().selectTarget(b.target)}
            >
              <span className="hlv-learn-badge" style={{ left: b.badgeX - b.x, top: b.badgeY - b.y }}>{isSelected ? '?' : cc !== undefined ? cc : '—'}</span>
            </div>
            {cc !== undefined && (
              <Tooltip title={t('midiLearnClearTooltip')}>
                <button
                  type="button"
                  className="hlv-learn-clear"
                  style={{ left: b.x + b.w + kClearDx, top: b.y + kClearDy }}
                  aria-label={`${t('midiLearnClearTooltip')}: ${b.name}`}
                  data-testid={`learn-clear-${b.target}`}
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={() => useLearnStore.getState().clearTarget(b.target)}
                >
                  ×
                </button>
              </Tooltip>
            )}
          </Fragment>
        );
      })}
      {selectedBox && <CcPopup key={selectedBox.target} box={selectedBox} current={assignments[selectedBox.target]} />}
    </div>
  );
}
