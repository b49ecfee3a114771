// A menu that stays inside the window. The menu places itself (clamped to the window's edges) as
// it opens and when its owner draws again; an entry that arrives later from the host (the help
// menu's factory-preset entry, a port list) widens it without that, and it ran over the window's
// edge. So it places itself again whenever its size changes.
import { useCallback, useEffect, useRef } from 'react';
import Menu, { type MenuProps } from '@mui/material/Menu';
import type { PopoverActions } from '@mui/material/Popover';

export function WindowMenu({ slotProps, ...props }: MenuProps) {
  const actions = useRef<PopoverActions | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const watchPaper = useCallback((paper: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (paper === null || typeof ResizeObserver === 'undefined') return;
    observer.current = new ResizeObserver(() => actions.current?.updatePosition());
    observer.current.observe(paper);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);
  const paper = typeof slotProps?.paper === 'object' ? slotProps.paper : undefined;
  return <Menu {...props} action={actions} slotProps={{ ...slotProps, paper: { ...paper, ref: watchPaper } }} />;
}
