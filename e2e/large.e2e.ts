// A 1,000,000-line comparison in the browser: the grid builds only the row
// window however long the result, and the timings of the first screen and of
// scrolling are recorded (a benchmark: figures are written to the output
// folder and docs/benchmarks.md, never compared against a limit here).
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, expect, test } from 'vitest'
import { openBrowser, type OpenBrowser } from './support/browser'
import { recordBenchmark, renderTimings, scrollFrames } from './support/measure'
import { startServe, type Served } from './support/serve'
import { hunkPosition, pickFileThroughPicker } from './support/ui'

const LINES = 1_000_000
// One changed line in every CHANGE_EVERY: 1,000 hunks spread over the file.
const CHANGE_EVERY = 1000

let served: Served
let browser: OpenBrowser
let dir: string

function writeLines(file: string, changed: boolean) {
  const fd = fs.openSync(file, 'w')
  const chunk: string[] = []
  for (let i = 0; i < LINES; i++) {
    chunk.push(changed && i % CHANGE_EVERY === 500 ? `line ${i} changed` : `line ${i}`)
    if (chunk.length === 50_000) {
      fs.writeSync(fd, chunk.join('\n') + '\n')
      chunk.length = 0
    }
  }
  if (chunk.length) fs.writeSync(fd, chunk.join('\n') + '\n')
  fs.closeSync(fd)
}

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-large-'))
  writeLines(path.join(dir, 'left.txt'), false)
  writeLines(path.join(dir, 'right.txt'), true)
  served = await startServe()
  browser = await openBrowser()
  await browser.page.goto(served.url)
})

afterAll(async () => {
  await browser?.close()
  await served?.stop()
  fs.rmSync(dir, { recursive: true, force: true })
})

test('a 1,000,000-line result shows its first screen and scrolls on the row window', async () => {
  const page = browser.page
  await pickFileThroughPicker(page, page.locator('.home-file-btn').first(), path.join(dir, 'left.txt'))
  await pickFileThroughPicker(page, page.locator('.home-file-btn').last(), path.join(dir, 'right.txt'))
  await page.getByRole('button', { name: '开始文件对比' }).click()

  const timings = await renderTimings(page, 'diff', 180_000)
  await expect.poll(() => hunkPosition(page), { timeout: 30_000 }).toBe(`1/${LINES / CHANGE_EVERY}`)
  const firstScreenRows = await page.locator('.diff-row').count()
  const scroll = (step: number, frames: number) => scrollFrames(page, '.text-pane', '.diff-row', step, frames)

  const smooth = await scroll(66, 240) // three rows a frame
  const fast = await scroll(22 * 4000, 300) // 4,000 rows a frame, to past the end
  // scrolled to the end, the last line is built
  const lastRow = (await page.locator('.diff-row').last().textContent()) ?? ''
  const jumpStart = Date.now()
  await page.locator('[data-nav="prev"]').click() // wraps from hunk 1 to the last
  await expect.poll(() => hunkPosition(page)).toBe(`${LINES / CHANGE_EVERY}/${LINES / CHANGE_EVERY}`)
  const jumpMs = Date.now() - jumpStart

  const report = {
    lines: LINES,
    hunks: LINES / CHANGE_EVERY,
    ...timings,
    firstScreenRows,
    smoothScroll: smooth,
    fastScroll: fast,
    jumpToLastHunkMs: jumpMs,
  }
  await recordBenchmark(page, 'interface-benchmark.json', 'interface benchmark', report)

  // The row window: the visible rows plus 12 above and 12 below, whatever
  // the length of the result.
  for (const rows of [firstScreenRows, smooth.maxRows, fast.maxRows]) {
    expect(rows).toBeGreaterThan(24)
    expect(rows).toBeLessThanOrEqual(60)
  }
  expect(lastRow).toContain(`${LINES}line ${LINES - 1}`)
})

test('with long lines wrapping, the same result still scrolls on the row window', async () => {
  const page = browser.page
  await page.locator('[data-option="wrap"]').click()
  await page.locator('.text-pane').evaluate((el) => (el.scrollTop = 0))
  const switchStart = Date.now()
  await expect.poll(() => page.locator('.text-grid--wrap').count()).toBe(1)
  const wrapOnMs = Date.now() - switchStart
  const scroll = (step: number, frames: number) => scrollFrames(page, '.text-pane', '.diff-row', step, frames)
  const smooth = await scroll(66, 240)
  const fast = await scroll(22 * 4000, 300)
  await recordBenchmark(page, 'interface-benchmark-wrap.json', 'interface benchmark, lines wrapping', {
    lines: LINES,
    wrapOnMs,
    smoothScroll: smooth,
    fastScroll: fast,
  })
  for (const rows of [smooth.maxRows, fast.maxRows]) {
    expect(rows).toBeGreaterThan(24)
    expect(rows).toBeLessThanOrEqual(60)
  }
  await page.locator('[data-option="wrap"]').click()
})
