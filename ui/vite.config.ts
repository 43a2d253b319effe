import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The icon stays a file of its own; the page's policy allows data: images
    // too, but a file keeps the HTML small and the asset table readable.
    assetsInlineLimit: 0,
    // Both hosts (the desktop web view and Chromium) support module preload.
    modulePreload: { polyfill: false },
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
})
