// The native side's learn messages as the page accepts them: a learn state (tag 219) with a
// boolean "active", a null or numeric "selectedParamIdx" and numeric "assignments" (only
// integer keys with values 0..127 kept), and an action result (tag 220) of the three file
// operations. Anything else is ignored.

export interface LearnState {
  active: boolean;
  selectedParamIdx: number | null;
  assignments: Record<number, number>;
}

export type LearnResultOp = 'save' | 'load' | 'setDefault';
export type LearnResultStatus = 'ok' | 'error' | 'cancel';

export interface LearnActionResult {
  op: LearnResultOp;
  status: LearnResultStatus;
  message?: string;
  filePath?: string;
}

function IsObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function ParseLearnState(doc: unknown): LearnState | null {
  if (!IsObject(doc)) return null;
  const { active, selectedParamIdx, assignments } = doc;
  if (typeof active !== 'boolean') return null;
  if (selectedParamIdx !== null && (typeof selectedParamIdx !== 'number' || !Number.isFinite(selectedParamIdx))) return null;
  if (!IsObject(assignments)) return null;
  const kept: Record<number, number> = {};
  for (const [key, cc] of Object.entries(assignments)) {
    if (typeof cc !== 'number') return null;
    if (!/^-?\d+$/.test(key) || !Number.isInteger(cc) || cc < 0 || cc > 127) continue;
    kept[Number(key)] = cc;
  }
  return { active, selectedParamIdx, assignments: kept };
}

export function ParseLearnActionResult(doc: unknown): LearnActionResult | null {
  if (!IsObject(doc)) return null;
  const { op, status, message, filePath } = doc;
  if (op !== 'save' && op !== 'load' && op !== 'setDefault') return null;
  if (status !== 'ok' && status !== 'error' && status !== 'cancel') return null;
  if (message !== undefined && typeof message !== 'string') return null;
  if (filePath !== undefined && typeof filePath !== 'string') return null;
  return { op, status, ...(message !== undefined ? { message } : {}), ...(filePath !== undefined ? { filePath } : {}) };
}
