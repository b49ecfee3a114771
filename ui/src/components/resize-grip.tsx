// The resize grip in the editor's bottom-right corner: the new size is the window's inner size
// at the start plus the pointer's movement on the screen, clamped to the editor's limits (at
// least 1000 high while both tones are shown; the effect variant has exactly one size), sent
// at most once per animation frame and only when it changed; the release sends the last size
// when it was not sent yet.
import { useRef } from 'react';
import Tooltip from '@mui/material/Tooltip';
import { bridge, kEditorGeometry } from '../bridge';
import { useBankStore } from '../stores/bank-store';
import { useLayoutStore } from '../stores/layout-store';
import { useDrag } from './use-drag';
import { useText } from './use-text';

export const kEffectEditorSize = { width: 900, height: 200 } as const;

/** The size a grip drag asks for, clamped to the limits. */
export function ClampEditorSize(width: number, height: number, expanded: boolean, effect: boolean): [number, number] {
  if (effect) return [kEffectEditorSize.width, kEffectEditorSize.height];
  const g = kEditorGeometry;
  const minHeight = expanded ? g.minHeightExpanded : g.minHeight;
  return [
    Math.round(Math.min(g.maxWidth, Math.max(g.minWidth, width))),
    Math.round(Math.min(g.maxHeight, Math.max(minHeight, height))),
  ];
}

export function ResizeGrip({ effect = false }: { effect?: boolean }) {
  const t = useText();
  const start = useRef({ w: 0, h: 0, sx: 0, sy: 0 });
  const pending = useRef<{ size: [number, number] | null; sent: string; frame: number }>({ size: null, sent: '', frame: 0 });

  const flush = () => {
    const p = pending.current;
    p.frame = 0;
    if (!p.size) return;
    const key = p.size.join('x');
    if (key !== p.sent) {
      p.sent = key;
      bridge.requestEditorResize(p.size[0], p.size[1]);
    }
  };

  const onPointerDown = useDrag({
    onStart: (s) => {
      start.current = { w: window.innerWidth, h: window.innerHeight, sx: s.screenX, sy: s.screenY };
      pending.current = { size: null, sent: `${window.innerWidth}x${window.innerHeight}`, frame: 0 };
      useLayoutStore.getState().setResizing(true);
    },
    onMove: (_dx, _dy, e) => {
      const s = start.current;
      pending.current.size = ClampEditorSize(
        s.w + (e.screenX - s.sx),
        s.h + (e.screenY - s.sy),
        useBankStore.getState().expandedTones,
        effect,
      );
      if (pending.current.frame === 0) pending.current.frame = requestAnimationFrame(flush);
    },
    onEnd: () => {
      if (pending.current.frame !== 0) cancelAnimationFrame(pending.current.frame);
      flush();
      useLayoutStore.getState().setResizing(false);
    },
  });

  return (
    <Tooltip title={t('resize')} placement="left">
      <div
        className="hlv-resize-grip"
        role="button"
        tabIndex={-1}
        aria-label="resize editor"
        data-testid="resize-grip"
        onPointerDown={onPointerDown}
      />
    </Tooltip>
  );
}
