// The editor's lowest row: the effect-chain / scope panel (filled by its own feature), the
// global settings, the performance strips and the output with the VOLUME fader and meters.
import type { ReactNode } from 'react';
import { LevelMeters, MeterFraction, kMeterScaleDb } from '../../../components/level-meters';
import { ModulePanel } from '../../../components/module-panel';
import { Selector, Switch } from '../../../components/option-selector';
import { PerfStrip } from '../../../components/perf-strips';
import { CountRender } from '../../../components/render-count';
import { Fader, type ScaleMark } from '../../../components/vertical-fader';
import { P } from '../../../params/param-ids';

/** The VOLUME scale: 0 to -24 dB on the fader's -30..0 dB travel, as on the meters. */
const kVolumeScale: readonly ScaleMark[] = kMeterScaleDb.map((db) => ({ at: MeterFraction(db), label: String(db) }));

export function OutputSection({ grow = 1.7 }: { grow?: number }) {
  return (
    <ModulePanel title="OUTPUT" grow={grow} style={{ minWidth: 92 }}>
      <div style={{ display: 'flex', flex: '1 1 auto', minHeight: 0, gap: 4, paddingLeft: 16 }}>
        <Fader index={P.MasterVolume} caption="VOLUME" scale={kVolumeScale} />
        <div className="hlv-control" style={{ flex: '0 0 auto' }}>
          <div className="hlv-caption">L R</div>
          <LevelMeters />
          <div className="hlv-readout hlv-static" style={{ visibility: 'hidden' }} aria-hidden="true">
            dB
          </div>
        </div>
      </div>
    </ModulePanel>
  );
}

export function BottomSection({ fxScopeArea }: { fxScopeArea: ReactNode }) {
  CountRender('row:bottom');
  return (
    <div className="hlv-row" style={{ flex: '1.15 1 0' }}>
      <div style={{ flex: '9 1 0', minWidth: 0, display: 'flex' }}>{fxScopeArea}</div>
      <ModulePanel title="SETTINGS" grow={2.5}>
        <Selector index={P.GlobalOversampling} caption="OVERSAMP" />
        <Selector index={P.GlobalPolyphony} caption="VOICES" />
        <Switch index={P.EffectChainLock} caption="FX LOCK" />
      </ModulePanel>
      <ModulePanel title="PERFORM" grow={1.9}>
        <PerfStrip kind="bend" />
        <PerfStrip kind="mod" />
        <PerfStrip kind="vol" />
      </ModulePanel>
      <OutputSection />
    </div>
  );
}
