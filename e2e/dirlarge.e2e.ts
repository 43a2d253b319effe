// A 200,000-entry folder comparison in the browser: the list builds only
// the row window, a keystroke in the filter updates it quickly, and the
// truncated side shows its warning. The timings are recorded (a benchmark:
// figures go to the output folder and docs/benchmarks.md); only generous
// bounds are checked here, far above the targets, to catch a list that
// builds every row again.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, expect, test } from 'vitest'
import { openBrowser, type OpenBrowser } from './support/browser'
import { recordBenchmark, renderTimings, scrollFrames } from './support/measure'
import { outputDir, startServe, type Served } from './support/serve'
import { ensureLargeTrees, leftRoot, rightRoot } from './support/largeTrees'
import { openFromLaunch } from './support/ui'

let served: Served
let browser: OpenBrowser
let treeMs = 0

beforeAll(async () => {
  treeMs = ensureLargeTrees()
  served = await startServe()
  browser = await openBrowser()
  await browser.page.goto(served.url)
}, 600_000)

afterAll(async () => {
  await browser?.close()
  await served?.stop()
})

interface KeystrokeRun {
  keystrokes: number
  msP50: number
  msP90: number
  msMax: number
  rowsAfterLast: number
}

test('a 200,000-entry result shows its first screen, scrolls and filters on the row window', async () => {
  const page = browser.page
  await page.getByText('暂无最近记录').waitFor()
  await openFromLaunch(page, 'dir', leftRoot, rightRoot)

  const timings = await renderTimings(page, 'dir', 300_000)
  const firstScreenRows = await page.locator('.dirtree-row').count()
  const warning = await page.locator('.dir-warning').textContent()
  const chips = (await page.locator('.dir-view .diff-stat-chip').allTextContents()).map((c) => c.trim())

  // All entries, so that the list is as long as the result.
  await page.locator('[data-field="differencesOnly"]').uncheck()
  const entries = await page.evaluate(() => (document.querySelector('.dir-sizer') as HTMLElement).offsetHeight / 26)

  const scroll = (step: number, frames: number) => scrollFrames(page, '.dir-pane', '.dirtree-row', step, frames)
  const smooth = await scroll(78, 240) // three rows a frame
  const fast = await scroll(26 * 1000, 240) // 1,000 rows a frame, to past the end
  const lastRow = await page.locator('.dirtree-row').last().getAttribute('data-path')

  // Types into the filter one character at a time, then deletes them again,
  // timing each keystroke from the input event to the next painted frame.
  const keystrokes = await page.evaluate(
    (words) =>
      (async (): Promise<KeystrokeRun> => {
        const input = document.querySelector('[data-field="filter"]') as HTMLInputElement
        const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)))
        const times: number[] = []
        const steps: string[] = []
        for (const word of words) {
          for (let k = 1; k <= word.length; k++) steps.push(word.slice(0, k))
          for (let k = word.length - 1; k >= 0; k--) steps.push(word.slice(0, k))
        }
        // the final step leaves the last word typed, to check the list
        steps.push(words.at(-1)!)
        let rows = 0
        for (const value of steps) {
          const start = performance.now()
          input.value = value
          input.dispatchEvent(new Event('input'))
          await painted()
          times.push(performance.now() - start)
          rows = (document.querySelector('.dir-sizer') as HTMLElement | null)?.offsetHeight ?? 0
        }
        times.sort((a, b) => a - b)
        const at = (q: number) => Math.round(times[Math.min(times.length - 1, Math.floor(q * times.length))] * 10) / 10
        return { keystrokes: times.length, msP50: at(0.5), msP90: at(0.9), msMax: at(1), rowsAfterLast: rows / 26 }
      })(),
    ['D07', 'd123/F4'],
  )
  const filteredRows = await page.locator('.dirtree-row').count()

  const report = {
    entries,
    chips,
    ...timings,
    firstScreenRows,
    smoothScroll: smooth,
    fastScroll: fast,
    filterKeystrokes: keystrokes,
    treeWriteMs: treeMs,
  }
  await recordBenchmark(page, 'dir-benchmark.json', 'folder view benchmark', report)

  expect(warning).toBe('条目数超过 200000，结果已截断')
  expect(entries).toBeGreaterThan(200_000)
  // "d123/f4" with every entry shown: f400..f499 of d123, bar the missing
  // ones, under the folder d123 itself, and nothing else (the new g-files do
  // not match).
  expect(keystrokes.rowsAfterLast).toBeGreaterThan(91)
  expect(keystrokes.rowsAfterLast).toBeLessThanOrEqual(101)
  expect(lastRow).toMatch(/^d\d{3}\/[fg]\d{3}\.txt$/)
  // The row window, whatever the length of the list.
  for (const rows of [firstScreenRows, smooth.maxRows, fast.maxRows, filteredRows]) {
    expect(rows).toBeGreaterThan(0)
    expect(rows).toBeLessThanOrEqual(80)
  }
  // Generous bounds, far above the targets (1 s and 100 ms).
  expect(timings.replyToFirstScreenMs).toBeLessThan(5000)
  expect(keystrokes.msP90).toBeLessThan(1000)
})
