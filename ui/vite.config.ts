import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// Three pages, one per kind of window: main (index), approval and the machine
// desktop. The native side embeds dist/ into the program.
export default defineConfig({
  plugins: [vue()],
  base: './',
  resolve: {
    alias: {
      '@vrenk/ui': fileURLToPath(new URL('./kit', import.meta.url)),
      '@': fileURLToPath(new URL('.', import.meta.url)),
    },
  },
  server: { port: 5183, strictPort: true, host: '127.0.0.1' },
  build: {
    outDir: process.env.KESTRUNE_UI_OUT || 'dist',
    emptyOutDir: true,
    // No module preload links: the engine warns that each preloaded chunk
    // was "not used" (it does not count the module load), and the pages come
    // from memory, so discovering the imports costs nothing worth a warning.
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        approval: fileURLToPath(new URL('./approval.html', import.meta.url)),
        desktop: fileURLToPath(new URL('./desktop.html', import.meta.url)),
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    passWithNoTests: true,
    // Component tests mount whole pages; on a loaded two-core runner that can
    // take seconds, which is slowness, not failure: these only guard a hang.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
