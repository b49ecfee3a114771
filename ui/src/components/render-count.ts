// Counts renders per view while a test asks for it (window.__hlvRenderCounts exists); costs
// one property lookup otherwise. The browser tests check that a value change re-renders only
// the control that shows it.
declare global {
  interface Window {
    __hlvRenderCounts?: Record<string, number>;
  }
}

export function CountRender(name: string): void {
  const counts = typeof window !== 'undefined' ? window.__hlvRenderCounts : undefined;
  if (counts) counts[name] = (counts[name] ?? 0) + 1;
}
