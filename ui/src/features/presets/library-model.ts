// The preset library as the browser and the patch bar see it: the snapshot of tag 204 turned
// into rows (source, folder, tags, key-mode group, search text), their order, the filters with
// their counts, view labels, the source tree, same-name hints, the patch bar's neighbours and
// tone list. Pure functions over the snapshot, the favourites and the recent list.

export const kTagVocabulary = [
  'Bass',
  'Brass & Poly',
  'Keyboard',
  'Lead',
  'Mallet & Bell',
  'Pad & Strings',
  'SE & Perc',
  'Seq & Arp',
  'Woodwinds',
] as const;
export type PresetTag = (typeof kTagVocabulary)[number];

/**
 * A tag as the browser shows it. The files keep the vocabulary's short names; "SE & Perc" is
 * shown whole, as the factory folder it stands for is named.
 */
export function TagLabel(tag: string): string {
  return tag === 'SE & Perc' ? 'SE & Percussions' : tag;
}

/** A patch's path below the library folder, with "/" between folders; other paths as they are. */
export function LibraryRelativePath(path: string, presetRoot: string): string {
  if (presetRoot === '') return path;
  const root = presetRoot.replace(/[\\/]+$/, '');
  const rest = path.slice(root.length);
  if (!path.startsWith(root) || !/^[\\/]/.test(rest)) return path;
  return rest.replace(/^[\\/]+/, '').replace(/\\/g, '/');
}

/** A tag file holds at most this many tags (vocabulary and the user's own together). */
export const kMaxFileTags = 32;
export const kBuiltinInitPath = 'builtin:init';
export const kMaxQueryLength = 200;

export interface PresetEntry {
  name: string;
  path: string;
  isBuiltin?: boolean;
  isFactory?: boolean;
  isWhole?: boolean;
  keyMode?: number;
  assignMode?: number;
  tags?: string[];
  isReadOnly?: boolean;
}

/** What the library scan could not list: folders past its folder limit, folders it could not read, and files and folders whose names the browser cannot use. */
export interface LibraryLeftOut {
  folderLimit: number;
  unreadableFolders: number;
  unusableNames: number;
}

export interface PresetLibrary {
  presetRoot: string;
  patches: PresetEntry[];
  accessError: boolean;
  accessErrorDetail: string | null;
  factoryPresetsMissing: boolean;
  factorySyncError: string | null;
  /** Null when the scan left nothing out. */
  leftOut: LibraryLeftOut | null;
}

export const kBuiltinInitEntry: PresetEntry = { name: 'Init', path: kBuiltinInitPath, isBuiltin: true };

export const kEmptyLibrary: PresetLibrary = {
  presetRoot: '',
  patches: [kBuiltinInitEntry],
  accessError: false,
  accessErrorDetail: null,
  factoryPresetsMissing: false,
  factorySyncError: null,
  leftOut: null,
};

export type SourceKind = 'factory' | 'artist' | 'user';
export interface PresetSource {
  kind: SourceKind;
  key: string;
  label: string;
  /** The artist's top folder, left out of the row's folder. */
  rootFolder: string | null;
}
export type TagOrigin = 'none' | 'meta' | 'folder' | 'prefix';
export type KeyModeGroup = 'whole' | 'dual' | 'split';
export const kKeyModeGroups: readonly KeyModeGroup[] = ['whole', 'dual', 'split'];
export const kKeyModeGroupLabels: Record<KeyModeGroup, string> = { whole: 'Whole', split: 'Split', dual: 'Dual' };
export const kKeyModeTexts = ['Whole', 'Split-2', 'Split-1', 'Dual'] as const;
export const kAssignModeTexts = ['Solo', 'Unison-1', 'Unison-2', 'Poly-1', 'Poly-2'] as const;

export interface PresetRow {
  path: string;
  name: string;
  /** The name's category prefix ("BS" of "BS Deep"), null when it has none. */
  prefix: string | null;
  rest: string;
  /** The vocabulary tags, in vocabulary order. */
  tags: PresetTag[];
  /** The file's own tags outside the vocabulary: shown and written back, never filtered on. */
  otherTags: string[];
  tagOrigin: TagOrigin;
  source: PresetSource;
  /** Folder names below the source's root joined with "/"; "" at the top. */
  folder: string;
  folderNames: string[];
  keyMode: number | null;
  group: KeyModeGroup | null;
  keyModeText: string | null;
  assignText: string | null;
  isBuiltin: boolean;
  isWhole: boolean;
  taggable: boolean;
  search: string;
}

export type SourceFilter =
  | { kind: 'all' }
  | { kind: 'favorites' }
  | { kind: 'recent' }
  | { kind: 'source'; key: string; folder: string | null };

export interface PresetFilter {
  source: SourceFilter;
  query: string;
  tags: PresetTag[];
  untagged: boolean;
  keyModes: KeyModeGroup[];
}

export const kDefaultFilter: PresetFilter = { source: { kind: 'all' }, query: '', tags: [], untagged: false, keyModes: [] };

/** Names ignore letter case and accents; made once, as building one is slow. */
export const kNameCollator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: false });
const Compare = (a: string, b: string) => kNameCollator.compare(a, b);
const CodeUnitOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

const IsObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const IntIn = (v: unknown, max: number) => (Number.isInteger(v) && (v as number) >= 0 && (v as number) <= max ? (v as number) : undefined);

/** The vocabulary tags of a list, once each, in vocabulary order. */
export function CanonicalTags(list: readonly unknown[]): PresetTag[] {
  return kTagVocabulary.filter((t) => list.includes(t));
}

/** The texts of a list outside the vocabulary, once each, in their order. */
export function OtherTags(list: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const t of list) {
    if (typeof t === 'string' && t !== '' && !(kTagVocabulary as readonly string[]).includes(t) && !out.includes(t)) out.push(t);
  }
  return out;
}

function EntryOf(v: unknown): PresetEntry | null {
  if (!IsObject(v) || typeof v.path !== 'string' || typeof v.name !== 'string') return null;
  const entry: PresetEntry = { name: v.name, path: v.path };
  if (v.isBuiltin === true) entry.isBuiltin = true;
  if (v.isFactory === true) entry.isFactory = true;
  if (typeof v.isWhole === 'boolean') entry.isWhole = v.isWhole;
  const keyMode = IntIn(v.keyMode, 3);
  if (keyMode !== undefined) entry.keyMode = keyMode;
  const assignMode = IntIn(v.assignMode, 4);
  if (assignMode !== undefined) entry.assignMode = assignMode;
  if (Array.isArray(v.tags)) entry.tags = v.tags.filter((t): t is string => typeof t === 'string');
  if (v.isReadOnly === true) entry.isReadOnly = true;
  return entry;
}

const Count = (v: unknown) => (Number.isSafeInteger(v) && (v as number) > 0 ? (v as number) : 0);

function LeftOutOf(v: unknown): LibraryLeftOut | null {
  if (!IsObject(v)) return null;
  const leftOut = { folderLimit: Count(v.folderLimit), unreadableFolders: Count(v.unreadableFolders), unusableNames: Count(v.unusableNames) };
  return leftOut.folderLimit + leftOut.unreadableFolders + leftOut.unusableNames > 0 ? leftOut : null;
}

/**
 * The library of a snapshot text, or null when the text is not a snapshot object. Entries
 * without a text "path" and "name" are skipped; the built-in Init is always the last entry.
 */
export function ParseLibrarySnapshot(text: string): PresetLibrary | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!IsObject(doc)) return null;
  const patches: PresetEntry[] = [];
  if (Array.isArray(doc.patches)) {
    for (const raw of doc.patches) {
      const entry = EntryOf(raw);
      if (entry && entry.path !== kBuiltinInitPath) patches.push(entry);
    }
  }
  patches.push(kBuiltinInitEntry);
  return {
    presetRoot: typeof doc.presetRoot === 'string' ? doc.presetRoot : '',
    patches,
    accessError: doc.accessError === true,
    accessErrorDetail: typeof doc.accessErrorDetail === 'string' ? doc.accessErrorDetail : null,
    factoryPresetsMissing: doc.factoryPresetsMissing === true,
    factorySyncError: typeof doc.factorySyncError === 'string' && doc.factorySyncError !== '' ? doc.factorySyncError : null,
    leftOut: LeftOutOf(doc.leftOut),
  };
}

const kFolderTags: Record<string, PresetTag> = {
  bass: 'Bass',
  lead: 'Lead',
  leads: 'Lead',
  'pad & strings': 'Pad & Strings',
  pads: 'Pad & Strings',
  'brass & poly': 'Brass & Poly',
  'brass & wind': 'Brass & Poly',
  keyboard: 'Keyboard',
  organ: 'Keyboard',
  plucks: 'Keyboard',
  'mallet & bell': 'Mallet & Bell',
  bells: 'Mallet & Bell',
  sequence: 'Seq & Arp',
  'se & percussions': 'SE & Perc',
  fx: 'SE & Perc',
  'drums & perc': 'SE & Perc',
  sweepers: 'SE & Perc',
  woodwinds: 'Woodwinds',
};

const kPrefixTags: Record<string, PresetTag> = {
  BAS: 'Bass', BS: 'Bass',
  LD: 'Lead', LED: 'Lead',
  PAD: 'Pad & Strings', PD: 'Pad & Strings', VO: 'Pad & Strings',
  BRS: 'Brass & Poly', SYN: 'Brass & Poly',
  KY: 'Keyboard', ELP: 'Keyboard', EP: 'Keyboard', ORG: 'Keyboard', OR: 'Keyboard', PLK: 'Keyboard', GT: 'Keyboard',
  BEL: 'Mallet & Bell', BL: 'Mallet & Bell',
  ARP: 'Seq & Arp', AR: 'Seq & Arp', SEQ: 'Seq & Arp',
  FX: 'SE & Perc', SFX: 'SE & Perc', PRC: 'SE & Perc', DR: 'SE & Perc',
};

/** A folder's name as shown: without a leading "- ". */
export function FolderDisplayName(name: string): string {
  return name.startsWith('- ') ? name.slice(2) : name;
}

export function FolderTag(name: string): PresetTag | null {
  return kFolderTags[FolderDisplayName(name).trim().toLowerCase()] ?? null;
}

/** The name's category prefix with its tag and the rest of the name, or null. */
export function NamePrefix(name: string): { prefix: string; tag: PresetTag; rest: string } | null {
  const m = /^([A-Za-z]{2,3})[ _]/.exec(name);
  const tag = m ? kPrefixTags[m[1].toUpperCase()] : undefined;
  return m && tag ? { prefix: m[1], tag, rest: name.slice(m[0].length) } : null;
}

/** Folder names of a library path, the file name dropped. Linux file names may hold "\", so only "/" separates. */
export function PathFolders(path: string): string[] {
  const parts = path.split('/');
  parts.pop();
  return parts.filter((p) => p !== '');
}

export function FileNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

const kFactorySource: PresetSource = { kind: 'factory', key: 'factory', label: 'Factory', rootFolder: null };
const kUserSource: PresetSource = { kind: 'user', key: 'user', label: 'User', rootFolder: null };
const kSourceRank: Record<SourceKind, number> = { factory: 0, artist: 1, user: 2 };

export function SourceOf(entry: PresetEntry, folders: readonly string[]): PresetSource {
  if (entry.isBuiltin) return kFactorySource;
  if (!entry.isFactory) return kUserSource;
  const top = folders[0];
  if (top !== undefined && top.startsWith('- ')) return { kind: 'artist', key: `artist:${top}`, label: FolderDisplayName(top), rootFolder: top };
  return kFactorySource;
}

export function EntryTags(entry: PresetEntry, folders: readonly string[]): { tags: PresetTag[]; origin: TagOrigin } {
  if (entry.isBuiltin) return { tags: [], origin: 'none' };
  if (entry.tags) return { tags: CanonicalTags(entry.tags), origin: 'meta' };
  for (let i = folders.length - 1; i >= 0; i--) {
    const tag = FolderTag(folders[i]);
    if (tag) return { tags: [tag], origin: 'folder' };
  }
  const prefix = NamePrefix(entry.name);
  return prefix ? { tags: [prefix.tag], origin: 'prefix' } : { tags: [], origin: 'none' };
}

export function GroupOf(keyMode: number | null): KeyModeGroup | null {
  if (keyMode === 0) return 'whole';
  if (keyMode === 1 || keyMode === 2) return 'split';
  return keyMode === 3 ? 'dual' : null;
}

export function BuildRow(entry: PresetEntry): PresetRow {
  const isBuiltin = entry.isBuiltin === true;
  const allFolders = isBuiltin ? [] : PathFolders(entry.path);
  const source = SourceOf(entry, allFolders);
  const folderNames = source.rootFolder !== null ? allFolders.slice(1) : allFolders;
  const { tags, origin } = EntryTags(entry, allFolders);
  const prefix = isBuiltin ? null : NamePrefix(entry.name);
  const keyMode = entry.keyMode ?? null;
  const group = GroupOf(keyMode);
  const keyModeText = keyMode === null ? null : kKeyModeTexts[keyMode];
  const assignText = entry.assignMode === undefined ? null : kAssignModeTexts[entry.assignMode];
  const search = [
    entry.name,
    folderNames.map(FolderDisplayName).join(' '),
    source.label,
    tags.join(' '),
    keyModeText ?? '',
    group ? kKeyModeGroupLabels[group] : '',
  ]
    .join(' ')
    .toLowerCase();
  return {
    path: entry.path,
    name: entry.name,
    prefix: prefix?.prefix ?? null,
    rest: prefix?.rest ?? entry.name,
    tags,
    otherTags: origin === 'meta' ? OtherTags(entry.tags ?? []) : [],
    tagOrigin: origin,
    source,
    folder: folderNames.join('/'),
    folderNames,
    keyMode,
    group,
    keyModeText,
    assignText,
    isBuiltin,
    isWhole: entry.isWhole === true,
    taggable: !isBuiltin && entry.isReadOnly !== true,
    search,
  };
}

export function CompareRows(a: PresetRow, b: PresetRow): number {
  const rank = kSourceRank[a.source.kind] - kSourceRank[b.source.kind];
  if (rank !== 0) return rank;
  if (a.source.kind === 'artist' && a.source.key !== b.source.key) {
    return Compare(a.source.label, b.source.label) || CodeUnitOrder(a.source.key, b.source.key);
  }
  if (a.isBuiltin !== b.isBuiltin) return a.isBuiltin ? 1 : -1;
  return Compare(a.name, b.name) || CodeUnitOrder(a.path, b.path);
}

/** The rows of a library in browser order; built once per snapshot. */
export function BuildRows(library: PresetLibrary): PresetRow[] {
  return library.patches.map(BuildRow).sort(CompareRows);
}

export interface FilterContext {
  favorites: ReadonlySet<string>;
  recent: readonly string[];
}

export function MatchesSource(row: PresetRow, source: SourceFilter, ctx: FilterContext): boolean {
  switch (source.kind) {
    case 'all':
      return true;
    case 'favorites':
      return ctx.favorites.has(row.path);
    case 'recent':
      return ctx.recent.includes(row.path);
    case 'source':
      return (
        row.source.key === source.key &&
        (source.folder === null || row.folder === source.folder || row.folder.startsWith(`${source.folder}/`))
      );
  }
}

export function QueryPieces(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter((p) => p !== '');
}

export function RowMatches(row: PresetRow, filter: PresetFilter, ctx: FilterContext, pieces = QueryPieces(filter.query)): boolean {
  if (!MatchesSource(row, filter.source, ctx)) return false;
  if (filter.keyModes.length > 0 && (row.group === null || !filter.keyModes.includes(row.group))) return false;
  if (!MatchesTags(row, filter.tags, filter.untagged)) return false;
  return pieces.every((p) => row.search.includes(p));
}

export function IsFilterActive(filter: PresetFilter): boolean {
  return (
    filter.source.kind !== 'all' || filter.tags.length > 0 || filter.untagged || filter.keyModes.length > 0 || filter.query.trim() !== ''
  );
}

/**
 * The rows the list shows: the sorted rows that match, plus the row being tag-edited when it
 * no longer matches; in the recent view ordered as the recent list.
 */
export function VisibleRows(rows: readonly PresetRow[], filter: PresetFilter, ctx: FilterContext, stickyPath: string | null = null): PresetRow[] {
  const pieces = QueryPieces(filter.query);
  const out = rows.filter((r) => r.path === stickyPath || RowMatches(r, filter, ctx, pieces));
  if (filter.source.kind === 'recent') {
    const position = new Map(ctx.recent.map((p, i) => [p, i]));
    out.sort((a, b) => (position.get(a.path) ?? Infinity) - (position.get(b.path) ?? Infinity));
  }
  return out;
}

export function CountMatches(rows: readonly PresetRow[], filter: PresetFilter, ctx: FilterContext): number {
  const pieces = QueryPieces(filter.query);
  let n = 0;
  for (const r of rows) if (RowMatches(r, filter, ctx, pieces)) n++;
  return n;
}

export interface FilterCounts {
  tags: Record<PresetTag, number>;
  untagged: number;
  keyModes: Record<KeyModeGroup, number>;
  /** By source key ("factory", "artist:- Name", "user"), plus "all", "favorites" and "recent". */
  sources: Record<string, number>;
}

function MatchesTags(row: PresetRow, tags: readonly PresetTag[], untagged: boolean): boolean {
  if (untagged) return row.tags.length === 0 && !row.isBuiltin;
  return tags.length === 0 || row.tags.some((t) => tags.includes(t));
}

/**
 * The count beside every filter button: the current filter with that one part replaced. One
 * pass: each row's source, key-mode, tag and query parts are matched once, and each button
 * counts the rows that pass the parts it keeps.
 */
export function FilterCountsOf(rows: readonly PresetRow[], filter: PresetFilter, ctx: FilterContext, sources: readonly PresetSource[]): FilterCounts {
  const pieces = QueryPieces(filter.query);
  const tags = Object.fromEntries(kTagVocabulary.map((t) => [t, 0])) as Record<PresetTag, number>;
  const keyModes: Record<KeyModeGroup, number> = { whole: 0, dual: 0, split: 0 };
  const counts: Record<string, number> = { all: 0, favorites: 0, recent: 0 };
  for (const s of sources) counts[s.key] = 0;
  const recent = new Set(ctx.recent);
  let untagged = 0;
  for (const row of rows) {
    if (!pieces.every((p) => row.search.includes(p))) continue;
    const source = MatchesSource(row, filter.source, ctx);
    const keyMode = filter.keyModes.length === 0 || (row.group !== null && filter.keyModes.includes(row.group));
    const tagged = MatchesTags(row, filter.tags, filter.untagged);
    if (source && keyMode) {
      for (const t of row.tags) tags[t]++;
      if (row.tags.length === 0 && !row.isBuiltin) untagged++;
    }
    if (source && tagged && row.group !== null) keyModes[row.group]++;
    if (keyMode && tagged) {
      counts.all++;
      if (ctx.favorites.has(row.path)) counts.favorites++;
      if (recent.has(row.path)) counts.recent++;
      if (counts[row.source.key] !== undefined) counts[row.source.key]++;
    }
  }
  return { tags, untagged, keyModes, sources: counts };
}

/** Adds or removes a tag button's tag; the list stays in vocabulary order and untagged goes off. */
export function ToggleFilterTag(filter: PresetFilter, tag: PresetTag): PresetFilter {
  const tags = filter.tags.includes(tag) ? filter.tags.filter((t) => t !== tag) : CanonicalTags([...filter.tags, tag]);
  return { ...filter, tags, untagged: false };
}

export function ToggleFilterKeyMode(filter: PresetFilter, group: KeyModeGroup): PresetFilter {
  const has = filter.keyModes.includes(group);
  return { ...filter, keyModes: kKeyModeGroups.filter((g) => (g === group ? !has : filter.keyModes.includes(g))) };
}

/** The words a view label is made of that depend on the page's language. */
export interface ViewWords {
  recent: string;
  untagged: string;
  sourceLabel: (source: PresetSource) => string;
}

export const kEnglishViewWords: ViewWords = { recent: 'Recent', untagged: 'Untagged', sourceLabel: (source) => source.label };

/** The label of a view, the parts joined with " · "; "" for all patches. */
export function ViewLabel(filter: PresetFilter, sources: readonly PresetSource[], words: ViewWords = kEnglishViewWords): string {
  const parts: string[] = [];
  const s = filter.source;
  if (s.kind === 'favorites') parts.push('★');
  else if (s.kind === 'recent') parts.push(words.recent);
  else if (s.kind === 'source') {
    if (s.folder !== null && s.folder !== '') parts.push(FolderDisplayName(s.folder.slice(s.folder.lastIndexOf('/') + 1)));
    else {
      const source = sources.find((x) => x.key === s.key);
      parts.push(source ? words.sourceLabel(source) : s.key);
    }
  }
  if (filter.untagged) parts.push(words.untagged);
  else if (filter.tags.length > 0) parts.push(filter.tags.join(' / '));
  if (filter.keyModes.length > 0) parts.push(filter.keyModes.map((g) => kKeyModeGroupLabels[g]).join(' / '));
  const query = filter.query.trim();
  if (query !== '') parts.push(`“${query}”`);
  return parts.join(' · ');
}

export interface NavScope {
  label: string;
  paths: string[];
}

export function NavScopeOf(
  filter: PresetFilter,
  visible: readonly PresetRow[],
  sources: readonly PresetSource[],
  words: ViewWords = kEnglishViewWords,
): NavScope | null {
  return IsFilterActive(filter) ? { label: ViewLabel(filter, sources, words), paths: visible.map((r) => r.path) } : null;
}

export function SameScope(a: NavScope | null, b: NavScope | null): boolean {
  if (a === null || b === null) return a === b;
  return a.label === b.label && a.paths.length === b.paths.length && a.paths.every((p, i) => p === b.paths[i]);
}

/** The distinct sources of the rows, by rank then label. */
export function SourcesOf(rows: readonly PresetRow[]): PresetSource[] {
  const byKey = new Map<string, PresetSource>();
  for (const r of rows) if (!byKey.has(r.source.key)) byKey.set(r.source.key, r.source);
  return [...byKey.values()].sort((a, b) => kSourceRank[a.kind] - kSourceRank[b.kind] || Compare(a.label, b.label));
}

export interface SourceTreeFolder {
  folder: string;
  label: string;
  depth: number;
}
export interface SourceTreeNode {
  source: PresetSource;
  folders: SourceTreeFolder[];
}

/** The side bar: every source with rows, and under it every folder path and its leading parts. */
export function SourceTree(rows: readonly PresetRow[]): SourceTreeNode[] {
  return SourcesOf(rows).map((source) => {
    const paths = new Set<string>();
    for (const r of rows) {
      if (r.source.key !== source.key) continue;
      for (let i = 1; i <= r.folderNames.length; i++) paths.add(r.folderNames.slice(0, i).join('/'));
    }
    const folders = [...paths].sort(Compare).map((folder) => {
      const names = folder.split('/');
      return { folder, label: FolderDisplayName(names[names.length - 1]), depth: names.length - 1 };
    });
    return { source, folders };
  });
}

/** For rows sharing a name: the shortest tail of source and folders that tells them apart, by path. */
export function SameNameHints(rows: readonly PresetRow[]): Map<string, string> {
  const groups = new Map<string, PresetRow[]>();
  for (const r of rows) {
    if (r.isBuiltin) continue;
    const key = r.name.toLowerCase();
    const g = groups.get(key);
    if (g) g.push(r);
    else groups.set(key, [r]);
  }
  const hints = new Map<string, string>();
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    const lists = group.map((r) => [r.source.label, ...r.folderNames.map(FolderDisplayName)]);
    const longest = Math.max(...lists.map((l) => l.length));
    let k = 1;
    const tails = () => lists.map((l) => l.slice(Math.max(0, l.length - k)).join('/'));
    while (k < longest && new Set(tails()).size < group.length) k++;
    tails().forEach((t, i) => hints.set(group[i].path, t));
  }
  return hints;
}

export interface RemapResult {
  favorites: string[];
  changed: boolean;
}

/**
 * Favourites after a new snapshot. A favourite whose file is gone follows it only when the move
 * was seen: its path was in the previous snapshot, and the one new entry with its file name was
 * not. A snapshot with an access error, or the first one, remaps nothing.
 */
export function RemapFavorites(
  favorites: readonly string[],
  previousPaths: ReadonlySet<string> | null,
  library: PresetLibrary,
): RemapResult {
  const current = new Set(library.patches.map((e) => e.path));
  const byFileName = new Map<string, string[]>();
  for (const e of library.patches) {
    const name = FileNameOf(e.path);
    byFileName.set(name, [...(byFileName.get(name) ?? []), e.path]);
  }
  const out: string[] = [];
  for (const fav of favorites) {
    let path = fav;
    if (!current.has(fav) && !library.accessError && previousPaths !== null && previousPaths.has(fav)) {
      const candidates = byFileName.get(FileNameOf(fav)) ?? [];
      if (candidates.length === 1 && !previousPaths.has(candidates[0])) path = candidates[0];
    }
    if (!out.includes(path)) out.push(path);
  }
  const changed = out.length !== favorites.length || out.some((p, i) => p !== favorites[i]);
  return { favorites: out, changed };
}

export interface Neighbours {
  previous: string | null;
  next: string | null;
}
const kNoNeighbours: Neighbours = { previous: null, next: null };

function Cyclic(list: readonly string[], current: string): Neighbours {
  const i = list.indexOf(current);
  if (i < 0 || list.length < 2) return kNoNeighbours;
  return { previous: list[(i - 1 + list.length) % list.length], next: list[(i + 1) % list.length] };
}

export function PatchFolderOf(path: string): string {
  const i = path.lastIndexOf('/');
  return i < 0 ? '' : path.slice(0, i);
}

/** The patch bar's order within a folder: built-in last, then by name. */
export function ComparePatchBar(a: PresetEntry, b: PresetEntry): number {
  if ((a.isBuiltin === true) !== (b.isBuiltin === true)) return a.isBuiltin ? 1 : -1;
  return Compare(a.name, b.name) || CodeUnitOrder(a.path, b.path);
}

/** The patch bar's previous and next patch: within the browser's scope when it has one, else in the folder. */
export function PatchNeighbours(entries: readonly PresetEntry[], current: string | null, scopePaths: readonly string[] | null): Neighbours {
  if (current === null) return kNoNeighbours;
  if (scopePaths !== null) {
    const known = new Set(entries.map((e) => e.path));
    const inScope = [...new Set(scopePaths.filter((p) => known.has(p)))];
    if (inScope.includes(current)) return Cyclic(inScope, current);
  }
  const folder = PatchFolderOf(current);
  const same = entries.filter((e) => PatchFolderOf(e.path) === folder).sort(ComparePatchBar);
  return Cyclic(
    same.map((e) => e.path),
    current,
  );
}

export interface MenuFolder {
  name: string;
  label: string;
  folders: MenuFolder[];
  patches: PresetEntry[];
}
export interface PatchMenuTree {
  folders: MenuFolder[];
  /** Top-level folders named "- ...", shown between dividers after the others. */
  dashFolders: MenuFolder[];
  patches: PresetEntry[];
}

function SortFolder(f: MenuFolder): MenuFolder {
  return {
    ...f,
    folders: f.folders.sort((a, b) => Compare(a.name, b.name)).map(SortFolder),
    patches: f.patches.sort(ComparePatchBar),
  };
}

/** The folder tree of the patch and tone menus. */
export function PatchMenuTreeOf(entries: readonly PresetEntry[]): PatchMenuTree {
  const root: MenuFolder = { name: '', label: '', folders: [], patches: [] };
  for (const e of entries) {
    let node = root;
    for (const name of e.isBuiltin ? [] : PathFolders(e.path)) {
      let child = node.folders.find((f) => f.name === name);
      if (!child) {
        child = { name, label: node === root ? FolderDisplayName(name) : name, folders: [], patches: [] };
        node.folders.push(child);
      }
      node = child;
    }
    node.patches.push(e);
  }
  const sorted = SortFolder(root);
  return {
    folders: sorted.folders.filter((f) => !f.name.startsWith('- ')),
    dashFolders: sorted.folders.filter((f) => f.name.startsWith('- ')),
    patches: sorted.patches,
  };
}

export function MenuTreeEntries(tree: PatchMenuTree): PresetEntry[] {
  const out: PresetEntry[] = [];
  const walk = (f: MenuFolder) => {
    f.folders.forEach(walk);
    out.push(...f.patches);
  };
  tree.folders.forEach(walk);
  tree.dashFolders.forEach(walk);
  out.push(...tree.patches);
  return out;
}

export type ToneSource = 'upper' | 'lower';
export interface ToneListItem {
  path: string;
  name: string;
  source: ToneSource;
}

/** The tones the tone arrows step through: each patch's Upper tone and, unless whole, its Lower. */
export function ToneList(tree: PatchMenuTree): ToneListItem[] {
  const out: ToneListItem[] = [];
  for (const e of MenuTreeEntries(tree)) {
    out.push({ path: e.path, name: e.name, source: 'upper' });
    if (e.isWhole !== true) out.push({ path: e.path, name: e.name, source: 'lower' });
  }
  return out;
}

/** The tone arrows' next cursor in a list of n tones, wrapping; without a cursor the first or the last. */
export function StepToneCursor(cursor: number, n: number, direction: 1 | -1): number {
  if (n === 0) return -1;
  if (cursor < 0 || cursor >= n) return direction > 0 ? 0 : n - 1;
  return (cursor + direction + n) % n;
}

export function SanitizeFilter(v: unknown): PresetFilter {
  if (!IsObject(v)) return kDefaultFilter;
  const tags = Array.isArray(v.tags) ? CanonicalTags(v.tags) : [];
  const keyModes = Array.isArray(v.keyModes) ? kKeyModeGroups.filter((g) => (v.keyModes as unknown[]).includes(g)) : [];
  let source: SourceFilter = { kind: 'all' };
  const s = v.source;
  if (IsObject(s)) {
    if (s.kind === 'favorites' || s.kind === 'recent') source = { kind: s.kind };
    else if (s.kind === 'source' && typeof s.key === 'string' && s.key !== '') {
      source = { kind: 'source', key: s.key, folder: typeof s.folder === 'string' ? s.folder : null };
    }
  }
  return {
    source,
    query: typeof v.query === 'string' ? v.query.slice(0, kMaxQueryLength) : '',
    tags,
    untagged: v.untagged === true && tags.length === 0,
    keyModes,
  };
}

/**
 * The tags a toggle writes: the row's current vocabulary tags with `tag` flipped, then the
 * file's own other tags. Null when that would be more than a tag file holds.
 */
export function ToggledFileTags(row: PresetRow, tag: PresetTag): string[] | null {
  const tags = row.tags.includes(tag) ? row.tags.filter((t) => t !== tag) : CanonicalTags([...row.tags, tag]);
  const out = [...tags, ...row.otherTags];
  return out.length > kMaxFileTags ? null : out;
}

/** The tags a clear writes: the user's own tags stay. */
export function ClearedFileTags(row: PresetRow): string[] {
  return [...row.otherTags];
}
