// The one place the page talks to the native side: every method posts exactly one message
// (tagged payloads as base64 of UTF-8 text or raw bytes, ctrlTag -1).
import { EncodeBase64, DecodeUtf8 } from './base64';
import { HasHostChannel, PostToHost } from './host-channel';
import { UiMessageTag, type ForwardedKeyEvent, type PageMessage } from './protocol';

/** Maker's web site, used only in browser mode for the manual. */
export const kMakerSite = 'https://www.halvora.com';
export const kClipboardReadTimeoutMs = 1500;

const kEncoder = new TextEncoder();

export interface KeyLike {
  type: string;
  key?: string;
  code?: string;
  keyCode?: number;
  which?: number;
  repeat?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  shiftKey?: boolean;
  metaKey?: boolean;
}

export function ToForwardedKeyEvent(event: KeyLike): ForwardedKeyEvent {
  const keyCode = event.keyCode ? event.keyCode : (event.which ?? 0);
  return {
    type: event.type === 'keyup' ? 'keyup' : 'keydown',
    key: event.key ?? '',
    code: event.code ?? '',
    keyCode: Number.isFinite(keyCode) ? keyCode : 0,
    repeat: !!event.repeat,
    altKey: !!event.altKey,
    ctrlKey: !!event.ctrlKey,
    shiftKey: !!event.shiftKey,
    metaKey: !!event.metaKey,
  };
}

interface PendingRead {
  resolve(text: string): void;
  timer: ReturnType<typeof setTimeout>;
}

export function CreateBridge(win: Window) {
  let pendingRead: PendingRead | null = null;

  const post = (message: PageMessage) => PostToHost(win, JSON.stringify(message));
  const sendBytes = (tag: number, bytes?: Uint8Array, ctrlTag = -1) =>
    post({ msg: 'SAMFUI', msgTag: tag, ctrlTag, data: bytes && bytes.length > 0 ? EncodeBase64(bytes) : '' });
  const sendText = (tag: number, text: string) => sendBytes(tag, kEncoder.encode(text));
  const sendJson = (tag: number, value: unknown) => sendText(tag, JSON.stringify(value));

  return {
    hasHostBridge: () => HasHostChannel(win),

    beginParamChange: (index: number) => post({ msg: 'BPCFUI', paramIdx: index }),
    setParamValue: (index: number, normalized: number) =>
      post({ msg: 'SPVFUI', paramIdx: index, value: normalized }),
    endParamChange: (index: number) => post({ msg: 'EPCFUI', paramIdx: index }),
    sendMidi: (status: number, data1: number, data2: number) =>
      post({ msg: 'SMMFUI', statusByte: status, dataByte1: data1, dataByte2: data2 }),

    sendArbitraryMsg: (tag: number, ctrlTag: number, bytes?: Uint8Array) => sendBytes(tag, bytes, ctrlTag),
    sendScopeConfig: (config: object) => sendJson(UiMessageTag.ScopeConfig, config),
    requestInit: () => sendBytes(UiMessageTag.RequestInit),
    sendBankState: (text: string) => sendText(UiMessageTag.BankState, text),
    requestPresetAction: (action: object) => sendJson(UiMessageTag.PresetAction, action),
    sendMidiLearnRequest: (request: object) => sendJson(UiMessageTag.MidiLearnRequest, request),
    sendUIPrefs: (text: string) => sendText(UiMessageTag.UIPrefs, text),
    /** Whether the page can be seen ("visible" or "hidden"): the host sends display values only then. */
    reportVisibility: (state: DocumentVisibilityState) => sendText(UiMessageTag.PageVisibility, state),

    openUrl: (url: string) => {
      if (HasHostChannel(win)) return sendText(UiMessageTag.OpenUrl, url);
      win.open(url, '_blank', 'noopener,noreferrer');
      return false;
    },
    openManualPdf: (language: string) => {
      const lang = language === 'ja' ? 'ja' : 'en';
      if (HasHostChannel(win)) return sendText(UiMessageTag.OpenManualPdf, lang);
      win.open(`${kMakerSite}/manual/Halvora-Manual-${lang}.pdf`, '_blank', 'noopener,noreferrer');
      return false;
    },

    /** Width and height in CSS pixels, rounded; int32 little-endian each. */
    requestEditorResize: (width: number, height: number) => {
      const bytes = new Uint8Array(8);
      const view = new DataView(bytes.buffer);
      view.setInt32(0, Math.round(width), true);
      view.setInt32(4, Math.round(height), true);
      return sendBytes(UiMessageTag.ResizeEditor, bytes);
    },
    selectMidiPort: (direction: 'in' | 'out', name: string) =>
      sendJson(UiMessageTag.MidiPortSelect, { direction, name }),
    refreshMidiPorts: () => sendBytes(UiMessageTag.MidiPortRefresh),

    writeClipboard: (text: string) => sendText(UiMessageTag.ClipboardWrite, text),
    /** Resolves with the host's next clipboard text; a newer read settles an older one with ''. */
    readClipboardViaHost: (timeoutMs = kClipboardReadTimeoutMs): Promise<string> => {
      if (pendingRead) {
        clearTimeout(pendingRead.timer);
        pendingRead.resolve('');
        pendingRead = null;
      }
      const promise = new Promise<string>((resolve, reject) => {
        const read: PendingRead = {
          resolve,
          timer: setTimeout(() => {
            if (pendingRead === read) pendingRead = null;
            reject(new Error('clipboard read timeout'));
          }, timeoutMs),
        };
        pendingRead = read;
      });
      sendBytes(UiMessageTag.ClipboardReadRequest);
      return promise;
    },
    /** Settles the pending read with the payload's text ('' when it is not valid UTF-8). */
    resolveClipboardRead: (bytes: Uint8Array) => {
      if (!pendingRead) return;
      const read = pendingRead;
      pendingRead = null;
      clearTimeout(read.timer);
      let text = '';
      try {
        text = DecodeUtf8(bytes);
      } catch {
        text = '';
      }
      read.resolve(text);
    },

    /** The framework's own key form; the page never sends it (the host drops it). */
    forwardKeyEvent: (event: KeyLike) =>
      post({
        msg: 'SKPFUI',
        keyCode: event.keyCode ?? 0,
        utf8: event.key ?? '',
        S: !!event.shiftKey,
        C: !!event.ctrlKey,
        A: !!event.altKey,
        isUp: event.type === 'keyup',
      }),
    requestKeyFocus: (flag: boolean) => sendText(UiMessageTag.KeyFocusRequest, flag ? '1' : '0'),
    forwardHostKeyEvent: (event: KeyLike) => sendJson(UiMessageTag.ForwardKeyEvent, ToForwardedKeyEvent(event)),
  };
}

export type Bridge = ReturnType<typeof CreateBridge>;
