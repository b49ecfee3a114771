// The panels' size variables from the layout scale: -1 on a small window, 0 at the default
// size, 1 and more on a large one. Sizes interpolate between a small and a large form; only the
// editor's root re-renders for it, the controls read the variables in CSS. A window narrower
// than the panels need is drawn as the narrowest full layout, zoomed down to fit, so nothing
// is cut or overlaps.
import type { CSSProperties } from 'react';
import { useLayoutStore } from '../../../stores/layout-store';

const kSmallUnit = 0.9;
const kLargeUnit = 1.12;
/** The narrowest width the panels are laid out at, and their size there. */
export const kMinLayoutWidth = 1100;
const kMinLayoutUnit = 0.94;

export function UnitForScale(scale: number): number {
  const s = Math.min(1, Math.max(-1, Number.isFinite(scale) ? scale : 0));
  return kSmallUnit + ((s + 1) / 2) * (kLargeUnit - kSmallUnit);
}

/** The zoom for a window `width` wide: 1, or less below the narrowest layout. */
export function ZoomForWidth(width: number, minLayoutWidth = kMinLayoutWidth): number {
  return width > 0 && width < minLayoutWidth ? width / minLayoutWidth : 1;
}

/**
 * The editor root's style. `minLayoutWidth` is the narrowest width its panels are laid out at:
 * the instrument's 1100; the effect editor's own 900, its one size, so it is never zoomed.
 */
export function useEditorScaleStyle(minLayoutWidth = kMinLayoutWidth): CSSProperties {
  const scale = useLayoutStore((s) => s.uiScale);
  const width = useLayoutStore((s) => s.viewportWidth);
  const height = useLayoutStore((s) => s.viewportHeight);
  const zoom = ZoomForWidth(width, minLayoutWidth);
  if (zoom === 1) return { '--hlv-u': UnitForScale(scale).toFixed(3) } as CSSProperties;
  const u = Math.min(UnitForScale(scale), kMinLayoutUnit);
  return {
    '--hlv-u': u.toFixed(3),
    zoom,
    width: minLayoutWidth,
    height: height / zoom,
  } as CSSProperties;
}
