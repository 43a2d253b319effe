// Browser tests: a real `sidelane serve` driven by Debian's Chromium through
// playwright-core. Run from ui/ (its node_modules hold the packages):
//   npx vitest run --config ../e2e/vitest.config.mts
// This file imports no package, so it loads from outside ui/ as well.
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const modules = path.resolve(here, '../ui/node_modules')

export default {
  root: here,
  resolve: {
    // The tests live outside ui/, so bare imports are pointed at its packages.
    alias: {
      'playwright-core': path.join(modules, 'playwright-core/index.mjs'),
      vitest: path.join(modules, 'vitest/dist/index.js'),
    },
  },
  test: {
    include: ['**/*.e2e.ts'],
    // Any error in a page's console fails its test file.
    setupFiles: ['./support/checkConsole.ts'],
    // One browser and one server per file, files one after another: the
    // machine has two cores.
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // A step waits for what the page shows; the machine may be busy with
    // other work, so give slow answers time.
    expect: { poll: { timeout: 15_000 } },
  },
}
