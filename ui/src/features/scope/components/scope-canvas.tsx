// The oscilloscope's screen: takes every frame while mounted and draws the picture in the next
// animation frame at the device pixel ratio when it looks different from the one shown (a trace
// moved by half a pixel or more), and always after a resize or a change of the preferences, the
// language or HOLD. While no frame comes it draws again only as the picture still changes: the
// faded frames leave it, or the auto scale settles. Drawing reads no layout (the size comes from
// the resize observer) and renders no component. A click toggles HOLD.
import { useEffect, useRef } from 'react';
import Box from '@mui/material/Box';
import { useText } from '../../../components/use-text';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import {
  AutoPeakStepMs,
  DrawScope,
  FadedGoneMs,
  LooksAlike,
  NewHistory,
  PictureOf,
  PushFrame,
  SettleAutoPeak,
  type ScopePicture,
} from '../scope-draw';
import { RegisterScopeCanvas, useScopeStore } from '../stores/scope-store';

export const kScreenColour = '#dfe6ea';
// While no frame comes, the settling auto scale is drawn at most this often (it moves the trace by
// a quarter of a pixel between two drawings, or by more while it is far from the peak).
export const kSettleStepMs = 60;

export function ScopeCanvas() {
  const wrapRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const historyRef = useRef(NewHistory());
  const sizeRef = useRef({ width: 0, height: 0 });
  const shownAtRef = useRef(0); // ms: the time the picture last drawn shows
  const takeFrameRef = useRef<() => void>(() => {});
  const prefs = useUiPrefsStore((s) => s.scope);
  const frozen = useScopeStore((s) => s.frozen);
  const t = useText();
  const playNoteText = t('scopePlayNote');
  const expiredText = t('scopeExpired');

  useEffect(() => {
    const canvas = canvasRef.current;
    const wrap = wrapRef.current;
    if (!canvas || !wrap) return;
    const history = historyRef.current;
    const size = sizeRef.current;
    let pending = 0;
    let later: ReturnType<typeof setTimeout> | null = null;
    let shown: ScopePicture | null = null; // null: draw whatever the picture
    const options = () => {
      // HOLD keeps the picture as it was, faded frames and all.
      const at = frozen ? shownAtRef.current : performance.now();
      return { width: size.width, height: size.height, at, prefs, frozen, playNoteText, expiredText };
    };
    const draw = () => {
      pending = 0;
      const o = options();
      const dpr = window.devicePixelRatio || 1;
      const pixelsW = Math.max(1, Math.round(size.width * dpr));
      const pixelsH = Math.max(1, Math.round(size.height * dpr));
      if (canvas.width !== pixelsW || canvas.height !== pixelsH) {
        canvas.width = pixelsW;
        canvas.height = pixelsH;
      }
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      shown = DrawScope(ctx, history, o);
      shownAtRef.current = o.at;
      plan(shown, o.at);
    };
    // While no frame comes: look again when the faded frames have left the picture or the auto
    // scale has moved on.
    const plan = (picture: ScopePicture, at: number) => {
      if (later !== null || frozen || prefs.mode !== 'wave') return;
      const fadedMs = FadedGoneMs(history, picture, at);
      const settleMs = prefs.waveScale === 'auto' ? AutoPeakStepMs(history) : null;
      if (fadedMs === null && settleMs === null) return;
      const waitMs = Math.min(fadedMs === null ? Infinity : fadedMs + 1, settleMs === null ? Infinity : Math.max(kSettleStepMs, settleMs));
      later = setTimeout(() => {
        later = null;
        SettleAutoPeak(history, performance.now());
        update();
      }, waitMs);
    };
    const request = () => {
      if (pending === 0) pending = window.requestAnimationFrame(draw);
    };
    // A new frame or a step of time: drawn only when the picture looks different.
    const update = () => {
      if (pending !== 0) return;
      const o = options();
      const picture = PictureOf(history, o);
      if (shown === null || !LooksAlike(shown, picture)) request();
      else plan(shown, o.at);
    };
    const measure = () => {
      size.width = wrap.clientWidth;
      size.height = wrap.clientHeight;
    };
    takeFrameRef.current = () => {
      if (later !== null) clearTimeout(later);
      later = null;
      update();
    };
    measure();
    request();
    const observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            measure();
            shown = null;
            request();
          });
    observer?.observe(wrap);
    return () => {
      observer?.disconnect();
      if (pending !== 0) window.cancelAnimationFrame(pending);
      if (later !== null) clearTimeout(later);
    };
  }, [prefs, frozen, playNoteText, expiredText]);

  useEffect(
    () =>
      RegisterScopeCanvas((frame) => {
        PushFrame(historyRef.current, frame, performance.now());
        takeFrameRef.current();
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
