import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyLike } from '../bridge';
import { InstallHostKeyForwarding } from './host-key-forwarding';
import { InstallZoomGuard } from './zoom-guard';

describe('host key forwarding', () => {
  let forwarded: KeyLike[];
  let clock: number;
  let hasHost: boolean;
  let removers: (() => void)[];

  function Press(init: KeyboardEventInit & { type?: string }, target: EventTarget = document.body) {
    const event = new KeyboardEvent(init.type ?? 'keydown', { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  }

  beforeEach(() => {
    forwarded = [];
    clock = 1000;
    hasHost = true;
    removers = [
      InstallZoomGuard(window),
      InstallHostKeyForwarding(window, {
        hasHostBridge: () => hasHost,
        forwardHostKeyEvent: (e) => forwarded.push({ type: e.type, code: e.code, repeat: e.repeat }),
        requestKeyFocus: () => {},
        getHostKeyMode: () => 'send',
        now: () => clock,
      }),
    ];
  });
  afterEach(() => {
    removers.forEach((r) => r());
    document.body.innerHTML = '';
  });

  it('forwards a key and keeps the page from acting on it', () => {
    const pageListener = vi.fn();
    document.body.addEventListener('keydown', pageListener);
    const event = Press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    document.body.removeEventListener('keydown', pageListener);
    expect(forwarded).toEqual([{ type: 'keydown', code: 'KeyZ', repeat: false }]);
    expect(event.defaultPrevented).toBe(true);
    expect(pageListener).not.toHaveBeenCalled();
  });

  it('forwards every repeat but swallows an identical non-repeat within 200 ms', () => {
    Press({ key: 'a', code: 'KeyA' });
    clock += 50;
    Press({ key: 'a', code: 'KeyA', repeat: true });
    clock += 50;
    Press({ key: 'a', code: 'KeyA', repeat: true });
    const duplicate = Press({ key: 'a', code: 'KeyA' });
    expect(duplicate.defaultPrevented).toBe(true);
    clock += 200;
    Press({ key: 'a', code: 'KeyA' });
    expect(forwarded.map((e) => e.repeat)).toEqual([false, true, true, false]);
  });

  it('tells keydown and keyup apart when looking for duplicates', () => {
    Press({ key: 'a', code: 'KeyA' });
    Press({ type: 'keyup', key: 'a', code: 'KeyA' });
    expect(forwarded.map((e) => e.type)).toEqual(['keydown', 'keyup']);
  });

  it.each([
    ['a text field', '<input type="text">'],
    ['a number field', '<input type="number">'],
    ['a text area', '<textarea></textarea>'],
    ['an element that blocks shortcuts', '<div class="block-host-shortcuts"><span></span></div>'],
  ])('forwards nothing typed into %s', (_, html) => {
    document.body.innerHTML = html;
    const target = document.body.querySelector('input, textarea, span')!;
    const event = Press({ key: 'a', code: 'KeyA' }, target);
    expect(forwarded).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });

  it('forwards keys pressed on a slider or check box', () => {
    document.body.innerHTML = '<input type="range"><input type="checkbox">';
    const [range, checkbox] = Array.from(document.body.querySelectorAll('input'));
    Press({ key: 'a', code: 'KeyA' }, range);
    Press({ key: 'b', code: 'KeyB' }, checkbox);
    expect(forwarded).toHaveLength(2);
  });

  it('keeps Tab and the keys a focused control uses in the page, with its focus', () => {
    document.body.innerHTML =
      '<div role="slider" tabindex="0" data-page-keys="ArrowUp ArrowRight Enter"></div><button></button>';
    const slider = document.body.querySelector<HTMLElement>('[role="slider"]')!;
    slider.focus();
    const cases: [KeyboardEventInit, boolean][] = [
      [{ key: 'ArrowRight', code: 'ArrowRight' }, false],
      [{ key: 'Enter', code: 'Enter' }, false],
      [{ key: 'Tab', code: 'Tab' }, false],
      [{ key: 'Tab', code: 'Tab', shiftKey: true }, false],
      [{ key: 'ArrowLeft', code: 'ArrowLeft' }, true],
      [{ key: ' ', code: 'Space' }, true],
      [{ key: 'ArrowRight', code: 'ArrowRight', ctrlKey: true }, true],
    ];
    for (const [init, toHost] of cases) {
      forwarded = [];
      clock += 1000;
      slider.focus();
      const event = Press(init, slider);
      expect(forwarded.length === 1, init.code).toBe(toHost);
      expect(event.defaultPrevented, init.code).toBe(toHost);
    }
    slider.focus();
    Press({ key: 'ArrowUp', code: 'ArrowUp' }, slider);
    expect(document.activeElement).toBe(slider);
  });

  it('keeps preset-browser navigation keys in the page', () => {
    document.body.innerHTML = '<div data-preset-browser-keys="tags"><button></button></div>';
    const button = document.body.querySelector('button')!;
    Press({ key: 'ArrowDown', code: 'ArrowDown' }, button);
    Press({ key: '3', code: 'Digit3' }, button);
    Press({ key: 'ArrowDown', code: 'ArrowDown', ctrlKey: true }, button);
    expect(forwarded.map((e) => e.code)).toEqual(['ArrowDown']);
  });

  it('forwards only a plain Space while a dialog is open', () => {
    document.body.innerHTML = '<div class="MuiModal-root"></div>';
    Press({ key: 'a', code: 'KeyA' });
    Press({ key: ' ', code: 'Space', shiftKey: true });
    Press({ key: ' ', code: 'Space' });
    expect(forwarded.map((e) => e.code)).toEqual(['Space']);
  });

  it('cancels zoom keys so the view never zooms', () => {
    const plus = Press({ key: '+', code: 'Equal', ctrlKey: true, shiftKey: true });
    const keypad = Press({ key: '-', code: 'NumpadSubtract', metaKey: true });
    expect(plus.defaultPrevented).toBe(true);
    expect(keypad.defaultPrevented).toBe(true);
    const wheel = new WheelEvent('wheel', { ctrlKey: true, cancelable: true, deltaY: -100 });
    window.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    // Cancelled for the page, but still the host's shortcut.
    expect(forwarded.map((e) => e.code)).toEqual(['Equal', 'NumpadSubtract']);
  });

  it('leaves already-cancelled keys and composition alone', () => {
    // A listener that runs before the forwarding one has already handled the key.
    removers.forEach((r) => r());
    const cancel = (e: KeyboardEvent) => e.preventDefault();
    window.addEventListener('keydown', cancel, { once: true, capture: true });
    removers = [
      InstallHostKeyForwarding(window, {
        hasHostBridge: () => true,
        forwardHostKeyEvent: (e) => forwarded.push({ type: e.type, code: e.code, repeat: e.repeat }),
        requestKeyFocus: () => {},
        getHostKeyMode: () => 'send',
        now: () => clock,
      }),
    ];
    Press({ key: 'q', code: 'KeyQ' });
    Press({ key: 'a', code: 'KeyA', isComposing: true });
    expect(forwarded).toEqual([]);
  });

  it('forwards nothing in browser mode', () => {
    hasHost = false;
    const event = Press({ key: 'a', code: 'KeyA' });
    expect(forwarded).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });
});
