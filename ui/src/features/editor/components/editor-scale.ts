// The editor's scale: the panels are laid out for the default window (1180 x 760, or 1180 x 1000
// with both tones shown) and the whole face is scaled with the window, by the smaller of the
// two ratios, so text and controls grow and shrink together and nothing is cut or overlaps at any
// size. The other direction's extra room goes to the panels, whose rows and columns flex.
// The face is scaled by a transform, not CSS zoom: WebKit reports the rectangles of what a zoomed
// element holds in unzoomed pixels, so hints, menus and tooltips opened from the face landed
// away from it and drags measured wrong at any size but the default; a transform's rectangles are
// window pixels in every engine. Overlays measure in window pixels and draw in layout pixels
// (LayoutZoom).
import type { CSSProperties } from 'react';
import { useBankStore } from '../../../stores/bank-store';
import { useLayoutStore } from '../../../stores/layout-store';

/** The window the panels are laid out for at scale 1. */
export const kLayoutWidth = 1180;
export const kLayoutHeight = 760;
export const kLayoutHeightExpanded = 1000;

/**
 * The smallest text the face draws (pixels on screen) while it is scaled down: the size WebKit
 * keeps zoomed text at, which still reads. Fitting and the layout work with texts at least this
 * large (fit-text.ts, fit-room.ts).
 */
export const kMinDrawnTextPx = 9;

/** The zoom for a window of width x height (1 when the size is unknown). */
export function ZoomFor(width: number, height: number, expanded: boolean): number {
  if (!(width > 0 && height > 0)) return 1;
  return Math.min(width / kLayoutWidth, height / (expanded ? kLayoutHeightExpanded : kLayoutHeight));
}

/** The smallest font (layout pixels) at this zoom: what draws kMinDrawnTextPx, 0 when not zoomed down. */
export function TextFloorPx(zoom: number): number {
  return zoom > 0 && zoom < 1 ? Math.ceil((kMinDrawnTextPx / zoom) * 100) / 100 : 0;
}

/** The instrument editor root's style: scaled, with the layout box that fills the window when scaled. */
export function useEditorScaleStyle(): CSSProperties {
  const width = useLayoutStore((s) => s.viewportWidth);
  const height = useLayoutStore((s) => s.viewportHeight);
  const expanded = useBankStore((s) => s.renderedLower);
  const zoom = ZoomFor(width, height, expanded);
  if (zoom === 1) return {};
  const floor = TextFloorPx(zoom);
  return {
    transform: `scale(${zoom})`,
    transformOrigin: '0 0',
    width: width / zoom,
    height: height / zoom,
    '--hlv-text-floor': `${floor}px`,
  } as CSSProperties;
}
