// The command line's share of the pages: the quick window's text composition as one script that
// the host evaluates in its JavaScript engine for `--ocr --format text` (ui/cli/).
import { defineConfig } from 'vite';

export default defineConfig({
  publicDir: false,
  build: {
    outDir: 'dist/cli',
    emptyOutDir: false,
    lib: {
      entry: 'cli/quickCopyText.js',
      name: 'VextralCli',
      formats: ['iife'],
      fileName: () => 'quick-copy-text.js',
    },
  },
});
