// The envelope graph of the ENV-1 and ENV-2 panels: the four phases over the width minus 5-pixel
// margins (attack 2/7 of it at full scale, decay 2/7, sustain a fixed 1/7, release 2/7) with
// three handles: the attack peak (attack), the decay/sustain point (decay across, sustain up
// and down) and the release end (release). A handle's drag is one gesture per parameter it
// moves; the faders below stay the keyboard's way in.
import { useEffect, useRef, useState } from 'react';
import { useParamStore } from '../stores/param-store';
import { CountRender } from './render-count';
import { useSideIndex } from './tone-side';
import { useDirectDraw } from './use-direct-draw';
import { useDrag } from './use-drag';

export const kEnvGraphMargin = 5;
export const kEnvHandleRadius = 4;
export const kEnvGraphDefaultHeight = 60;
const kAttackShare = 2 / 7;
const kDecayShare = 2 / 7;
const kSustainShare = 1 / 7;
const kReleaseShare = 2 / 7;

export interface EnvelopeIndices {
  attack: number;
  decay: number;
  sustain: number;
  release: number;
}

export interface EnvelopePoints {
  attack: [number, number];
  decay: [number, number];
  sustainEnd: [number, number];
  release: [number, number];
  start: [number, number];
}

/** Handle positions for normalized a, d, s, r in a graph of width w and height h (pixels). */
export function EnvelopePointsFor(a: number, d: number, s: number, r: number, w: number, h: number): EnvelopePoints {
  const m = kEnvGraphMargin;
  const span = Math.max(0, w - 2 * m);
  const height = Math.max(0, h - 2 * m);
  const top = m;
  const bottom = m + height;
  const xA = m + a * kAttackShare * span;
  const xD = xA + d * kDecayShare * span;
  const xS = xD + kSustainShare * span;
  const xR = xS + r * kReleaseShare * span;
  const ys = top + (1 - s) * height;
  return { start: [m, bottom], attack: [xA, top], decay: [xD, ys], sustainEnd: [xS, ys], release: [xR, bottom] };
}

type Handle = 'attack' | 'decay' | 'release';

export function EnvelopeGraph({ env, height = kEnvGraphDefaultHeight }: { env: EnvelopeIndices; height?: number }) {
  const attack = useSideIndex(env.attack);
  const decay = useSideIndex(env.decay);
  const sustain = useSideIndex(env.sustain);
  const release = useSideIndex(env.release);
  CountRender(`envelope:${attack}`);
  const svg = useRef<SVGSVGElement>(null);
  const [width, setWidth] = useState(200);

  useEffect(() => {
    const el = svg.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(Math.max(40, el.clientWidth)));
    observer.observe(el);
    setWidth(Math.max(40, el.clientWidth));
    return () => observer.disconnect();
  }, []);

  const drag = useRef<{ handle: Handle; start: Record<number, number>; span: number; height: number } | null>(null);
  const touched = (handle: Handle) => (handle === 'attack' ? [attack] : handle === 'decay' ? [decay, sustain] : [release]);

  const startDrag = (handle: Handle) => {
    const store = useParamStore.getState();
    const rect = svg.current?.getBoundingClientRect();
    const w = rect?.width ?? width;
    const start: Record<number, number> = {};
    for (const i of touched(handle)) {
      start[i] = store.values[i] ?? 0;
      store.beginGesture(i);
    }
    // Viewport pixels, as the pointer moves in them (the editor may be zoomed).
    const h = rect?.height ?? height;
    drag.current = { handle, start, span: Math.max(1, w - 2 * kEnvGraphMargin), height: Math.max(1, h - 2 * kEnvGraphMargin) };
  };

  const onPointerDown = useDrag({
    onStart: (start) => {
      const handle = (start.target as Element | null)?.getAttribute?.('data-handle') as Handle | null;
      if (handle !== 'attack' && handle !== 'decay' && handle !== 'release') return false;
      startDrag(handle);
    },
    onMove: (dx, dy) => {
      const g = drag.current;
      if (!g) return;
      const store = useParamStore.getState();
      const set = (i: number, v: number) => {
        const next = Math.min(1, Math.max(0, v));
        if (next !== store.values[i]) store.setFromUI(i, next);
      };
      if (g.handle === 'attack') set(attack, g.start[attack] + dx / (kAttackShare * g.span));
      if (g.handle === 'decay') {
        set(decay, g.start[decay] + dx / (kDecayShare * g.span));
        set(sustain, g.start[sustain] - dy / g.height);
      }
      if (g.handle === 'release') set(release, g.start[release] + dx / (kReleaseShare * g.span));
    },
    onEnd: () => {
      const g = drag.current;
      drag.current = null;
      if (!g) return;
      const store = useParamStore.getState();
      for (const i of Object.keys(g.start)) store.endGesture(Number(i));
    },
  });

  // Moving values are drawn without rendering the graph (useDirectDraw), a frame after the one
  // that shows the read-outs' new texts; a render draws the values as they are then.
  const shape = () => {
    const v = useParamStore.getState().values;
    const p = EnvelopePointsFor(v[attack] ?? 0, v[decay] ?? 0, v[sustain] ?? 0, v[release] ?? 0, width, height);
    const path = `M ${p.start.join(' ')} L ${p.attack.join(' ')} L ${p.decay.join(' ')} L ${p.sustainEnd.join(' ')} L ${p.release.join(' ')} Z`;
    return { p, path };
  };
  useDirectDraw(
    [attack, decay, sustain, release],
    () => {
      const el = svg.current;
      if (!el) return;
      CountRender(`envelope-draw:${attack}`);
      const { p, path } = shape();
      const curve = el.querySelector('.hlv-env-curve');
      if (curve && curve.getAttribute('d') !== path) curve.setAttribute('d', path);
      for (const circle of el.querySelectorAll<SVGCircleElement>('.hlv-env-handle')) {
        const at = p[circle.getAttribute('data-handle') as Handle];
        if (!at) continue;
        if (circle.getAttribute('cx') !== String(at[0])) circle.setAttribute('cx', String(at[0]));
        if (circle.getAttribute('cy') !== String(at[1])) circle.setAttribute('cy', String(at[1]));
      }
    },
    { nextFrame: true },
  );
  const { p, path } = shape();
  return (
    <svg
      ref={svg}
      className="hlv-env-graph"
      data-testid={`envelope-${attack}`}
      height={height}
      viewBox={`0 0 ${width} ${height}`}
      aria-hidden="true"
      onPointerDown={onPointerDown}
    >
      <path className="hlv-env-curve" d={path} />
      {(['attack', 'decay', 'release'] as const).map((h) => (
        <circle key={h} className="hlv-env-handle" data-handle={h} cx={p[h][0]} cy={p[h][1]} r={kEnvHandleRadius} />
      ))}
    </svg>
  );
}
