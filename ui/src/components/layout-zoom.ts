// The zoom between an element's layout pixels and the viewport's (below 1 while a narrow window
// draws the editor scaled down). Overlays measure in viewport pixels and draw in layout pixels.
export function LayoutZoom(element: HTMLElement): number {
  const w = element.offsetWidth;
  const z = w > 0 ? element.getBoundingClientRect().width / w : 1;
  return Number.isFinite(z) && z > 0 ? z : 1;
}
