import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// The window embeds dist/ as it is: index.html, one script, one stylesheet and the logo,
// each asset named after its role plus an eight-character content hash.
export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    // A loaded machine (CI shares its cores) can take seconds for one step of a browser test:
    // polls wait for their condition up to 15 s rather than 1 s.
    expect: { poll: { timeout: 15_000 } },
    // Each browser test file drives a chromium of several processes: one file for every two
    // cores leaves room for the painting, and for whatever else the machine runs.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    minWorkers: 1,
    globalSetup: ['tests/browser/chromium-server.ts'],
  },
});
