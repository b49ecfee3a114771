// A control's caption that opens its hint: clickable (help pointer, dotted underline) when a
// hint exists for its parameter index or hint key, plain text otherwise. The popover shows the
// hint in the current language; a click on it or outside it closes it.
import { memo, useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import Typography from '@mui/material/Typography';
import { useHintStore } from '../stores/hint-store';
import { FindHint, type HintTarget } from '../texts';
import { useLang } from './use-text';

export const kHintMaxWidth = 380;

export interface HintCaptionProps {
  /** A parameter index (either side) or a topic hint key; without a hint the caption is plain. */
  hint?: HintTarget;
  children: ReactNode;
}

// Memoized: its control re-renders with every value change, and the caption does not change with it.
export const HintCaption = memo(function HintCaption({ hint, children }: HintCaptionProps) {
  const lang = useLang();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const content = hint === undefined ? null : FindHint(hint, lang);
  const open = anchor !== null && content !== null;

  // The page-wide counter follows this popover while it is open, also when it unmounts open.
  useEffect(() => {
    if (!open) return;
    useHintStore.getState().hintOpened();
    return () => useHintStore.getState().hintClosed();
  }, [open]);

  if (content === null) return <>{children}</>;

  const onClick = (e: MouseEvent<HTMLElement>) => {
    // The caption sits on its control; the click must not reach it.
    e.stopPropagation();
    e.preventDefault();
    setAnchor(e.currentTarget);
  };
  const close = () => setAnchor(null);

  return (
    <>
      <Box
        component="span"
        role="button"
        tabIndex={0}
        data-hint-caption=""
        onClick={onClick}
        onKeyDown={(e) => {
          if (e.key === 'Enter') setAnchor(e.currentTarget);
        }}
        sx={{ cursor: 'help', textDecoration: 'underline dotted', textUnderlineOffset: '3px' }}
      >
        {children}
      </Box>
      <Popover
        open={open}
        anchorEl={anchor}
        onClose={close}
        onClick={close}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}
        transformOrigin={{ vertical: 'top', horizontal: 'left' }}
        slotProps={{ paper: { 'data-testid': 'hint-popover', sx: { maxWidth: kHintMaxWidth, p: 1.5 } } as object }}
      >
        <Typography variant="subtitle2" component="h2" sx={{ fontWeight: 700, mb: 0.5 }}>
          {content.fullName}
        </Typography>
        {content.description.map((paragraph, k) => (
          <Typography key={k} variant="body2" sx={{ mb: 0.75 }}>
            {paragraph}
          </Typography>
        ))}
        {content.modes && (
          <Box component="dl" sx={{ m: 0, display: 'grid', gridTemplateColumns: 'auto 1fr', columnGap: 1.5, rowGap: 0.25 }}>
            {content.modes.map((mode) => (
              <Box key={mode.label} sx={{ display: 'contents' }}>
                <Typography component="dt" variant="body2" sx={{ fontWeight: 700, whiteSpace: 'nowrap' }}>
                  {mode.label}
                </Typography>
                <Typography component="dd" variant="body2" sx={{ m: 0 }}>
                  {mode.desc}
                </Typography>
              </Box>
            ))}
          </Box>
        )}
      </Popover>
    </>
  );
});
