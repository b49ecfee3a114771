// The page's bridge to the native side: one shared instance bound to this window.
import { CreateBridge } from './bridge';

export const bridge = CreateBridge(window);
export type { Bridge, KeyLike } from './bridge';
export { CreateBridge, ToForwardedKeyEvent, kClipboardReadTimeoutMs, kMakerSite } from './bridge';
export * from './protocol';
export { EncodeBase64, DecodeBase64, EncodeUtf8Base64, DecodeUtf8 } from './base64';
export { HasHostChannel, PostToHost } from './host-channel';
export {
  CreateHostFunctions,
  DispatchTaggedMessage,
  InstallHostFunctions,
  type HostFunctions,
  type HostFunctionTargets,
  type TagHandler,
} from './host-functions';
