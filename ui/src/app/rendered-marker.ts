// The page's first full render: once the editor has been committed with its parameters (or at
// once without a host), window.__hlvRendered is set after the next frame has been painted and the
// loading splash goes. When the page fails instead (its error screen, or the boot failure box of
// index.html), window.__hlvBootFailed is set. The standalone's loading cover, screenshot mode and
// Screenshot command wait for one or the other.
import { useEffect } from 'react';

declare global {
  interface Window {
    __hlvRendered?: boolean;
    __hlvBootFailed?: boolean;
  }
}

export function useFirstRenderMarker(ready: boolean): void {
  useEffect(() => {
    if (!ready || window.__hlvRendered) return;
    const frame = requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        window.__hlvRendered = true;
        document.getElementById('splash')?.classList.add('hidden');
      }),
    );
    return () => cancelAnimationFrame(frame);
  }, [ready]);
}

/** The page shows its error screen instead of the editor: the splash goes so that it is seen. */
export function MarkBootFailed(): void {
  window.__hlvBootFailed = true;
  document.getElementById('splash')?.classList.add('hidden');
}
