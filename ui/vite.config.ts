import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { readFileSync } from 'node:fs'

// The program has one version, the build's: project(sidelane VERSION …) in
// the top CMakeLists.txt. The page shows the same text.
const cmakeLists = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8')
const version = /project\(sidelane VERSION (\d+\.\d+\.\d+)/.exec(cmakeLists)?.[1]
if (!version) throw new Error('no project(sidelane VERSION …) in ../CMakeLists.txt')

export default defineConfig({
  plugins: [vue()],
  define: { __SIDELANE_VERSION__: JSON.stringify(version) },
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
