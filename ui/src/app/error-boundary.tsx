// Catches render failures: reports them to a host that defines HalvoraReportJsError, logs them,
// and shows the error screen in place of the editor.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { ErrorScreen } from '../components/error-screen';
import { MarkBootFailed } from './rendered-marker';

interface Failure {
  message: string;
  stack: string;
  componentStack: string;
}

type ReportFn = (text: string) => void;

export class ErrorBoundary extends Component<{ children: ReactNode }, { failure: Failure | null }> {
  state: { failure: Failure | null } = { failure: null };

  static getDerivedStateFromError(error: unknown) {
    const e = error instanceof Error ? error : new Error(String(error));
    return { failure: { message: e.message, stack: e.stack ?? '', componentStack: '' } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    MarkBootFailed();
    const e = error instanceof Error ? error : new Error(String(error));
    const componentStack = info.componentStack ?? '';
    const text = `${e.message}\n${e.stack ?? ''}\n--- componentStack ---\n${componentStack}`;
    const report = (window as unknown as { HalvoraReportJsError?: ReportFn }).HalvoraReportJsError;
    if (typeof report === 'function') {
      try {
        report(text);
      } catch {
        // The host's reporter failing must not hide the original error.
      }
    }
    console.error('[ErrorBoundary]', text);
    this.setState({ failure: { message: e.message, stack: e.stack ?? '', componentStack } });
  }

  render() {
    const { failure } = this.state;
    return failure ? <ErrorScreen {...failure} /> : this.props.children;
  }
}
