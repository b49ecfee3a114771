// The effect chain's face of the effect panel: five slot tiles, the knobs of the selected
// slot, EFFECT LOCK and Copy / Paste of the whole chain; and the master bypass for the panel's
// left strip. All effect state lives in the parameters; the panel keeps only the selection,
// the drag and the button labels.
import { Fragment, useCallback, useRef, useState } from 'react';
import Tooltip from '@mui/material/Tooltip';
import { useRegisteredControl } from '../../../components/control-registry';
import { CountRender } from '../../../components/render-count';
import { useClipboardActions } from '../../../components/use-module-clipboard';
import { useText } from '../../../components/use-text';
import { BuildParamModuleId } from '../../../params/module-ids';
import { FxBypassIndex, FxParamIndex, FxTypeFromNormalized, FxTypeIndex, kFxSlotCount, kFxSlotParamCount, P } from '../../../params/param-ids';
import { useParamSelect, useParamStore } from '../../../stores/param-store';
import { useVariantStore } from '../../../stores/variant-store';
import { EffectTypeOf, VisibleKnobs } from '../effect-catalog';
import { ChainClipboardText, ParseChainClipboard, ReorderWrites, SelectionAfterMove, SlotWrites, TypeChangeWrites } from '../effect-chain';
import { EffectKnob } from './effect-knob';
import { SlotTile } from './slot-tile';

export const kChainFlashMs = 1100;

function WriteAll(writes: readonly (readonly [number, number])[]) {
  const store = useParamStore.getState();
  for (const [index, value] of writes) store.setAsGesture(index, value);
}

function ToggleParam(index: number) {
  const store = useParamStore.getState();
  store.setAsGesture(index, Math.round(store.values[index] ?? 0) >= 1 ? 0 : 1);
}

const useOn = (index: number) => useParamSelect(index, (s) => Math.round(s.values[index] ?? 0) >= 1);

/** The master bypass at the top of the panel's left strip. */
export function MasterBypassButton() {
  const t = useText();
  const bypassed = useOn(P.EffectsMasterBypass);
  const register = useRegisteredControl<HTMLButtonElement>(BuildParamModuleId(P.EffectsMasterBypass), 'switch');
  return (
    <Tooltip title={t('effectsMasterBypassTooltip')} placement="right">
      <button
        ref={register}
        type="button"
        className="hlv-fx-dot hlv-fx-master"
        data-testid="fx-master-bypass"
        aria-label="Effects on"
        aria-pressed={!bypassed}
        onClick={() => ToggleParam(P.EffectsMasterBypass)}
      >
        <span className={bypassed ? 'hlv-fx-dot-off' : 'hlv-fx-dot-on'} />
      </button>
    </Tooltip>
  );
}

function LockButton({ learning }: { learning: boolean }) {
  const t = useText();
  const locked = useOn(P.EffectChainLock);
  const register = useRegisteredControl<HTMLButtonElement>(BuildParamModuleId(P.EffectChainLock), 'switch');
  if (learning) {
    return (
      <span className="hlv-fx-learn-caption" data-testid="fx-learn-caption">
        MIDI CC Learn
      </span>
    );
  }
  return (
    <Tooltip describeChild title={t(locked ? 'effectChainLockLocked' : 'effectChainLockUnlocked')}>
      <button
        ref={register}
        type="button"
        className="hlv-text-button hlv-fx-lock"
        data-testid="fx-lock"
        aria-pressed={locked}
        onClick={() => ToggleParam(P.EffectChainLock)}
      >
        <svg width="10" height="12" viewBox="0 0 10 12" aria-hidden="true">
          <path d={locked ? 'M2 5V3.5a3 3 0 0 1 6 0V5' : 'M2 5V3.5a3 3 0 0 1 6 0'} stroke="currentColor" strokeWidth="1.4" fill="none" />
          <rect x="0.5" y="5" width="9" height="6.5" rx="1" fill="currentColor" />
        </svg>
        EFFECT LOCK
      </button>
    </Tooltip>
  );
}

function ChainClipboardButtons() {
  const t = useText();
  const { copy, paste, copyState, pasteState } = useClipboardActions(
    ChainClipboardText,
    (pasted) => ParseChainClipboard(pasted)?.flatMap((content, position) => SlotWrites(position, content)) ?? null,
    kChainFlashMs,
  );
  return (
    <>
      <Tooltip describeChild title={t('effectChainCopy')}>
        <button type="button" className="hlv-text-button" data-testid="fx-copy" data-state={copyState} onClick={() => void copy()}>
          {copyState === 'ok' ? 'Copied' : 'Copy'}
        </button>
      </Tooltip>
      <Tooltip describeChild title={t('effectChainPaste')}>
        <button
          type="button"
          className={`hlv-text-button${pasteState === 'fail' ? ' hlv-fx-refused' : ''}`}
          data-testid="fx-paste"
          data-state={pasteState}
          onClick={() => void paste()}
        >
          {pasteState === 'ok' ? 'Pasted' : 'Paste'}
        </button>
      </Tooltip>
    </>
  );
}

/** The offsets of the knobs shown for a slot, as one text so a knob turn re-renders nothing here. */
function useShownKnobs(slot: number): string {
  const indices = [FxTypeIndex(slot), ...Array.from({ length: kFxSlotParamCount }, (_, p) => FxParamIndex(slot, p))];
  return useParamSelect(indices, (s) => {
    const type = EffectTypeOf(FxTypeFromNormalized(s.values[FxTypeIndex(slot)] ?? 0));
    const params = Array.from({ length: kFxSlotParamCount }, (_, p) => s.values[FxParamIndex(slot, p)] ?? 0);
    return `${type.id}:${VisibleKnobs(type, params)
      .map((k) => type.knobs.indexOf(k))
      .join(',')}`;
  });
}

function KnobGrid({ slot }: { slot: number }) {
  CountRender('fx-knobs');
  const shown = useShownKnobs(slot);
  const [typeText, list] = shown.split(':');
  const type = EffectTypeOf(Number(typeText));
  const knobs = list ? list.split(',').map((k) => type.knobs[Number(k)]!) : [];
  const dimmed = useParamSelect(
    [FxBypassIndex(slot), P.EffectsMasterBypass],
    (s) => Math.round(s.values[FxBypassIndex(slot)] ?? 0) >= 1 || Math.round(s.values[P.EffectsMasterBypass] ?? 0) >= 1,
  );
  if (knobs.length === 0) {
    return (
      <div className="hlv-fx-knobs hlv-fx-empty" data-testid="fx-knobs" style={{ opacity: dimmed ? 0.45 : 1 }}>
        <em>{`— slot ${slot + 1}: ${type.name} —`}</em>
      </div>
    );
  }
  // A two-line caption (PRE-/DELAY) would lower its knob below its neighbours': every caption
  // of the row then takes two lines, its text at the bottom.
  const twoLines = knobs.some((k) => k.label.includes('\n'));
  return (
    <div
      className={`hlv-fx-knobs${twoLines ? ' hlv-fx-two-lines' : ''}`}
      data-testid="fx-knobs"
      role="group"
      aria-label={`Slot ${slot + 1}: ${type.name}`}
      style={{ opacity: dimmed ? 0.45 : 1 }}
    >
      {knobs.map((knob, q) => (
        <EffectKnob key={`${type.id}:${knob.paramOffset}`} slot={slot} knob={knob} position={q} />
      ))}
    </div>
  );
}

/** learning: MIDI learn is on (its caption takes EFFECT LOCK's place). */
export function EffectChainFace({ learning = false }: { learning?: boolean }) {
  const variant = useVariantStore((s) => s.variant);
  const [selected, setSelected] = useState(0);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [still, setStill] = useState(false);
  const strip = useRef<HTMLDivElement | null>(null);
  const dragTarget = useRef<number | null>(null);

  const move = useCallback((from: number, to: number) => {
    if (from === to) return;
    // Tiles do not animate across the move.
    setStill(true);
    requestAnimationFrame(() => requestAnimationFrame(() => setStill(false)));
    WriteAll(ReorderWrites(useParamStore.getState().values, from, to));
    setSelected((current) => SelectionAfterMove(current, from, to));
    requestAnimationFrame(() => strip.current?.querySelector<HTMLElement>(`[data-testid="fx-name-${to}"]`)?.focus());
  }, []);

  const onDrag = useCallback(
    (slot: number, clientX: number | null) => {
      if (clientX === null) {
        const to = dragTarget.current;
        dragTarget.current = null;
        setDragFrom(null);
        if (to !== null) move(slot, to);
        return;
      }
      setDragFrom(slot);
      const tiles = strip.current ? [...strip.current.querySelectorAll<HTMLElement>('.hlv-fx-tile')] : [];
      let to = 0;
      tiles.forEach((tile, k) => {
        if (clientX >= tile.getBoundingClientRect().left) to = k;
      });
      dragTarget.current = to;
    },
    [move],
  );

  const chooseType = useCallback((slot: number, id: number) => {
    WriteAll(TypeChangeWrites(slot, id));
    setSelected(slot);
  }, []);

  return (
    <div className={`hlv-fx-face${learning ? ' hlv-fx-learning' : ''}`} data-testid="fx-face">
      <div className="hlv-fx-top">
        <div ref={strip} className={`hlv-fx-strip${still ? ' hlv-still' : ''}`} data-testid="fx-strip">
          {Array.from({ length: kFxSlotCount }, (_, slot) => (
            <Fragment key={slot}>
              {slot > 0 && <span className="hlv-fx-divider" aria-hidden="true" />}
              <SlotTile
                slot={slot}
                selected={slot === selected}
                dragging={slot === dragFrom}
                onSelect={setSelected}
                onChooseType={chooseType}
                onDrag={onDrag}
                onMove={move}
              />
            </Fragment>
          ))}
        </div>
      </div>
      <div className="hlv-fx-body">
        <KnobGrid slot={selected} />
        <div className="hlv-fx-actions">
          {variant !== 'fx' && <LockButton learning={learning} />}
          <ChainClipboardButtons />
        </div>
      </div>
    </div>
  );
}
