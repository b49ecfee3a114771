// The page's first full render: once the editor has been committed with its parameters (or at
// once without a host), window.__hlvRendered is set after the next frame has been painted and the
// loading splash goes. The standalone's screenshot mode and loading cover wait for it.
import { useEffect } from 'react';

declare global {
  interface Window {
    __hlvRendered?: boolean;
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
