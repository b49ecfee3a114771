// The signal-flow overlay, a teaching aid: over a module panel it draws the module's active
// connections (fading in over 120 ms, never taking pointer events); over a control it dims the
// modules not connected with the control's module, 90 ms after the pointer settles. Dimming
// is a class on the panels, so no control re-renders for it. Off while the preference is off
// or a hint is open.
import { useEffect, useReducer, useRef, useState } from 'react';
import { create } from 'zustand';
import { ModulePanelElement, ModulePanels, useRegistryVersion } from '../../../components/control-registry';
import { kFitIgnore } from '../../../components/fit-text';
import { LayoutZoom } from '../../../components/layout-zoom';
import { CountRender } from '../../../components/render-count';
import type { ToneSide } from '../../../params/param-ids';
import { useHintStore } from '../../../stores/hint-store';
import { useParamSelect, useParamStore } from '../../../stores/param-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { ConnectionsOf, FlowSwitchIndices, type FlowSwitches } from '../flow-connections';
import { LayoutFlowLines, type Rect } from '../flow-geometry';

/** A control counts as hovered once the pointer has rested this long (ms). */
export const kControlHoverDelayMs = 90;
export const kDimmedClass = 'hlv-flow-dimmed';
const kControlCursors = new Set(['pointer', 'grab', 'grabbing', 'col-resize', 'row-resize', 'ns-resize', 'ew-resize']);
const kColours = { audio: '#64a8ff', mod: '#ff6b6b', sync: '#ff6b6b' } as const;

interface FlowHoverState {
  panel: string | null;
  controlModule: string | null;
}

export const useFlowHoverStore = create<FlowHoverState>()(() => ({ panel: null, controlModule: null }));

function SwitchesOf(values: Readonly<Record<number, number>>, side: ToneSide): FlowSwitches {
  const out: FlowSwitches = {};
  for (const [key, index] of Object.entries(FlowSwitchIndices(side))) out[key as keyof FlowSwitches] = values[index];
  return out;
}

const kSwitchIndices = (['upper', 'lower'] as const).flatMap((side) => Object.values(FlowSwitchIndices(side)));

/** One text of every switch value the connections read, so the overlay follows them. */
function useSwitchKey(): string {
  return useParamSelect(kSwitchIndices, (s) => kSwitchIndices.map((index) => String(s.values[index] ?? '')).join(','));
}

function PanelOf(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? (target.closest('[data-flow-module]') as HTMLElement | null) : null;
}

/** Follows the pointer over the container: the panel under it at once, a control's module after a rest. */
function useHoverTracking(container: HTMLElement | null) {
  useEffect(() => {
    if (!container) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let pendingModule: string | null = null;
    const onOver = (e: PointerEvent) => {
      const panel = PanelOf(e.target);
      const panelId = panel?.getAttribute('data-flow-module') ?? null;
      if (useFlowHoverStore.getState().panel !== panelId) useFlowHoverStore.setState({ panel: panelId });
      const cursor = e.target instanceof Element ? getComputedStyle(e.target).cursor : '';
      const module = panelId !== null && kControlCursors.has(cursor) ? panelId : null;
      if (module === pendingModule) return;
      pendingModule = module;
      clearTimeout(timer);
      timer = setTimeout(() => useFlowHoverStore.setState({ controlModule: pendingModule }), kControlHoverDelayMs);
    };
    const onLeave = () => {
      clearTimeout(timer);
      pendingModule = null;
      useFlowHoverStore.setState({ panel: null, controlModule: null });
    };
    container.addEventListener('pointerover', onOver);
    container.addEventListener('pointerleave', onLeave);
    return () => {
      clearTimeout(timer);
      container.removeEventListener('pointerover', onOver);
      container.removeEventListener('pointerleave', onLeave);
      useFlowHoverStore.setState({ panel: null, controlModule: null });
    };
  }, [container]);
}

function RectIn(element: HTMLElement, origin: DOMRect, zoom: number): Rect | null {
  const r = element.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return null;
  return { x: (r.left - origin.left) / zoom, y: (r.top - origin.top) / zoom, w: r.width / zoom, h: r.height / zoom };
}

export function FlowOverlay() {
  CountRender('flow-overlay');
  const anchor = useRef<SVGSVGElement>(null);
  const [container, setContainer] = useState<HTMLElement | null>(null);
  const [, remeasure] = useReducer((n: number) => n + 1, 0);
  const enabled = useUiPrefsStore((s) => s.flowOverlayEnabled);
  const hintsOpen = useHintStore((s) => s.openHints > 0);
  const panel = useFlowHoverStore((s) => s.panel);
  const controlModule = useFlowHoverStore((s) => s.controlModule);
  const switchKey = useSwitchKey();
  const registry = useRegistryVersion();
  const active = enabled && !hintsOpen;

  useEffect(() => setContainer(anchor.current?.parentElement ?? null), []);
  useHoverTracking(container);
  useEffect(() => {
    if (!container || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(remeasure);
    observer.observe(container);
    return () => observer.disconnect();
  }, [container]);

  // Dimming: every module not joined with the hovered control's module.
  useEffect(() => {
    const values = useParamStore.getState().values;
    const joined = new Set<string>();
    if (active && controlModule) {
      joined.add(controlModule);
      for (const c of ConnectionsOf(controlModule, (side) => SwitchesOf(values, side))) {
        joined.add(c.from);
        joined.add(c.to);
      }
    }
    for (const [id, element] of ModulePanels()) {
      element.classList.toggle(kDimmedClass, active && controlModule !== null && !joined.has(id));
    }
  }, [active, controlModule, switchKey, registry]);

  let lines: ReturnType<typeof LayoutFlowLines> = [];
  if (active && panel && container) {
    const origin = container.getBoundingClientRect();
    const zoom = LayoutZoom(container);
    const values = useParamStore.getState().values;
    const connections = ConnectionsOf(panel, (side) => SwitchesOf(values, side));
    const rects = new Map<string, Rect>();
    for (const c of connections) {
      for (const id of [c.from, c.to]) {
        if (rects.has(id)) continue;
        const element = ModulePanelElement(id);
        const rect = element ? RectIn(element, origin, zoom) : null;
        if (rect) rects.set(id, rect);
      }
    }
    lines = LayoutFlowLines(connections, rects);
  }

  return (
    <svg
      ref={anchor}
      className="hlv-flow-overlay"
      data-testid="flow-overlay"
      {...{ [kFitIgnore]: '' }}
      aria-hidden="true"
      style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', pointerEvents: 'none', zIndex: 30, overflow: 'visible' }}
    >
      {lines.length > 0 && (
        <g key={panel ?? ''} className="hlv-flow-lines">
          {lines.map((line, k) => {
            const colour = kColours[line.connection.type];
            const head = ArrowHead(line.tip, line.arrive);
            return (
              <g key={k} data-flow-line={`${line.connection.from}>${line.connection.to}`} data-flow-type={line.connection.type}>
                <path d={line.path} stroke={colour} strokeOpacity={0.18} strokeWidth={6} fill="none" strokeLinecap="round" />
                <path d={line.path} stroke={colour} strokeWidth={2} fill="none" />
                <path d={head} fill={colour} />
              </g>
            );
          })}
        </g>
      )}
    </svg>
  );
}

function ArrowHead(tip: { x: number; y: number }, arrive: string): string {
  // Travels against the side it enters through.
  const dir = arrive === 'left' ? [1, 0] : arrive === 'right' ? [-1, 0] : arrive === 'top' ? [0, 1] : [0, -1];
  const back = { x: tip.x - dir[0] * 8, y: tip.y - dir[1] * 8 };
  const px = -dir[1] * 4;
  const py = dir[0] * 4;
  return `M ${tip.x} ${tip.y} L ${back.x + px} ${back.y + py} L ${back.x - px} ${back.y - py} Z`;
}
