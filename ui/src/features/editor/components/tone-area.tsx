// The tone panels: one tone with UPPER / LOWER tabs (in the order of the preference), or both
// while expanded; the tabs then choose the side the patch section edits. The bar also holds the
// link switch (while both sides hold the same tone) and the expand switch, which asks for a
// taller window after the expand animation and for the default height after collapsing.
import Tooltip from '@mui/material/Tooltip';
import { bridge, kEditorGeometry } from '../../../bridge';
import { CountRender } from '../../../components/render-count';
import { ToneSideContext } from '../../../components/tone-side';
import { useText } from '../../../components/use-text';
import type { ToneSide } from '../../../params/param-ids';
import { AreTonesLinked } from '../../../stores/bank-state';
import { useBankStore } from '../../../stores/bank-store';
import { EditorRoomHeight, ScreenAllowsExpandedTones } from '../../../stores/bank-sync';
import { useLayoutStore } from '../../../stores/layout-store';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import { ToneShapeRow, ToneSourceRow } from './tone-panels';

export const kExpandResizeDelayMs = 180;
export const kCollapseResizeDelayMs = 380;
export const kExpandExtraHeight = 240;

/**
 * After the expand animation, asks for a window tall enough, as far as the screen has room for it
 * (or back to the default height).
 */
export function RequestHeightFor(expanded: boolean) {
  const min = expanded ? kEditorGeometry.minHeightExpanded : kEditorGeometry.minHeight;
  setTimeout(
    () => {
      const wanted = expanded
        ? Math.min(window.innerHeight + kExpandExtraHeight, EditorRoomHeight())
        : kEditorGeometry.defaultHeight;
      bridge.requestEditorResize(window.innerWidth, Math.min(kEditorGeometry.maxHeight, Math.max(min, wanted)));
    },
    expanded ? kExpandResizeDelayMs : kCollapseResizeDelayMs,
  );
}

function ToneTabs() {
  const editTarget = useBankStore((s) => s.editTarget);
  const tabOrder = useUiPrefsStore((s) => s.toneTabOrder);
  return (
    <div className="hlv-tabs" role="tablist" aria-label="Edited tone">
      {tabOrder.map((side) => {
        const target = side === 'upper' ? 'upperTone' : 'lowerTone';
        return (
          <button
            key={side}
            type="button"
            role="tab"
            className="hlv-tab"
            aria-selected={editTarget === target}
            data-testid={`tab-${side}`}
            onClick={() => useBankStore.getState().setEditTarget(target)}
          >
            {side === 'upper' ? 'UPPER' : 'LOWER'}
          </button>
        );
      })}
    </div>
  );
}

function ToneBar() {
  const t = useText();
  const expanded = useBankStore((s) => s.expandedTones);
  const linkEnabled = useBankStore((s) => s.linkEnabled);
  const linked = useBankStore(AreTonesLinked);
  const room = useLayoutStore((s) => s.screenRoomHeight);
  const canExpand = ScreenAllowsExpandedTones(window, room);
  const toggleExpand = () => {
    const next = !useBankStore.getState().expandedTones;
    useBankStore.getState().setExpandedTones(next);
    RequestHeightFor(next);
  };
  return (
    <div className="hlv-tone-bar" data-testid="patch-strip">
      <ToneTabs />
      {linked && (
        <Tooltip title={t(linkEnabled ? 'toneLinked' : 'toneUnlinked')}>
          <button
            type="button"
            className="hlv-text-button"
            data-testid="link-toggle"
            aria-pressed={linkEnabled}
            onClick={() => useBankStore.getState().toggleLink()}
          >
            LINK
          </button>
        </Tooltip>
      )}
      <span style={{ flex: '1 1 auto' }} />
      <Tooltip title={t(!canExpand ? 'expandTonesUnavailable' : expanded ? 'collapseTones' : 'expandTones')}>
        {/* A disabled button gets no pointer events; the span keeps its tooltip working. */}
        <span style={{ marginBottom: 3 }}>
          <button
            type="button"
            className="hlv-text-button"
            data-testid="expand-toggle"
            disabled={!canExpand && !expanded}
            onClick={toggleExpand}
          >
            {expanded ? 'COLLAPSE' : 'EXPAND'}
          </button>
        </span>
      </Tooltip>
    </div>
  );
}

function Tone({ side, labelled }: { side: ToneSide; labelled: boolean }) {
  CountRender(`tone:${side}`);
  return (
    <ToneSideContext.Provider value={side}>
      <section className="hlv-tone" aria-label={side === 'upper' ? 'Upper tone' : 'Lower tone'} data-testid={`tone-${side}`}>
        {labelled && <div className="hlv-tone-label">{side === 'upper' ? 'UPPER' : 'LOWER'}</div>}
        <ToneSourceRow />
        <ToneShapeRow />
      </section>
    </ToneSideContext.Provider>
  );
}

export function ToneArea() {
  const editTarget = useBankStore((s) => s.editTarget);
  const renderedLower = useBankStore((s) => s.renderedLower);
  const hidden = useBankStore((s) => s.upperHidden);
  const tabOrder = useUiPrefsStore((s) => s.toneTabOrder);
  const single: ToneSide = editTarget === 'lowerTone' ? 'lower' : 'upper';
  return (
    <>
      <ToneBar />
      <div className={`hlv-tone-area${hidden ? ' hlv-hidden' : ''}`} style={{ flex: renderedLower ? '4.4 1 0' : '2.2 1 0' }}>
        {renderedLower ? (
          tabOrder.map((side) => <Tone key={side} side={side} labelled />)
        ) : (
          <Tone key={single} side={single} labelled={false} />
        )}
      </div>
    </>
  );
}
