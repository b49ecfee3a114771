// Tells the host whether the page can be seen: at start and at every change of the document's
// visibility (a minimised window, a host window closed or hidden). While hidden the host sends
// no meter, scope or performance values, and the web view draws nothing.

/** Starts reporting; returns a function that stops it. */
export function InstallVisibilityReport(doc: Document, report: (state: DocumentVisibilityState) => void): () => void {
  let reported: DocumentVisibilityState | null = null;
  const send = () => {
    const state = doc.visibilityState;
    if (state === reported) return;
    reported = state;
    report(state);
  };
  send();
  doc.addEventListener('visibilitychange', send);
  return () => doc.removeEventListener('visibilitychange', send);
}
