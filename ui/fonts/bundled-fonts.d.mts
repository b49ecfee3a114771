// Types of the build-time font bundler for vite.config.ts.
import type { Plugin } from 'vite';
export const kLatinFamily: string;
export const kJapaneseFamily: string;
export const kFontPackages: readonly string[];
export function BundledFontsPlugin(): Plugin;
