// The bank's strip above the tone panels: the patch name with its edited mark, the Upper and
// Lower tabs, the link switch (while both sides hold the same tone) and the expand switch.
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { bridge, kEditorGeometry } from '../../../bridge';
import { HintCaption } from '../../../components/hint-caption';
import { useText } from '../../../components/use-text';
import { AreTonesLinked } from '../../../stores/bank-state';
import { useBankStore, useIsPatchModified } from '../../../stores/bank-store';
import { ScreenAllowsExpandedTones } from '../../../stores/bank-sync';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';

const kExpandResizeDelayMs = 180;
const kCollapseResizeDelayMs = 380;
const kExpandExtraHeight = 240;

/** After the expand animation, asks for a window tall enough (or back to the default height). */
function RequestHeightFor(expanded: boolean) {
  const min = expanded ? kEditorGeometry.minHeightExpanded : kEditorGeometry.minHeight;
  const wanted = expanded ? window.innerHeight + kExpandExtraHeight : kEditorGeometry.defaultHeight;
  setTimeout(
    () => bridge.requestEditorResize(window.innerWidth, Math.min(kEditorGeometry.maxHeight, Math.max(min, wanted))),
    expanded ? kExpandResizeDelayMs : kCollapseResizeDelayMs,
  );
}

export function PatchStrip() {
  const t = useText();
  const patchName = useBankStore((s) => s.patch.name);
  const modified = useIsPatchModified();
  const editTarget = useBankStore((s) => s.editTarget);
  const expanded = useBankStore((s) => s.expandedTones);
  const linkEnabled = useBankStore((s) => s.linkEnabled);
  const linked = useBankStore(AreTonesLinked);
  const tabOrder = useUiPrefsStore((s) => s.toneTabOrder);
  const canExpand = ScreenAllowsExpandedTones();

  const toggleExpand = () => {
    const next = !useBankStore.getState().expandedTones;
    useBankStore.getState().setExpandedTones(next);
    RequestHeightFor(next);
  };

  return (
    <Box data-testid="patch-strip" sx={{ display: 'flex', alignItems: 'center', gap: 2, px: 2, py: 0.5, bgcolor: 'rgba(0,0,0,0.18)' }}>
      <Typography variant="caption" sx={{ fontWeight: 700, letterSpacing: 1, opacity: 0.8 }}>
        <HintCaption hint="patch">PATCH</HintCaption>
      </Typography>
      <Typography data-testid="patch-name" variant="subtitle1" sx={{ fontWeight: 600, minWidth: 160 }}>
        {patchName}
        {modified ? ' *' : ''}
      </Typography>
      {!expanded && (
        <Tabs
          value={editTarget}
          onChange={(_e, v: 'upperTone' | 'lowerTone') => useBankStore.getState().setEditTarget(v)}
          textColor="inherit"
          sx={{ minHeight: 32, '& .MuiTab-root': { minHeight: 32, py: 0 } }}
        >
          {tabOrder.map((side) => (
            <Tab key={side} value={side === 'upper' ? 'upperTone' : 'lowerTone'} label={side === 'upper' ? 'UPPER' : 'LOWER'} />
          ))}
        </Tabs>
      )}
      {linked && (
        <Tooltip title={t(linkEnabled ? 'toneLinked' : 'toneUnlinked')}>
          <IconButton
            data-testid="link-toggle"
            size="small"
            aria-pressed={linkEnabled}
            onClick={() => useBankStore.getState().toggleLink()}
            sx={{ color: 'inherit', opacity: linkEnabled ? 1 : 0.5, fontSize: 13, fontWeight: 700 }}
          >
            LINK
          </IconButton>
        </Tooltip>
      )}
      <Tooltip title={t(!canExpand ? 'expandTonesUnavailable' : expanded ? 'collapseTones' : 'expandTones')}>
        {/* A disabled button gets no pointer events; the span keeps its tooltip working. */}
        <span>
          <IconButton
            data-testid="expand-toggle"
            size="small"
            disabled={!canExpand && !expanded}
            onClick={toggleExpand}
            sx={{ color: 'inherit', fontSize: 13, fontWeight: 700 }}
          >
            {expanded ? 'COLLAPSE' : 'EXPAND'}
          </IconButton>
        </span>
      </Tooltip>
    </Box>
  );
}
