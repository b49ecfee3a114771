import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UiMessageTag } from '../bridge';
import { InstallFakeHost, type FakeHost } from '../testing/fake-host';
import { InitialPrefs, kDevPrefsStorageKey, useUiPrefsStore } from './ui-prefs-store';
import { DefaultLang, DefaultPrefs } from './ui-prefs-validate';

const prefs = () => useUiPrefsStore.getState();
let host: FakeHost;

beforeEach(() => {
  useUiPrefsStore.setState(DefaultPrefs(['en-US']));
  host = InstallFakeHost();
});
afterEach(() => {
  host.remove();
  window.localStorage.clear();
});

describe('preferences from the host (tag 205)', () => {
  it('applies valid keys that differ, ignores invalid ones and sends nothing back', () => {
    const recents = Array.from({ length: 40 }, (_, k) => `patches/p${k}.hvp`);
    prefs().hydrateFromHost(
      JSON.stringify({
        lang: 'ja',
        knobMode: 'fast',
        valueEntryMode2: 'raw',
        recentPatches: recents,
        favoritePatches: ['a.hvp', '', 7, 'a.hvp', 'b.hvp'],
        toneTabOrder: ['upper', 'upper'],
        presetBrowserSidebarWidth: 1000.4,
        scope: { view: 'scope', cycles: 3, mode: 'env' },
        tutorialProgress: { completedLessons: ['intro'], dismissedHints: [], currentScene: 4 },
        unknownKey: true,
      }),
    );
    const p = prefs();
    expect(p.lang).toBe('ja');
    expect(p.knobMode).toBe('scaling');
    expect(p.valueEntryMode).toBe('raw');
    expect(p.recentPatches).toEqual(recents.slice(0, 30));
    expect(p.favoritePatches).toEqual(['a.hvp', 'b.hvp']);
    expect(p.toneTabOrder).toEqual(['upper', 'lower']);
    expect(p.presetBrowserSidebarWidth).toBe(480);
    expect(p.scope).toEqual({ ...DefaultPrefs().scope, view: 'scope', mode: 'env', cycles: 2 });
    expect(p.tutorialProgress).toEqual(DefaultPrefs().tutorialProgress);
    expect(host.messages()).toEqual([]);
  });

  it('applies all changes in one update and logs a text that does not parse', () => {
    const updates = vi.fn();
    const unsubscribe = useUiPrefsStore.subscribe(updates);
    prefs().hydrateFromHost('{"lang":"ja","flowOverlayEnabled":false}');
    prefs().hydrateFromHost('{"lang":"ja"}'); // nothing differs
    unsubscribe();
    expect(updates).toHaveBeenCalledTimes(1);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    prefs().hydrateFromHost('{lang');
    expect(warn).toHaveBeenCalledWith('[uiPrefsStore] failed to parse host prefs JSON');
  });
});

describe('preference setters', () => {
  const sentPrefs = () => host.texts(UiMessageTag.UIPrefs).map((t) => JSON.parse(t) as unknown);

  it('send only the changed key, under its stored name, and nothing for no change', () => {
    prefs().setLang('ja');
    prefs().setLang('ja');
    prefs().setValueEntryMode('raw');
    prefs().setKnobMode('fast' as never);
    prefs().setPresetBrowserSidebarWidth(100);
    prefs().setScopePrefs({ envSeconds: 5 });
    expect(sentPrefs()).toEqual([
      { lang: 'ja' },
      { valueEntryMode2: 'raw' },
      { presetBrowserSidebarWidth: 140 },
      { scope: { ...DefaultPrefs().scope, envSeconds: 5 } },
    ]);
  });

  it('keep recent patches newest first, without repeats, 30 at most', () => {
    for (let k = 0; k < 35; k++) prefs().pushRecentPatch(`p${k}`);
    prefs().pushRecentPatch('p20');
    const recent = prefs().recentPatches;
    expect(recent).toHaveLength(30);
    expect(recent.slice(0, 3)).toEqual(['p20', 'p34', 'p33']);
    expect(recent.filter((p) => p === 'p20')).toHaveLength(1);
    const sends = sentPrefs().length;
    prefs().pushRecentPatch('p20'); // already first
    expect(sentPrefs()).toHaveLength(sends);
  });

  it('toggle favourites, appending new ones at the end', () => {
    prefs().toggleFavoritePatch('a');
    prefs().toggleFavoritePatch('b');
    prefs().toggleFavoritePatch('a');
    expect(prefs().favoritePatches).toEqual(['b']);
    prefs().setTutorialProgress({ completedLessons: ['x'], dismissedHints: [] });
    prefs().setTutorialProgress(null);
    expect(prefs().tutorialProgress).toEqual(DefaultPrefs().tutorialProgress);
  });

  it('in browser mode keep the whole object in local storage instead', () => {
    host.remove();
    prefs().setValueEntryMode('raw');
    const stored = JSON.parse(window.localStorage.getItem(kDevPrefsStorageKey)!);
    expect(stored).toMatchObject({ lang: 'en', valueEntryMode2: 'raw' });
    expect(stored.valueEntryMode).toBeUndefined();
    expect(InitialPrefs(window).valueEntryMode).toBe('raw');
    window.localStorage.setItem(kDevPrefsStorageKey, JSON.stringify({ lang: 'xx', valueEntryMode2: 'raw' }));
    expect(InitialPrefs(window).valueEntryMode).toBe('panel');
  });
});

it('picks Japanese when any preferred language is Japanese', () => {
  expect(DefaultLang(['en-US', 'ja-JP'])).toBe('ja');
  expect(DefaultLang(['JA'])).toBe('ja');
  expect(DefaultLang(['en-GB'])).toBe('en');
  expect(DefaultLang(undefined)).toBe('en');
});
