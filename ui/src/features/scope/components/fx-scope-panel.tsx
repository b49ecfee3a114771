// The effect-chain panel's frame: a left strip whose bottom button flips the panel between its
// two faces, the effect chain and the oscilloscope (the "view" of the scope preferences), and
// a header naming the face shown. The new face wipes in from the left.
import type { ReactNode } from 'react';
import { useEffect, useRef, useState } from 'react';
import { keyframes } from '@emotion/react';
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import useMediaQuery from '@mui/material/useMediaQuery';
import { useText } from '../../../components/use-text';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { ScopeView } from './scope-view';

export const kWipeMs = 220;
const kWipeEasing = 'cubic-bezier(0.4, 0, 0.2, 1)';
const kWipeIn = keyframes`from { clip-path: inset(0 100% 0 0); } to { clip-path: inset(0 0 0 0); }`;

type Face = 'fx' | 'scope';

function FaceBox({ face, shown, wipe, children }: { face: Face; shown: boolean; wipe: number; children: ReactNode }) {
  return (
    <Box
      data-testid={`fx-panel-face-${face}`}
      aria-hidden={!shown}
      sx={{
        position: 'absolute',
        inset: 0,
        zIndex: shown ? 1 : 0,
        animation: shown && wipe > 0 ? `${kWipeIn} ${wipe}ms ${kWipeEasing}` : 'none',
      }}
    >
      {children}
    </Box>
  );
}

/** effectFace: the effect chain's own face; stripTop: what sits above the view switch. */
export function FxScopePanel({ effectFace, stripTop }: { effectFace?: ReactNode; stripTop?: ReactNode }) {
  const t = useText();
  const view = useUiPrefsStore((s) => s.scope.view);
  const reduceMotion = useMediaQuery('(prefers-reduced-motion: reduce)');
  const wipeMs = reduceMotion ? 1 : kWipeMs;
  // During a wipe both faces exist; afterwards only the one shown.
  const [leaving, setLeaving] = useState<Face | null>(null);
  const previous = useRef<Face>(view);
  useEffect(() => {
    if (previous.current === view) return;
    setLeaving(previous.current);
    previous.current = view;
    const timer = setTimeout(() => setLeaving(null), wipeMs);
    return () => clearTimeout(timer);
  }, [view, wipeMs]);
  const wipe = leaving === null ? 0 : wipeMs;
  const toggle = () => useUiPrefsStore.getState().setScopePrefs({ view: view === 'scope' ? 'fx' : 'scope' });

  return (
    <Box className="hlv-fx-panel" data-testid="fx-panel" sx={{ display: 'flex', height: '100%', minHeight: 0, bgcolor: 'rgba(0,0,0,0.22)', borderRadius: 1 }}>
      <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', width: 34, py: 0.5, borderRight: '1px solid rgba(255,255,255,0.12)' }}>
        {stripTop}
        <Tooltip title={t(view === 'scope' ? 'fxPanelViewEffects' : 'fxPanelViewScope')} placement="right">
          <ButtonBase
            data-testid="fx-panel-view-switch"
            aria-label={view === 'scope' ? 'EFFECT CHAIN' : 'SCOPE'}
            onClick={toggle}
            sx={{ mt: 'auto', width: 26, height: 26, borderRadius: 0.5, color: '#dfe6ea', border: '1px solid rgba(255,255,255,0.35)' }}
          >
            <svg width="16" height="12" viewBox="0 0 16 12" aria-hidden="true">
              {view === 'scope' ? (
                <path d="M1 2h14M1 6h14M1 10h14" stroke="currentColor" strokeWidth="1.6" fill="none" />
              ) : (
                <path d="M0 6 C3 -2 5 -2 8 6 S13 14 16 6" stroke="currentColor" strokeWidth="1.6" fill="none" />
              )}
            </svg>
          </ButtonBase>
        </Tooltip>
      </Box>
      <Box sx={{ display: 'flex', flexDirection: 'column', flex: 1, minWidth: 0, px: 1, py: 0.5 }}>
        <Typography data-testid="fx-panel-title" variant="caption" sx={{ fontWeight: 700, letterSpacing: 1, color: '#fff' }}>
          {view === 'scope' ? 'SCOPE' : 'EFFECT CHAIN'}
        </Typography>
        <Box sx={{ position: 'relative', flex: 1, minHeight: 0, color: '#fff' }}>
          {(view === 'fx' || leaving === 'fx') && (
            <FaceBox face="fx" shown={view === 'fx'} wipe={wipe}>
              {effectFace}
            </FaceBox>
          )}
          {(view === 'scope' || leaving === 'scope') && (
            <FaceBox face="scope" shown={view === 'scope'} wipe={wipe}>
              <ScopeView />
            </FaceBox>
          )}
        </Box>
      </Box>
    </Box>
  );
}
