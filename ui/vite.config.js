import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue2';
import { viteStaticCopy } from 'vite-plugin-static-copy';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  plugins: [
    vue(),
    // The image classifier's graph model and weights are fetched at run time from /models/...
    // pdf.js fetches character maps, the standard fonts and its image decoders at run time from
    // /pdfjs/...; the scripting engine (quickjs-eval) is left out: documents never run scripts.
    viteStaticCopy({
      targets: [
        { src: 'models', dest: '.' },
        { src: 'node_modules/pdfjs-dist/cmaps', dest: 'pdfjs' },
        { src: 'node_modules/pdfjs-dist/standard_fonts', dest: 'pdfjs' },
        { src: 'node_modules/pdfjs-dist/iccs', dest: 'pdfjs' },
        { src: ['node_modules/pdfjs-dist/wasm/*.wasm', '!**/quickjs-eval.wasm'], dest: 'pdfjs/wasm' },
        { src: 'node_modules/pdfjs-dist/wasm/*_nowasm_fallback.js', dest: 'pdfjs/wasm' },
      ],
    }),
  ],
  // Absolute asset paths: history-mode routes such as /quick must load the same files.
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    // The browser build of pdf.js targets the webview; node runs its legacy build.
    alias: [{ find: /^pdfjs-dist\/build\/pdf\.mjs$/, replacement: 'pdfjs-dist/legacy/build/pdf.mjs' }],
    include: ['**/*.test.js'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
