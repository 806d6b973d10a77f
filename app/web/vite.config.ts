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
  // A loaded machine (CI shares its cores) can take seconds for one step of a browser test:
  // polls wait for their condition up to 15 s rather than 1 s.
  test: { expect: { poll: { timeout: 15_000 } } },
});
