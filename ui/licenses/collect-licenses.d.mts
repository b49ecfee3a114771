// Types of the build-time licence collector for vite.config.ts.
import type { Plugin } from 'vite';
export function LicensesPlugin(alsoBundled?: readonly string[]): Plugin;
