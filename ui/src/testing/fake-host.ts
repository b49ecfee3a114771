// Test support: a host channel on the window that records what the page posts, with helpers
// that decode the tagged payloads.
import { DecodeBase64, DecodeUtf8 } from '../bridge';

export interface PostedMessage {
  msg: string;
  paramIdx?: number;
  value?: number;
  msgTag?: number;
  data?: string;
}

export interface FakeHost {
  messages(): PostedMessage[];
  /** The UTF-8 texts posted with a tag, in order. */
  texts(tag: number): string[];
  /** Parameter messages as "SPVFUI 29 0.5", "BPCFUI 29", "EPCFUI 29". */
  paramTrace(): string[];
  clear(): void;
  remove(): void;
}

interface HostWindow {
  webkit?: unknown;
}

export function InstallFakeHost(win: Window = window): FakeHost {
  let posted: string[] = [];
  (win as HostWindow).webkit = { messageHandlers: { callback: { postMessage: (text: string) => posted.push(text) } } };
  const messages = () => posted.map((t) => JSON.parse(t) as PostedMessage);
  return {
    messages,
    texts: (tag) =>
      messages()
        .filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag)
        .map((m) => DecodeUtf8(DecodeBase64(m.data ?? ''))),
    paramTrace: () =>
      messages()
        .filter((m) => m.msg === 'SPVFUI' || m.msg === 'BPCFUI' || m.msg === 'EPCFUI')
        .map((m) => (m.msg === 'SPVFUI' ? `${m.msg} ${m.paramIdx} ${m.value}` : `${m.msg} ${m.paramIdx}`)),
    clear: () => {
      posted = [];
    },
    remove: () => {
      delete (win as HostWindow).webkit;
    },
  };
}
