import { describe, expect, it } from 'vitest';
import snapshot from './fixtures/library-snapshot.json';
import { BuildGridLayout, ColumnNeighbour, LineNeighbour } from './grid-layout';
import { BuildRows, ParseLibrarySnapshot, type PresetLibrary } from './library-model';

const rows = BuildRows(ParseLibrarySnapshot(JSON.stringify(snapshot)) as PresetLibrary);

describe('list layout', () => {
  // Three columns: Factory 6 rows (lines 1-2), Nova 2 (line 4), User 9 (lines 6-8).
  const layout = BuildGridLayout(rows, 3, false);

  it('starts each source on a line of its own under its title', () => {
    expect(layout.lines.map((l) => (l.kind === 'title' ? `${l.title} ${l.count}` : `${l.first}+${l.count}`))).toEqual([
      'Factory 6', '0+3', '3+3', 'Nova 2', '6+2', 'User 9', '8+3', '11+3', '14+3',
    ]);
    expect(BuildGridLayout(rows, 3, true).lines.filter((l) => l.kind === 'title')).toEqual([{ kind: 'title', title: 'Recent', count: 17 }]);
  });

  it.each<[string, number, 1 | -1, number]>([
    ['Right moves to the next column on the same line', 0, 1, 1],
    ['Left moves to the previous column', 4, -1, 3],
    ['the nearest line of the next column, earlier on a tie', 7, 1, 5],
    ['Right at the last column goes to the last row', 2, 1, 16],
    ['Left at the first column goes to the first row', 8, -1, 0],
    ['without a selection Right starts at the first row', -1, 1, 0],
    ['without a selection Left starts at the last row', -1, -1, 16],
  ])('%s', (_, from, direction, to) => {
    expect(ColumnNeighbour(layout, from, direction)).toBe(to);
  });

  it.each<[string, number, 1 | -1, number]>([
    ['Down moves to the row below in the same column', 0, 1, 3],
    ['Down reaches the next group across its title', 7, 1, 9],
    ['Down onto a shorter line takes its last row', 5, 1, 7],
    ['Down on the last line stays', 16, 1, -1],
    ['Up moves to the row above', 9, -1, 7],
    ['Up from a group\'s first line reaches the last line of the one before', 6, -1, 3],
    ['Up on the first line stays', 1, -1, -1],
    ['without a selection there is nothing to move from', -1, 1, -1],
  ])('%s', (_, from, direction, to) => {
    expect(LineNeighbour(layout, from, direction)).toBe(to);
  });
});
