// The panels' size variables from the layout scale: -1 on a small window, 0 at the default
// size, 1 and more on a large one. Sizes interpolate between a small and a large form; only the
// editor's root re-renders for it, the controls read the variables in CSS.
import type { CSSProperties } from 'react';
import { useLayoutStore } from '../../../stores/layout-store';

const kSmallUnit = 0.9;
const kLargeUnit = 1.12;

export function UnitForScale(scale: number): number {
  const s = Math.min(1, Math.max(-1, Number.isFinite(scale) ? scale : 0));
  return kSmallUnit + ((s + 1) / 2) * (kLargeUnit - kSmallUnit);
}

export function useEditorScaleStyle(): CSSProperties {
  const scale = useLayoutStore((s) => s.uiScale);
  return { '--hlv-u': UnitForScale(scale).toFixed(3) } as CSSProperties;
}
