// The library the native side last sent (tag 204), with what is derived from it once per
// snapshot: the browser's rows, the sources, the patch-menu tree and the tone list.
import { create } from 'zustand';
import {
  BuildRow,
  BuildRows,
  kEmptyLibrary,
  PatchMenuTreeOf,
  SameNameHints,
  SourcesOf,
  ToneList,
  type PatchMenuTree,
  type PresetLibrary,
  type PresetRow,
  type PresetSource,
  type ToneListItem,
} from '../library-model';

export interface LibraryState {
  library: PresetLibrary;
  rows: PresetRow[];
  sources: PresetSource[];
  hints: ReadonlyMap<string, string>;
  tree: PatchMenuTree;
  toneList: ToneListItem[];
  /** The paths of the snapshot before this one; null until a second snapshot. */
  previousPaths: ReadonlySet<string> | null;
  received: boolean;
  setLibrary(library: PresetLibrary): void;
  /** A tag write: the entry's file tags, its row rebuilt in place (tags do not change the order). */
  setEntryTags(path: string, tags: string[]): void;
  setFactoryPresetsMissing(missing: boolean): void;
}

function Derived(library: PresetLibrary) {
  const rows = BuildRows(library);
  const tree = PatchMenuTreeOf(library.patches);
  return { library, rows, sources: SourcesOf(rows), hints: SameNameHints(rows), tree, toneList: ToneList(tree) };
}

export const useLibraryStore = create<LibraryState>()((set, get) => ({
  ...Derived(kEmptyLibrary),
  previousPaths: null,
  received: false,

  setLibrary(library) {
    const { received, library: old } = get();
    set({ ...Derived(library), previousPaths: received ? new Set(old.patches.map((e) => e.path)) : null, received: true });
  },

  setEntryTags(path, tags) {
    const { library, rows } = get();
    const entry = library.patches.find((e) => e.path === path);
    if (!entry) return;
    const updated = { ...entry, tags };
    const patches = library.patches.map((e) => (e === entry ? updated : e));
    const row = BuildRow(updated);
    set({ library: { ...library, patches }, rows: rows.map((r) => (r.path === path ? row : r)) });
  },

  setFactoryPresetsMissing(missing) {
    const { library } = get();
    if (library.factoryPresetsMissing !== missing) set({ library: { ...library, factoryPresetsMissing: missing } });
  },
}));
