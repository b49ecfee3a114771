// Builds the editor page into one self-contained dist/index.html (scripts and styles inlined),
// which the native build embeds in every deliverable.
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { BundledFontsPlugin, kFontPackages } from './fonts/bundled-fonts.mjs';
import { LicensesPlugin } from './licenses/collect-licenses.mjs';

export default defineConfig({
  plugins: [BundledFontsPlugin(), LicensesPlugin(kFontPackages), react(), viteSingleFile({ removeViteModuleLoader: true })],
  base: './',
  build: {
    target: 'es2020',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    reportCompressedSize: false,
  },
  test: {
    environment: 'jsdom',
    // Workers as threads: each file still gets its own module graph and environment, and they
    // start with a sixth less CPU time than child processes.
    pool: 'threads',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // A render in jsdom on a loaded machine can take seconds; a hang still fails.
    testTimeout: 30000,
  },
});
