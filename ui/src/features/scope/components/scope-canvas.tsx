// The oscilloscope's screen: takes every frame while mounted, draws at most once per animation
// frame at the device pixel ratio, and toggles HOLD when clicked.
import { useEffect, useRef } from 'react';
import Box from '@mui/material/Box';
import { useText } from '../../../components/use-text';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { DrawScope, NewHistory, PushFrame } from '../scope-draw';
import { RegisterScopeCanvas, useScopeStore } from '../stores/scope-store';

export const kScreenColour = '#dfe6ea';

export function ScopeCanvas() {
  const wrapRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const historyRef = useRef(NewHistory());
  const requestDrawRef = useRef<() => void>(() => {});
  const prefs = useUiPrefsStore((s) => s.scope);
  const frozen = useScopeStore((s) => s.frozen);
  const t = useText();
  const playNoteText = t('scopePlayNote');
  const expiredText = t('scopeExpired');

  // Drawing reads the newest settings; a redraw is asked for at most once per animation frame.
  useEffect(() => {
    const canvas = canvasRef.current;
    const wrap = wrapRef.current;
    if (!canvas || !wrap) return;
    let pending = 0;
    const draw = () => {
      pending = 0;
      const dpr = window.devicePixelRatio || 1;
      const width = wrap.clientWidth;
      const height = wrap.clientHeight;
      const pixelsW = Math.max(1, Math.round(width * dpr));
      const pixelsH = Math.max(1, Math.round(height * dpr));
      if (canvas.width !== pixelsW || canvas.height !== pixelsH) {
        canvas.width = pixelsW;
        canvas.height = pixelsH;
      }
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      DrawScope(ctx, historyRef.current, { width, height, prefs, frozen, playNoteText, expiredText });
    };
    const request = () => {
      if (pending === 0) pending = window.requestAnimationFrame(draw);
    };
    requestDrawRef.current = request;
    request();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(request);
    observer?.observe(wrap);
    return () => {
      observer?.disconnect();
      if (pending !== 0) window.cancelAnimationFrame(pending);
    };
  }, [prefs, frozen, playNoteText, expiredText]);

  useEffect(
    () =>
      RegisterScopeCanvas((frame) => {
        PushFrame(historyRef.current, frame, performance.now());
        requestDrawRef.current();
      }),
    [],
  );

  return (
    <Box
      ref={wrapRef}
      data-testid="scope-screen"
      onClick={() => useScopeStore.getState().toggleFrozen()}
      sx={{ position: 'relative', flex: 1, minHeight: 0, bgcolor: kScreenColour, borderRadius: 0.5, cursor: 'pointer', overflow: 'hidden' }}
    >
      <canvas ref={canvasRef} data-testid="scope-canvas" style={{ position: 'absolute', inset: 0, width: '100%', height: '100%' }} />
    </Box>
  );
}
