// What one recompute of the browser costs on a large library: 531 factory and 5,000 user
// patches in 300 folders. Run with `npm run bench`; measured, not asserted.
import { bench, describe } from 'vitest';
import {
  BuildRows,
  FilterCountsOf,
  kDefaultFilter,
  kTagVocabulary,
  NavScopeOf,
  ParseLibrarySnapshot,
  PatchMenuTreeOf,
  SameNameHints,
  SourcesOf,
  ToneList,
  VisibleRows,
  type PresetEntry,
  type PresetFilter,
} from './library-model';

const kFactoryFolders = ['Bass', 'Leads', 'Pads', 'Keyboard', 'Bells', 'FX', 'Sequence', 'Brass & Poly', '- Artist One/Pads', '- Artist Two/Leads'];
const kWords = ['Warm', 'Glass', 'Deep', 'Bright', 'Dark', 'Soft', 'Hard', 'Wide', 'Thin', 'Fat', 'Sync', 'Choir'];

function Library(): string {
  const patches: PresetEntry[] = [];
  for (let i = 0; i < 531; i++) {
    const folder = kFactoryFolders[i % kFactoryFolders.length];
    const name = `${['BS', 'LD', 'PAD', 'EP', 'BL', 'FX'][i % 6]} ${kWords[i % kWords.length]} ${i}`;
    patches.push({ name, path: `${folder}/${name}.hvp`, isFactory: true, isWhole: i % 3 !== 0, keyMode: i % 4, assignMode: i % 5 });
  }
  for (let i = 0; i < 5000; i++) {
    const folder = `User ${i % 30}/Set ${i % 300}`;
    const name = `${kWords[i % kWords.length]} ${kWords[(i * 7) % kWords.length]} ${i}`;
    const tags = i % 4 === 0 ? [kTagVocabulary[i % 9], 'mine'] : undefined;
    patches.push({ name, path: `${folder}/${name}.hvp`, isWhole: i % 2 === 0, keyMode: i % 4, assignMode: i % 5, ...(tags ? { tags } : {}) });
  }
  patches.push({ name: 'Init', path: 'builtin:init', isBuiltin: true });
  return JSON.stringify({ presetRoot: '/home/user/Documents/Halvora', patches, factoryPresetsMissing: false });
}

const text = Library();
const library = ParseLibrarySnapshot(text)!;
const rows = BuildRows(library);
const sources = SourcesOf(rows);
const ctx = { favorites: new Set(rows.slice(0, 200).map((r) => r.path)), recent: rows.slice(0, 30).map((r) => r.path) };

function Recompute(filter: PresetFilter) {
  const visible = VisibleRows(rows, filter, ctx);
  FilterCountsOf(rows, filter, ctx, sources);
  return NavScopeOf(filter, visible, sources);
}

describe('preset library, 5,531 entries', () => {
  bench('snapshot parse and rows (with sources, hints, menu tree, tone list)', () => {
    const lib = ParseLibrarySnapshot(text)!;
    const r = BuildRows(lib);
    SourcesOf(r);
    SameNameHints(r);
    ToneList(PatchMenuTreeOf(lib.patches));
  });
  bench('one filter change with all counts', () => {
    Recompute({ ...kDefaultFilter, tags: ['Lead'], keyModes: ['whole'] });
  });
  bench('one query keystroke', () => {
    Recompute({ ...kDefaultFilter, query: 'warm gla' });
  });
});
