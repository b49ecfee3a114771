// Start-up of the page: guards, host functions, the schema handshake, then the first render.
import { createRoot, type Root } from 'react-dom/client';
import 'virtual:hlv-fonts';
import '../components/controls.css';
import { InstallHostFunctions, type Bridge } from '../bridge';
import { InstallBrowserStateSync } from '../features/presets';
import { InstallScopeConfigSync } from '../features/scope';
import { InstallBankStateSync } from '../stores/bank-sync';
import { InstallLayoutTracking } from '../stores/layout-store';
import { useParamStore } from '../stores/param-store';
import { InstallToneMirroring } from '../stores/tone-mirroring';
import { useVariantStore } from '../stores/variant-store';
import { ErrorBoundary } from './error-boundary';
import { CreateHostTargets, GetHostKeyMode } from './host-handlers';
import { InstallHostKeyForwarding } from './host-key-forwarding';
import { InstallLeaveHidesTooltips } from './leave-hides-tooltips';
import { RootView } from './root-view';
import { StartSchemaHandshake } from './schema-handshake';
import { InstallVisibilityReport } from './visibility-report';
import { InstallDocumentLanguage } from './theme';
import { InstallZoomGuard } from './zoom-guard';

/** Longest wait (ms) for web fonts before the first render. */
export const kFontWaitMs = 2500;
/** Without a PluginVariant message by then (ms) the page shows the instrument. */
export const kVariantTimeoutMs = 2000;

function WaitForFonts(doc: Document): Promise<void> {
  const ready = doc.fonts?.ready;
  if (!ready) return Promise.resolve();
  return Promise.race([
    ready.then(() => undefined, () => undefined),
    new Promise<void>((resolve) => setTimeout(resolve, kFontWaitMs)),
  ]);
}

export interface BootResult {
  root: Root;
  stopHandshake: () => void;
}

export async function Boot(win: Window, bridge: Bridge): Promise<BootResult> {
  const doc = win.document;
  InstallZoomGuard(win);
  InstallHostKeyForwarding(win, {
    hasHostBridge: bridge.hasHostBridge,
    forwardHostKeyEvent: bridge.forwardHostKeyEvent,
    requestKeyFocus: bridge.requestKeyFocus,
    getHostKeyMode: GetHostKeyMode,
  });
  InstallHostFunctions(win, CreateHostTargets(bridge));
  InstallLeaveHidesTooltips(doc);
  // Store links: Upper/Lower mirroring of edits, the bank state to the host on every change,
  // the layout scale with the window, the document language with the preference, the scope's
  // settings to the host, the preset browser's state to the host.
  InstallToneMirroring();
  InstallBankStateSync();
  InstallLayoutTracking(win);
  InstallDocumentLanguage(doc);
  InstallScopeConfigSync();
  InstallBrowserStateSync();

  const hasHost = bridge.hasHostBridge();
  if (hasHost) InstallVisibilityReport(doc, bridge.reportVisibility);
  const stopHandshake = hasHost
    ? StartSchemaHandshake({
        requestInit: bridge.requestInit,
        isInitialized: () => useParamStore.getState().isInitialized,
      })
    : () => {};

  await WaitForFonts(doc);
  const container = doc.getElementById('root');
  if (!container) throw new Error('root element not found');
  const root = createRoot(container);
  root.render(
    <ErrorBoundary>
      <RootView hasHostBridge={hasHost} />
    </ErrorBoundary>,
  );
  setTimeout(() => {
    if (!useVariantStore.getState().resolved) useVariantStore.getState().markResolved();
  }, kVariantTimeoutMs);
  return { root, stopHandshake };
}
