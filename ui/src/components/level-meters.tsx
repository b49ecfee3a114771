// The output meters: a level in dB from the native side drawn as clamp(level, -30, 0) over the
// bar (the theme colour to 60 %, shading to yellow at 80 % and red at the top), each bar showing
// the peak the meter store holds (a red line from -1 dB up, white below, none at -30 dB). A
// missing level counts as -60.
import { UiControlTag } from '../bridge';
import { useMeterStore } from '../stores/meter-store';
import { CountRender } from './render-count';

export const kMeterFloorDb = -30;
export const kMissingLevelDb = -60;
export const kMeterScaleDb = [0, -6, -12, -18, -24] as const;

/** Position 0..1 from the bottom of a level in dB. */
export function MeterFraction(db: number): number {
  const v = Number.isFinite(db) ? db : kMissingLevelDb;
  return (Math.min(0, Math.max(kMeterFloorDb, v)) - kMeterFloorDb) / -kMeterFloorDb;
}

function MeterBar({ tag, name }: { tag: number; name: string }) {
  CountRender(`meter:${tag}`);
  const level = useMeterStore((s) => s.levels[tag]);
  const held = useMeterStore((s) => s.peaks[tag]?.db ?? kMissingLevelDb);
  const db = typeof level === 'number' && Number.isFinite(level) ? level : kMissingLevelDb;
  const f = MeterFraction(db);
  return (
    <div className="hlv-meter" role="meter" aria-label={name} aria-valuemin={-30} aria-valuemax={0} aria-valuenow={Math.max(-30, Math.min(0, Math.round(db)))} data-testid={`meter-${tag}`}>
      <div className="hlv-meter-bar" style={{ top: 0 }} />
      <div style={{ position: 'absolute', left: 0, right: 0, top: 0, height: `${(1 - f) * 100}%`, background: '#05080a' }} />
      {held > kMeterFloorDb && (
        <div
          className="hlv-meter-peak"
          data-testid={`meter-peak-${tag}`}
          style={{ top: `${(1 - MeterFraction(held)) * 100}%`, background: held >= -1 ? '#ff5252' : '#ffffff' }}
        />
      )}
    </div>
  );
}

/** Both output meters side by side with tick marks at -6, -12, -18 and -24 dB. */
export function LevelMeters() {
  return (
    <div className="hlv-meters">
      <MeterBar tag={UiControlTag.OutMeterL} name="Output Level Left" />
      <MeterBar tag={UiControlTag.OutMeterR} name="Output Level Right" />
      <div aria-hidden="true" style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}>
        {kMeterScaleDb.slice(1).map((db) => (
          <div key={db} style={{ position: 'absolute', left: -2, right: -2, top: `${(1 - MeterFraction(db)) * 100}%`, height: 1, background: 'rgba(233,238,241,0.45)' }} />
        ))}
      </div>
    </div>
  );
}
