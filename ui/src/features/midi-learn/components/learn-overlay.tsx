// The MIDI-learn overlay: while learn mode is on, a box over every registered control whose
// identifier names a parameter or action and that is shown (it and its ancestors displayed,
// visible and not transparent), with a badge on or beside its control (badge-place.ts) that shows
// "?" when selected, its CC when assigned (with the button that clears it), "—" otherwise. A
// click on a box or its badge selects (again: deselects) and never reaches the control below.
// The selected box offers a CC field (0..119) with SET; Escape clears the selection.
import { Fragment, useEffect, useReducer, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useBankStore } from '../../../stores/bank-store';
import Tooltip from '@mui/material/Tooltip';
import { RegisteredControls, useRegistryVersion, type RegisteredControl } from '../../../components/control-registry';
import { kFitIgnore } from '../../../components/fit-text';
import { LayoutZoom } from '../../../components/layout-zoom';
import { CountRender } from '../../../components/render-count';
import { useText } from '../../../components/use-text';
import { ControlName } from '../../../params/control-names';
import { PlaceBadges, type BadgeRequest, type BadgeSize, type Blocked, type Rect } from './badge-place';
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
  badge: Rect;
}

/** Texts a badge must leave readable. */
const kTextSelector =
  '.hlv-caption, .hlv-readout, .hlv-choice, .hlv-fx-name, .hlv-title-text, .hlv-group-title, .hlv-text-button, .hlv-tab, .hlv-knob-ends, .hlv-scale span, .hlv-fx-learn-caption, .hlv-fx-empty em, .hlv-fx-panel .MuiTypography-root';
/** Parts of controls a badge must leave clear: switches, dials, effect slot dots. */
const kPartSelector = '.hlv-switch-button, .hlv-knob-dial, .hlv-fx-dot';
/** What a control shows, under which its badge goes. */
const kContentSelector = '.hlv-caption, .hlv-choice, .hlv-switch-button, .hlv-knob-dial, .hlv-readout, .hlv-fader-track, button';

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
  return UnionOf([...element.querySelectorAll('*')].filter((child) => IsShown(child, element, cache)).map((child) => child.getBoundingClientRect()));
}

function UnionOf(rects: readonly DOMRect[]): DOMRect | null {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const c of rects) {
    if (c.width <= 0 || c.height <= 0) continue;
    left = Math.min(left, c.left);
    top = Math.min(top, c.top);
    right = Math.max(right, c.right);
    bottom = Math.max(bottom, c.bottom);
  }
  return left < right && top < bottom ? new DOMRect(left, top, right - left, bottom - top) : null;
}

/** Viewport rectangles in the overlay's layout pixels. */
class OverlaySpace {
  private readonly origin: DOMRect;
  readonly zoom: number;
  constructor(container: HTMLElement) {
    this.origin = container.getBoundingClientRect();
    this.zoom = LayoutZoom(container);
  }
  Rect(r: DOMRect): Rect {
    return { x: (r.left - this.origin.left) / this.zoom, y: (r.top - this.origin.top) / this.zoom, w: r.width / this.zoom, h: r.height / this.zoom };
  }
  get Bounds(): Rect {
    return { x: 0, y: 0, w: this.origin.width / this.zoom, h: this.origin.height / this.zoom };
  }
}

const Inset = (r: Rect, by: number): Rect => ({ x: r.x + by, y: r.y + by, w: r.w - 2 * by, h: r.h - 2 * by });

function MeasureBoxes(container: HTMLElement, controls: readonly RegisteredControl[], size: BadgeSize): Box[] {
  const space = new OverlaySpace(container);
  const cache = new Map<Element, boolean>();
  const shown = (e: Element) => IsShown(e, container.parentElement, cache);
  const boxes: Omit<Box, 'badge'>[] = [];
  const requests: BadgeRequest[] = [];
  const readoutOwner = new Map<Element, number>();
  controls.forEach((c, key) => {
    if (c.learnTarget === null || !c.element.isConnected || !shown(c.element)) return;
    const r = RectOf(c.element, cache);
    if (!r) return;
    const control = space.Rect(r);
    const parts = c.element.matches('button') ? [c.element] : [...c.element.querySelectorAll(kContentSelector)].filter(shown);
    const content = UnionOf(parts.map((p) => p.getBoundingClientRect()));
    const panel = c.element.closest('.hlv-module, .hlv-fx-panel, .hlv-patch-bar');
    const readout = c.kind === 'fader' || c.kind === 'knob' ? c.element.querySelector('.hlv-readout') : null;
    const hasReadout = readout !== null && shown(readout) && readout.getBoundingClientRect().width > 0;
    if (hasReadout) readoutOwner.set(readout, requests.length);
    // A slot's dot and name fill its tile: their badges go under the tile.
    const tile = c.element.closest('.hlv-fx-tile');
    requests.push({
      control,
      content: content ? space.Rect(content) : control,
      panel: panel ? Inset(space.Rect(panel.getBoundingClientRect()), 1) : space.Bounds,
      readout: hasReadout ? space.Rect(readout.getBoundingClientRect()) : null,
      ...(tile ? { cell: space.Rect(tile.getBoundingClientRect()) } : {}),
    });
    boxes.push({
      key,
      target: c.learnTarget,
      name: ControlName(c.learnTarget),
      x: control.x - kLearnBoxGrow,
      y: control.y - kLearnBoxGrow,
      w: control.w + 2 * kLearnBoxGrow,
      h: control.h + 2 * kLearnBoxGrow,
    });
  });
  const blocked: Blocked[] = [];
  const range = document.createRange();
  for (const e of container.querySelectorAll(kTextSelector)) {
    if (!shown(e)) continue;
    range.selectNodeContents(e);
    const r = range.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) blocked.push({ rect: space.Rect(r), owner: readoutOwner.get(e) });
  }
  for (const e of container.querySelectorAll(kPartSelector)) {
    if (shown(e)) blocked.push({ rect: space.Rect(e.getBoundingClientRect()) });
  }
  // An effect slot's tile stays clear whole (a badge in a name's free end read as part of the
  // name); its own badges touch it from below.
  for (const e of container.querySelectorAll('.hlv-fx-tile')) {
    if (shown(e)) blocked.push({ rect: space.Rect(e.getBoundingClientRect()), gap: 0 });
  }
  // A fader's thumb may stand anywhere on its track: the whole way it travels is kept clear.
  for (const track of container.querySelectorAll('.hlv-fader-track')) {
    if (!shown(track)) continue;
    const t = space.Rect(track.getBoundingClientRect());
    const cap = track.querySelector('.hlv-fader-cap');
    const capRect = cap ? space.Rect(cap.getBoundingClientRect()) : { w: t.w, h: 0 };
    // The cap's centre runs from 4 px below the track's top to 4 px above its bottom; at the
    // bottom the cap touches the read-out, whose place a badge may take.
    blocked.push({ rect: { x: t.x + (t.w - capRect.w) / 2, y: t.y + 4 - capRect.h / 2, w: capRect.w, h: t.h - 8 + capRect.h }, gap: 0 });
  }
  const badges = PlaceBadges(requests, blocked, size);
  return boxes.map((b, i) => ({ ...b, badge: badges[i] }));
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
  const probe = useRef<HTMLDivElement>(null);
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
    const badge = probe.current;
    if (!container || !badge) return;
    // After the browser has laid out what the registry change brought. The hidden probe badge
    // holds the widest content ("119" and its clear button): every badge has room for it, so
    // assigning a CC moves none.
    const controls = RegisteredControls();
    const frame = requestAnimationFrame(() => setBoxes(MeasureBoxes(container, controls, { w: badge.offsetWidth, h: badge.offsetHeight })));
    // Modules and columns change width when texts are given room (fit-room.ts): the badges
    // follow.
    const watched = [...controls.map((c) => c.element), ...container.querySelectorAll<HTMLElement>('.hlv-module')];
    const sizes = new Map(watched.map((e) => [e, `${e.offsetWidth}x${e.offsetHeight}`]));
    const resized =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            const target = (entry: ResizeObserverEntry) => entry.target as HTMLElement;
            if (entries.some((entry) => sizes.get(target(entry)) !== `${target(entry).offsetWidth}x${target(entry).offsetHeight}`)) remeasure();
          });
    for (const e of watched) resized?.observe(e);
    return () => {
      cancelAnimationFrame(frame);
      resized?.disconnect();
    };
  }, [registry, tick]);

  const swallow = (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const selectedBox = boxes.find((b) => b.target === selected);
  return (
    <div ref={anchor} data-testid="learn-overlay" {...{ [kFitIgnore]: '' }} style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 40 }}>
      <div ref={probe} className="hlv-learn-badge hlv-learn-probe" aria-hidden="true">
        <span>{kLearnCcMax}</span>
        <span className="hlv-learn-clear">×</span>
      </div>
      {boxes.map((b) => {
        const cc = assignments[b.target];
        const isSelected = b.target === selected;
        const state = isSelected ? ' hlv-selected' : cc !== undefined ? ' hlv-assigned' : '';
        const select = () => useLearnStore.getState().selectTarget(b.target);
        return (
          <Fragment key={b.key}>
            <div
              role="button"
              tabIndex={-1}
              aria-label={`MIDI learn: ${b.name}`}
              aria-pressed={isSelected}
              data-testid={`learn-box-${b.target}`}
              data-badge={isSelected ? '?' : cc !== undefined ? String(cc) : '—'}
              className={`hlv-learn-box${state}`}
              style={{ left: b.x, top: b.y, width: b.w, height: b.h }}
              onPointerDown={swallow}
              onClick={select}
            />
            <div
              className={`hlv-learn-badge${state}`}
              data-testid={`learn-badge-${b.target}`}
              style={{ left: b.badge.x, top: b.badge.y, width: b.badge.w, height: b.badge.h }}
              onPointerDown={swallow}
              onClick={select}
            >
              <span>{isSelected ? '?' : cc !== undefined ? cc : '—'}</span>
              {cc !== undefined && (
                <Tooltip title={t('midiLearnClearTooltip')}>
                  <button
                    type="button"
                    className="hlv-learn-clear"
                    aria-label={`${t('midiLearnClearTooltip')}: ${b.name}`}
                    data-testid={`learn-clear-${b.target}`}
                    onPointerDown={(e) => e.stopPropagation()}
                    onClick={(e) => {
                      e.stopPropagation();
                      useLearnStore.getState().clearTarget(b.target);
                    }}
                  >
                    ×
                  </button>
                </Tooltip>
              )}
            </div>
          </Fragment>
        );
      })}
      {selectedBox && <CcPopup key={selectedBox.target} box={selectedBox} current={assignments[selectedBox.target]} />}
    </div>
  );
}
