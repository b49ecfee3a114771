import { describe, expect, it } from 'vitest';
import snapshot from './fixtures/library-snapshot.json';
import {
  BuildRows,
  CountMatches,
  FilterCountsOf,
  kDefaultFilter,
  kEmptyLibrary,
  kKeyModeGroups,
  kTagVocabulary,
  LibraryRelativePath,
  NavScopeOf,
  ParseLibrarySnapshot,
  PatchMenuTreeOf,
  PatchNeighbours,
  RemapFavorites,
  SameNameHints,
  SanitizeFilter,
  SourcesOf,
  SourceTree,
  StepToneCursor,
  TagLabel,
  ToggledFileTags,
  ToggleFilterKeyMode,
  ToggleFilterTag,
  ToneList,
  ViewLabel,
  VisibleRows,
  type FilterContext,
  type PresetFilter,
  type PresetLibrary,
  type PresetSource,
} from './library-model';

const library = ParseLibrarySnapshot(JSON.stringify(snapshot)) as PresetLibrary;
const rows = BuildRows(library);
const sources = SourcesOf(rows);
const row = (path: string) => rows.find((r) => r.path === path)!;
const noCtx: FilterContext = { favorites: new Set(), recent: [] };
const F = (part: Partial<PresetFilter>): PresetFilter => ({ ...kDefaultFilter, ...part });
const Names = (list: { path: string }[]) => list.map((r) => r.path);

describe('snapshot parsing', () => {
  it('skips entries without a text path and name and keeps one built-in Init, last', () => {
    expect(library.patches).toHaveLength(17);
    expect(library.patches[library.patches.length - 1]).toEqual({ name: 'Init', path: 'builtin:init', isBuiltin: true });
    expect(library.patches.filter((e) => e.path === 'builtin:init')).toHaveLength(1);
    expect(library.presetRoot).toBe('/home/user/Documents/Halvora');
  });

  it.each([
    ['not JSON', '{"patches": ['],
    ['not an object', '[1, 2]'],
    ['null', 'null'],
  ])('gives null for a text that is %s', (_, text) => {
    expect(ParseLibrarySnapshot(text)).toBeNull();
  });

  it('drops key modes out of range and tag lists that are not arrays', () => {
    const lib = ParseLibrarySnapshot('{"patches":[{"name":"A","path":"A.hvp","keyMode":7,"assignMode":-1,"tags":"Bass"}]}')!;
    expect(lib.patches[0]).toEqual({ name: 'A', path: 'A.hvp' });
    expect(BuildRows(lib)[0].group).toBeNull();
    expect(ParseLibrarySnapshot('{}')!.patches).toEqual(kEmptyLibrary.patches);
  });

  it.each([
    ['absent', '{}', null],
    ['all zero', '{"leftOut":{"folderLimit":0,"unreadableFolders":0,"unusableNames":0}}', null],
    ['not an object', '{"leftOut":[904]}', null],
    [
      'counted',
      '{"leftOut":{"folderLimit":904,"unreadableFolders":2,"unusableNames":3}}',
      { folderLimit: 904, unreadableFolders: 2, unusableNames: 3 },
    ],
    [
      'partly bad',
      '{"leftOut":{"folderLimit":-1,"unreadableFolders":1.5,"unusableNames":"3","extra":1}}',
      null,
    ],
    ['one reason', '{"leftOut":{"unusableNames":2}}', { folderLimit: 0, unreadableFolders: 0, unusableNames: 2 }],
  ])('reads what the scan left out when it is %s', (_, text, expected) => {
    expect(ParseLibrarySnapshot(text)!.leftOut).toEqual(expected);
  });
});

describe('rows', () => {
  it.each([
    // path, tags, origin, source key, folder
    ['Bass/BS Deep.hvp', ['Bass'], 'folder', 'factory', 'Bass'],
    ['Leads/BS Deep.hvp', ['Lead'], 'folder', 'user', 'Leads'],
    ['Keys/EP Tines.hvp', ['Keyboard'], 'prefix', 'factory', 'Keys'],
    ['- Nova/Pads/Glass Choir.hvp', ['Pad & Strings'], 'folder', 'artist:- Nova', 'Pads'],
    ['- Nova/Sequence/ARP Runner.hvp', [], 'meta', 'artist:- Nova', 'Sequence'],
    ['Mine/SYN Brass.hvp', ['Bass', 'Lead'], 'meta', 'user', 'Mine'],
    ['Mine/Dual Pad.hvp', [], 'meta', 'user', 'Mine'],
    ['Mine/Odd.hvp', [], 'none', 'user', 'Mine'],
    ['Lo\\Hi.hvp', [], 'none', 'user', ''],
    ['builtin:init', [], 'none', 'factory', ''],
  ])('%s has tags %j from %s, source %s, folder "%s"', (path, tags, origin, source, folder) => {
    const r = row(path);
    expect(r.tags).toEqual(tags);
    expect(r.tagOrigin).toBe(origin);
    expect(r.source.key).toBe(source);
    expect(r.folder).toBe(folder);
  });

  it('keeps the file tags outside the vocabulary beside the canonical list', () => {
    expect(row('Mine/SYN Brass.hvp').otherTags).toEqual(['mine']);
    expect(row('Mine/Dual Pad.hvp').otherTags).toEqual(['mine']);
    expect(row('Bass/BS Deep.hvp').otherTags).toEqual([]);
  });

  it('shows a known prefix apart, and no prefix for unknown letters or the built-in patch', () => {
    expect([row('Bass/BS Deep.hvp').prefix, row('Bass/BS Deep.hvp').rest]).toEqual(['BS', 'Deep']);
    expect(row('- Nova/Sequence/ARP Runner.hvp').prefix).toBe('ARP');
    expect([row('Bass/Fat Bottom.hvp').prefix, row('Bass/Fat Bottom.hvp').rest]).toEqual([null, 'Fat Bottom']);
    expect(row('builtin:init').prefix).toBeNull();
  });

  it('labels the artist source by its folder and knows key modes and taggability', () => {
    expect(sources.map((s) => [s.key, s.label])).toEqual([
      ['factory', 'Factory'],
      ['artist:- Nova', 'Nova'],
      ['user', 'User'],
    ]);
    const choir = row('- Nova/Pads/Glass Choir.hvp');
    expect([choir.group, choir.keyModeText, choir.assignText]).toEqual(['split', 'Split-2', 'Poly-2']);
    expect(row('Pads/Pad.hvp').group).toBe('dual');
    expect(row('builtin:init').taggable).toBe(false);
    expect(row('Pads/Pad.hvp').taggable).toBe(true);
  });

  it('sorts by source rank, built-in last in its source, then name ignoring case and accents, then path', () => {
    expect(Names(rows)).toEqual([
      'Bass/BS Deep.hvp',
      'Keys/EP Tines.hvp',
      'Bass/Fat Bottom.hvp',
      'Leads/LD Sync.hvp',
      'Pads/Pad.hvp',
      'builtin:init',
      '- Nova/Sequence/ARP Runner.hvp',
      '- Nova/Pads/Glass Choir.hvp',
      'Leads/BS Deep.hvp',
      'Drafts/Cafe.hvp',
      'Drafts/Café.hvp',
      'Mine/Dual Pad.hvp',
      'Lo\\Hi.hvp',
      'Mine/Odd.hvp',
      'User/Pads/Pad.hvp',
      'Mine/SYN Brass.hvp',
      'Drafts/Zed.hvp',
    ]);
  });
});

describe('shown names', () => {
  it('shows the short SE & Perc tag whole and every other tag as it is stored', () => {
    expect(kTagVocabulary.map(TagLabel)).toEqual([
      'Bass', 'Brass & Poly', 'Keyboard', 'Lead', 'Mallet & Bell', 'Pad & Strings', 'SE & Percussions', 'Seq & Arp', 'Woodwinds',
    ]);
    expect(TagLabel('mine')).toBe('mine');
  });

  it('gives a patch path below the library folder, other paths whole', () => {
    const cases: [string, string, string][] = [
      ['/home/u/Documents/Halvora/Factory/Bass/Deep.hvp', '/home/u/Documents/Halvora', 'Factory/Bass/Deep.hvp'],
      ['/home/u/Documents/Halvora/Mine.hvp', '/home/u/Documents/Halvora/', 'Mine.hvp'],
      ['C:\\Users\\u\\Documents\\Halvora\\Lead\\A.hvp', 'C:\\Users\\u\\Documents\\Halvora', 'Lead/A.hvp'],
      // A neighbour folder that starts with the same letters is not below the root.
      ['/home/u/Documents/Halvora2/A.hvp', '/home/u/Documents/Halvora', '/home/u/Documents/Halvora2/A.hvp'],
      ['/tmp/x.hvp', '', '/tmp/x.hvp'],
    ];
    for (const [path, root, shown] of cases) expect(LibraryRelativePath(path, root), path).toBe(shown);
  });
});

describe('matching and counts', () => {
  it.each<[string, Partial<PresetFilter>, string[]]>([
    ['query pieces anywhere in the search text', { query: '  pad   DUAL ' }, ['Pads/Pad.hvp', 'Mine/Dual Pad.hvp']],
    ['query on the artist and folder', { query: 'nova seq' }, ['- Nova/Sequence/ARP Runner.hvp']],
    ['untagged: no tags, not built-in (other tags do not count)', { untagged: true }, [
      '- Nova/Sequence/ARP Runner.hvp', 'Drafts/Cafe.hvp', 'Drafts/Café.hvp', 'Mine/Dual Pad.hvp', 'Lo\\Hi.hvp', 'Mine/Odd.hvp', 'Drafts/Zed.hvp',
    ]],
    ['any of the tags', { tags: ['Bass', 'Keyboard'] }, ['Bass/BS Deep.hvp', 'Keys/EP Tines.hvp', 'Bass/Fat Bottom.hvp', 'Mine/SYN Brass.hvp']],
    ['a custom tag is not a filter', { query: 'mine' }, ['Mine/Dual Pad.hvp', 'Mine/Odd.hvp', 'Mine/SYN Brass.hvp']],
    ['key modes; rows without a group fail', { keyModes: ['dual', 'split'] }, ['Pads/Pad.hvp', '- Nova/Pads/Glass Choir.hvp', 'Mine/SYN Brass.hvp']],
    ['a source folder and its subfolders', { source: { kind: 'source', key: 'user', folder: 'User' } }, ['User/Pads/Pad.hvp']],
    ['a folder name is not a prefix match', { source: { kind: 'source', key: 'factory', folder: 'Pad' } }, []],
    ['a whole source', { source: { kind: 'source', key: 'artist:- Nova', folder: null } }, ['- Nova/Sequence/ARP Runner.hvp', '- Nova/Pads/Glass Choir.hvp']],
  ])('%s', (_, part, expected) => {
    expect(Names(VisibleRows(rows, F(part), noCtx))).toEqual(expected);
  });

  it('orders the recent view by the recent list and keeps the sticky row visible', () => {
    const ctx = { favorites: new Set<string>(), recent: ['Drafts/Zed.hvp', 'Bass/BS Deep.hvp'] };
    expect(Names(VisibleRows(rows, F({ source: { kind: 'recent' } }), ctx))).toEqual(['Drafts/Zed.hvp', 'Bass/BS Deep.hvp']);
    expect(Names(VisibleRows(rows, F({ tags: ['Woodwinds'] }), noCtx, 'Mine/Odd.hvp'))).toEqual(['Mine/Odd.hvp']);
  });

  it('counts each button with its own part of the filter replaced', () => {
    const ctx = { favorites: new Set(['Pads/Pad.hvp', 'Mine/Odd.hvp']), recent: ['Drafts/Zed.hvp'] };
    const counts = FilterCountsOf(rows, F({ tags: ['Bass'], keyModes: ['whole'] }), ctx, sources);
    expect(counts.tags.Bass).toBe(2); // the two factory Bass rows; SYN Brass is split
    expect(counts.tags.Lead).toBe(2);
    expect(counts.tags.Woodwinds).toBe(0);
    expect(counts.untagged).toBe(6); // Odd has no key mode
    expect(counts.keyModes).toEqual({ whole: 2, dual: 0, split: 1 });
    expect(counts.sources).toEqual({ all: 2, favorites: 0, recent: 0, factory: 2, 'artist:- Nova': 0, user: 0 });
    expect(CountMatches(rows, kDefaultFilter, ctx)).toBe(17);
  });

  it.each<[string, Partial<PresetFilter>]>([
    ['no filter', {}],
    ['a query and a folder', { query: 'pad', source: { kind: 'source', key: 'user', folder: 'User' } }],
    ['untagged and key modes', { untagged: true, keyModes: ['whole', 'split'] }],
    ['favourites and two tags', { source: { kind: 'favorites' }, tags: ['Bass', 'Pad & Strings'] }],
  ])('counts as the filter with each part replaced would match: %s', (_, part) => {
    const ctx = { favorites: new Set(['Pads/Pad.hvp', 'Bass/BS Deep.hvp', 'builtin:init']), recent: ['Drafts/Zed.hvp', 'Pads/Pad.hvp'] };
    const f = F(part);
    const n = (g: PresetFilter) => CountMatches(rows, g, ctx);
    const counts = FilterCountsOf(rows, f, ctx, sources);
    for (const t of kTagVocabulary) expect(counts.tags[t], t).toBe(n({ ...f, tags: [t], untagged: false }));
    expect(counts.untagged).toBe(n({ ...f, tags: [], untagged: true }));
    for (const g of kKeyModeGroups) expect(counts.keyModes[g], g).toBe(n({ ...f, keyModes: [g] }));
    expect(counts.sources).toEqual({
      all: n({ ...f, source: { kind: 'all' } }),
      favorites: n({ ...f, source: { kind: 'favorites' } }),
      recent: n({ ...f, source: { kind: 'recent' } }),
      ...Object.fromEntries(sources.map((s) => [s.key, n({ ...f, source: { kind: 'source', key: s.key, folder: null } })])),
    });
  });

  it('keeps toggled tags and key modes in their fixed order', () => {
    const f = ToggleFilterTag(ToggleFilterTag(F({ untagged: true }), 'Lead'), 'Bass');
    expect([f.tags, f.untagged]).toEqual([['Bass', 'Lead'], false]);
    expect(ToggleFilterTag(f, 'Bass').tags).toEqual(['Lead']);
    expect(ToggleFilterKeyMode(ToggleFilterKeyMode(kDefaultFilter, 'split'), 'whole').keyModes).toEqual(['whole', 'split']);
  });
});

describe('view labels and scope', () => {
  it.each<[Partial<PresetFilter>, string]>([
    [{}, ''],
    [{ source: { kind: 'favorites' }, tags: ['Bass', 'Lead'] }, '★ · Bass / Lead'],
    [{ source: { kind: 'recent' }, untagged: true }, 'Recent · Untagged'],
    [{ source: { kind: 'source', key: 'artist:- Nova', folder: null }, keyModes: ['whole', 'dual'] }, 'Nova · Whole / Dual'],
    [{ source: { kind: 'source', key: 'user', folder: 'User/- Old' }, query: '  warm pad ' }, 'Old · “warm pad”'],
  ])('%j is "%s"', (part, label) => {
    expect(ViewLabel(F(part), sources)).toBe(label);
  });

  it("is made of the caller's words for the recent list, untagged patches and source names", () => {
    const words = { recent: '最近', untagged: 'タグなし', sourceLabel: (s: PresetSource) => `<${s.key}>` };
    expect(ViewLabel(F({ source: { kind: 'recent' }, untagged: true }), sources, words)).toBe('最近 · タグなし');
    expect(ViewLabel(F({ source: { kind: 'source', key: 'user', folder: null }, tags: ['Bass'] }), sources, words)).toBe('<user> · Bass');
    expect(ViewLabel(F({ source: { kind: 'source', key: 'user', folder: 'User/- Old' } }), sources, words)).toBe('Old');
  });

  it('has no scope without an active filter, else the label and the visible paths', () => {
    expect(NavScopeOf(F({ query: '   ' }), rows, sources)).toBeNull();
    const f = F({ tags: ['Lead'] });
    expect(NavScopeOf(f, VisibleRows(rows, f, noCtx), sources)).toEqual({
      label: 'Lead',
      paths: ['Leads/LD Sync.hvp', 'Leads/BS Deep.hvp', 'Mine/SYN Brass.hvp'],
    });
  });
});

describe('source tree and same-name hints', () => {
  it('lists every folder and its leading parts under each source', () => {
    const tree = SourceTree(rows).map((n) => [n.source.label, n.folders.map((f) => `${'.'.repeat(f.depth)}${f.label}`)]);
    expect(tree).toEqual([
      ['Factory', ['Bass', 'Keys', 'Leads', 'Pads']],
      ['Nova', ['Pads', 'Sequence']],
      ['User', ['Drafts', 'Leads', 'Mine', 'User', '.Pads']],
    ]);
  });

  it('tells rows with one name apart by the shortest distinct tail', () => {
    const hints = SameNameHints(rows);
    expect(Object.fromEntries(hints)).toEqual({
      'Pads/Pad.hvp': 'Factory/Pads',
      'User/Pads/Pad.hvp': 'User/Pads',
      'Bass/BS Deep.hvp': 'Bass',
      'Leads/BS Deep.hvp': 'Leads',
    });
  });
});

describe('favourites after a snapshot', () => {
  const Lib = (paths: string[], accessError = false): PresetLibrary => ({
    ...kEmptyLibrary,
    accessError,
    patches: paths.map((path) => ({ name: path, path })),
  });

  it.each<[string, string[], string[] | null, string[], boolean, string[]]>([
    ['a seen move is followed', ['A/Warm.hvp'], ['A/Warm.hvp'], ['B/Warm.hvp'], false, ['B/Warm.hvp']],
    ['a deleted file is not redirected to an older namesake', ['A/Warm.hvp'], ['A/Warm.hvp', 'C/Warm.hvp'], ['C/Warm.hvp'], false, ['A/Warm.hvp']],
    ['two new namesakes: no guess', ['A/Warm.hvp'], ['A/Warm.hvp'], ['B/Warm.hvp', 'C/Warm.hvp'], false, ['A/Warm.hvp']],
    ['an access error remaps nothing', ['A/Warm.hvp'], ['A/Warm.hvp'], ['B/Warm.hvp'], true, ['A/Warm.hvp']],
    ['the first snapshot remaps nothing', ['A/Warm.hvp'], null, ['B/Warm.hvp'], false, ['A/Warm.hvp']],
    ['a move onto another favourite leaves one', ['A/Warm.hvp', 'B/Warm.hvp'], ['A/Warm.hvp'], ['B/Warm.hvp'], false, ['B/Warm.hvp']],
  ])('%s', (_, favorites, previous, now, accessError, expected) => {
    const result = RemapFavorites(favorites, previous && new Set(previous), Lib(now, accessError));
    expect(result.favorites).toEqual(expected);
    expect(result.changed).toBe(expected.join() !== favorites.join());
  });
});

describe('patch bar neighbours and tone list', () => {
  const entries = library.patches;
  it.each<[string, string | null, string[] | null, [string | null, string | null]]>([
    ['cyclic in the folder', 'Bass/BS Deep.hvp', null, ['Bass/Fat Bottom.hvp', 'Bass/Fat Bottom.hvp']],
    ['a one-entry folder disables both', 'Keys/EP Tines.hvp', null, [null, null]],
    ['the top folder holds the built-in last', 'Lo\\Hi.hvp', null, ['builtin:init', 'builtin:init']],
    ['in scope order, unknown paths and repeats dropped', 'Drafts/Zed.hvp',
      ['Drafts/Zed.hvp', 'gone.hvp', 'Pads/Pad.hvp', 'Drafts/Zed.hvp', 'Mine/Odd.hvp'], ['Mine/Odd.hvp', 'Pads/Pad.hvp']],
    ['a one-entry scope disables both', 'Pads/Pad.hvp', ['Pads/Pad.hvp'], [null, null]],
    ['outside the scope: the folder', 'Drafts/Cafe.hvp', ['Pads/Pad.hvp', 'Mine/Odd.hvp'], ['Drafts/Zed.hvp', 'Drafts/Café.hvp']],
    ['no current patch', null, null, [null, null]],
  ])('%s', (_, current, scope, [previous, next]) => {
    expect(PatchNeighbours(entries, current, scope)).toEqual({ previous, next });
  });

  it('steps through folders first, artist folders after, then top-level patches; Lower only when not whole', () => {
    const list = ToneList(PatchMenuTreeOf(entries)).map((t) => `${t.name}:${t.source[0]}`);
    expect(list).toEqual([
      'BS Deep:u', 'Fat Bottom:u',
      'Cafe:u', 'Café:u', 'Zed:u',
      'EP Tines:u',
      'BS Deep:u', 'LD Sync:u',
      'Dual Pad:u', 'Odd:u', 'Odd:l', 'SYN Brass:u', 'SYN Brass:l',
      'Pad:u', 'Pad:l',
      'Pad:u',
      'Glass Choir:u', 'Glass Choir:l', 'ARP Runner:u',
      'Lo\\Hi:u', 'Init:u', 'Init:l',
    ]);
  });
});

describe('tone arrows', () => {
  it.each<[number, number, 1 | -1, number]>([
    [-1, 5, 1, 0],
    [-1, 5, -1, 4],
    [4, 5, 1, 0],
    [0, 5, -1, 4],
    [2, 5, 1, 3],
    [9, 5, 1, 0],
    [-1, 0, 1, -1],
  ])('from %i of %i by %i goes to %i', (cursor, n, direction, expected) => {
    expect(StepToneCursor(cursor, n, direction)).toBe(expected);
  });
});

describe('browser state and tag writes', () => {
  it.each<[string, unknown, PresetFilter]>([
    ['garbage', 'x', kDefaultFilter],
    ['a full filter', { source: { kind: 'source', key: 'user', folder: 'Mine' }, query: 'a', tags: ['Lead', 'x', 'Bass'], untagged: true, keyModes: ['split', 'whole', 'x'] },
      { source: { kind: 'source', key: 'user', folder: 'Mine' }, query: 'a', tags: ['Bass', 'Lead'], untagged: false, keyModes: ['whole', 'split'] }],
    ['a source without a key', { source: { kind: 'source', key: '' }, untagged: true }, { ...kDefaultFilter, untagged: true }],
    ['an unknown kind and a folder that is no text', { source: { kind: 'source', key: 'user', folder: 3 }, query: 5 },
      { ...kDefaultFilter, source: { kind: 'source', key: 'user', folder: null } }],
  ])('sanitizes %s', (_, raw, expected) => {
    expect(SanitizeFilter(raw)).toEqual(expected);
  });

  it('cuts the query to 200 characters', () => {
    expect(SanitizeFilter({ query: 'q'.repeat(300) }).query).toHaveLength(200);
  });

  it('writes the canonical tags first and keeps the file\'s own tags; refuses a 33rd', () => {
    expect(ToggledFileTags(row('Bass/Fat Bottom.hvp'), 'Lead')).toEqual(['Bass', 'Lead']);
    expect(ToggledFileTags(row('Mine/SYN Brass.hvp'), 'Bass')).toEqual(['Lead', 'mine']);
    expect(ToggledFileTags(row('Mine/Dual Pad.hvp'), 'Pad & Strings')).toEqual(['Pad & Strings', 'mine']);
    const crowded = BuildRows({ ...kEmptyLibrary, patches: [{ name: 'C', path: 'C.hvp', tags: Array.from({ length: 32 }, (_, i) => `t${i}`) }] })[0];
    expect(ToggledFileTags(crowded, 'Bass')).toBeNull();
  });
});
