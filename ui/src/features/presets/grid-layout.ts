// Where each visible row sits in the browser's list: rows flow through `columns` cells a line,
// and each group (a source, or the recent list) starts on a line of its own under its title.
// The list draws only the lines in view and moves by column from this model, not the DOM.
import type { PresetRow } from './library-model';

export type GridLine = { kind: 'title'; title: string; count: number } | { kind: 'cells'; first: number; count: number };

export interface GridLayout {
  columns: number;
  lines: GridLine[];
  /** Per visible row: its line and column. */
  cells: { line: number; column: number }[];
}

export function BuildGridLayout(rows: readonly PresetRow[], columns: number, recentView: boolean): GridLayout {
  const cols = Math.max(1, Math.floor(columns));
  const lines: GridLine[] = [];
  const cells: { line: number; column: number }[] = [];
  let i = 0;
  while (i < rows.length) {
    let end = i + 1;
    if (recentView) end = rows.length;
    else while (end < rows.length && rows[end].source.key === rows[i].source.key) end++;
    lines.push({ kind: 'title', title: recentView ? 'Recent' : rows[i].source.label, count: end - i });
    for (let first = i; first < end; first += cols) {
      const count = Math.min(cols, end - first);
      for (let c = 0; c < count; c++) cells.push({ line: lines.length, column: c });
      lines.push({ kind: 'cells', first, count });
    }
    i = end;
  }
  return { columns: cols, lines, cells };
}

/**
 * The row that Right (+1) or Left (-1) moves to: the nearest row in the next or previous
 * column, by line distance (the earlier line on a tie); at the edge, the last or first row.
 */
export function ColumnNeighbour(layout: GridLayout, index: number, direction: 1 | -1): number {
  const count = layout.cells.length;
  if (count === 0) return -1;
  const here = layout.cells[index];
  if (!here) return direction > 0 ? 0 : count - 1;
  const column = here.column + direction;
  let best = -1;
  let bestDistance = Infinity;
  layout.cells.forEach((cell, i) => {
    if (cell.column !== column) return;
    const d = Math.abs(cell.line - here.line);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  if (best >= 0) return best;
  return direction > 0 ? count - 1 : 0;
}

/**
 * The row that Down (+1) or Up (-1) moves to: the one below or above in the same column, on the
 * next line of cells (across a group's title); the line's last row when that line is shorter.
 * -1 at the last or first line: the selection stays.
 */
export function LineNeighbour(layout: GridLayout, index: number, direction: 1 | -1): number {
  const here = layout.cells[index];
  if (!here) return -1;
  let best = -1;
  let bestLine = direction > 0 ? Infinity : -Infinity;
  layout.cells.forEach((cell, i) => {
    const beyond = direction > 0 ? cell.line > here.line && cell.line <= bestLine : cell.line < here.line && cell.line >= bestLine;
    if (!beyond) return;
    // A nearer line wins; on that line, the same column, else the last one before it.
    if (cell.line !== bestLine) {
      bestLine = cell.line;
      best = -1;
    }
    if (cell.column <= here.column && (best < 0 || cell.column > layout.cells[best].column)) best = i;
  });
  return best;
}
