import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue2';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  plugins: [vue()],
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
