import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue2';
import { viteStaticCopy } from 'vite-plugin-static-copy';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  plugins: [
    vue(),
    // The image classifier's graph model and weights are fetched at run time from /models/...
    viteStaticCopy({ targets: [{ src: 'models', dest: '.' }] }),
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
    include: ['**/*.test.js'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
