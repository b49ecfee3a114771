// The oscilloscope frame the host sends every page frame (tag ScopeFrame): a 36-byte
// little-endian header and the minima and maxima of each point as float32.

export const kScopeMagic = 0x31504353; // "SCP1"
export const kScopeHeaderBytes = 36;

export const kScopeStatusNames = [
  'none',
  'locked',
  'edge',
  'free',
  'envRoll',
  'envFilling',
  'envComplete',
  'envExpired',
] as const;
export type ScopeStatus = (typeof kScopeStatusNames)[number];

export interface ScopeFrame {
  mode: 'wave' | 'env';
  source: 'pre' | 'post';
  status: ScopeStatus;
  columns: number;
  cycles: number;
  freqHz: number;
  windowSeconds: number;
  peak: number;
  progress: number;
  releaseAt: number;
  sampleRate: number;
  min: Float32Array;
  max: Float32Array;
}

/** The frame in `bytes`, or null when it is too short, has the wrong magic or no points. */
export function DecodeScopeFrame(bytes: Uint8Array): ScopeFrame | null {
  if (bytes.byteLength < kScopeHeaderBytes) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(0, true) !== kScopeMagic) return null;
  const columns = view.getUint16(8, true);
  if (columns === 0 || bytes.byteLength < kScopeHeaderBytes + 8 * columns) return null;
  const min = new Float32Array(columns);
  const max = new Float32Array(columns);
  const maxAt = kScopeHeaderBytes + 4 * columns;
  for (let k = 0; k < columns; k++) {
    min[k] = view.getFloat32(kScopeHeaderBytes + 4 * k, true);
    max[k] = view.getFloat32(maxAt + 4 * k, true);
  }
  return {
    mode: view.getUint8(4) === 1 ? 'env' : 'wave',
    source: view.getUint8(5) === 1 ? 'post' : 'pre',
    status: kScopeStatusNames[view.getUint8(6)] ?? 'none',
    columns,
    cycles: view.getUint16(10, true),
    freqHz: view.getFloat32(12, true),
    windowSeconds: view.getFloat32(16, true),
    peak: view.getFloat32(20, true),
    progress: view.getFloat32(24, true),
    releaseAt: view.getFloat32(28, true),
    sampleRate: view.getFloat32(32, true),
    min,
    max,
  };
}
