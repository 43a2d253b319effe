// A large-file result whose one hunk holds 300,000 lines (150,000 a side, the
// most the back end still compares line by line): the cards build only the
// rows in view, and the timings of the first screen and of scrolling are
// recorded (a benchmark: figures go to the output folder and
// docs/benchmarks.md; the only bound checked is a generous one around the
// 1 s target).
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, expect, test } from 'vitest'
import { openBrowser, type OpenBrowser } from './support/browser'
import { outputDir, startServe, type Served } from './support/serve'
import { cardHeaderText, hunkPosition, pickFileThroughPicker } from './support/ui'

const SIDE_LINES = 150_000
const TARGET_MS = 1000

let served: Served
let browser: OpenBrowser
let dir: string

// No line of one side appears on the other: one replacement of every line.
function writeSide(file: string, tag: string) {
  const lines = Array.from({ length: SIDE_LINES }, (_, i) => `${tag} ${i} ${'x'.repeat(i % 40)}`)
  fs.writeFileSync(file, lines.join('\n') + '\n')
}

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-bigbench-'))
  writeSide(path.join(dir, 'before.txt'), 'before')
  writeSide(path.join(dir, 'after.txt'), 'after')
  served = await startServe()
  browser = await openBrowser()
  await browser.page.goto(served.url)
})

afterAll(async () => {
  await browser?.close()
  await served?.stop()
  fs.rmSync(dir, { recursive: true, force: true })
})

interface ScrollRun {
  frames: number
  maxRows: number
  frameMsP50: number
  frameMsP95: number
  frameMsMax: number
}

// Main-thread time of the page by kind (Chromium's Performance domain), in
// milliseconds per frame of a scroll run: what the page itself spends,
// whatever else the machine is busy with.
const WORK_KINDS = ['ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration', 'TaskDuration'] as const
type Work = Record<(typeof WORK_KINDS)[number], number>

test('a 300,000-line hunk shows its first screen within the target and scrolls on the row window', async () => {
  const page = browser.page
  await pickFileThroughPicker(page, page.locator('.home-file-btn').first(), path.join(dir, 'before.txt'))
  await pickFileThroughPicker(page, page.locator('.home-file-btn').last(), path.join(dir, 'after.txt'))
  await page.getByRole('button', { name: '大文件对比' }).click()

  await page.waitForFunction(() => performance.getEntriesByName('big-render').length > 0, null, {
    timeout: 120_000,
    polling: 100,
  })
  await expect.poll(() => hunkPosition(page)).toBe('1/1')
  const timings = await page.evaluate(() => {
    const request = performance.getEntriesByName('big-request').at(-1)!.startTime
    const reply = performance.getEntriesByName('big-reply').at(-1)!.startTime
    const render = performance.getEntriesByName('big-render').at(-1)!.duration
    return { requestToReplyMs: Math.round(reply - request), replyToFirstScreenMs: Math.round(render) }
  })
  const firstScreenRows = await page.locator('.big-line').count()
  const header = await cardHeaderText(page.locator('.big-card').first())

  // Scrolls the pane by `step` pixels per frame for `frames` frames, counting
  // the built rows after each frame.
  const scroll = (step: number, frames: number) =>
    page.evaluate(
      ({ step, frames }) =>
        new Promise<ScrollRun>((resolve) => {
          const pane = document.querySelector('.big-pane') as HTMLElement
          const deltas: number[] = []
          let maxRows = 0
          let last = performance.now()
          let n = 0
          const tick = () => {
            const now = performance.now()
            deltas.push(now - last)
            last = now
            maxRows = Math.max(maxRows, document.querySelectorAll('.big-line').length)
            if (++n > frames) {
              deltas.shift()
              deltas.sort((a, b) => a - b)
              const at = (q: number) => Math.round(deltas[Math.min(deltas.length - 1, Math.floor(q * deltas.length))] * 10) / 10
              resolve({ frames, maxRows, frameMsP50: at(0.5), frameMsP95: at(0.95), frameMsMax: at(1) })
              return
            }
            pane.scrollTop += step
            requestAnimationFrame(tick)
          }
          requestAnimationFrame(tick)
        }),
      { step, frames },
    )

  const cdp = await browser.context.newCDPSession(page)
  await cdp.send('Performance.enable')
  const work = async (): Promise<Work> => {
    const { metrics } = await cdp.send('Performance.getMetrics')
    const seconds = (name: string) => metrics.find((m) => m.name === name)?.value ?? 0
    return Object.fromEntries(WORK_KINDS.map((k) => [k, seconds(k)])) as Work
  }
  const measured = async (step: number, frames: number) => {
    const before = await work()
    const run = await scroll(step, frames)
    const after = await work()
    const perFrame = Object.fromEntries(
      WORK_KINDS.map((k) => [k.replace('Duration', 'MsPerFrame'), Math.round(((after[k] - before[k]) * 1000 * 100) / frames) / 100]),
    )
    return { ...run, ...perFrame }
  }

  const smooth = await measured(76, 240) // three rows a frame
  const fast = await measured(25.375 * 2500, 130) // 2,500 rows a frame, to past the end
  const lastRow = (await page.locator('.big-line').last().textContent()) ?? ''

  const report = {
    lines: 2 * SIDE_LINES,
    ...timings,
    targetMs: TARGET_MS,
    firstScreenRows,
    smoothScroll: smooth,
    fastScroll: fast,
    chromium: browser.context.browser()?.version() ?? (await page.evaluate(() => navigator.userAgent)),
  }
  fs.mkdirSync(outputDir, { recursive: true })
  fs.writeFileSync(path.join(outputDir, 'big-interface-benchmark.json'), JSON.stringify(report, null, 2) + '\n')
  console.log('large-file view benchmark', JSON.stringify(report, null, 2))

  expect(header).toMatch(/^~ L1-150000 → L1-150000 /)
  // The row window: the rows in view plus the overscan, however long the card.
  for (const rows of [firstScreenRows, smooth.maxRows, fast.maxRows]) {
    expect(rows).toBeGreaterThan(20)
    expect(rows).toBeLessThanOrEqual(80)
  }
  expect(lastRow).toBe(`after ${SIDE_LINES - 1} ${'x'.repeat((SIDE_LINES - 1) % 40)}`)
  // Generous against the target: the machine may be busy with other work.
  expect(timings.replyToFirstScreenMs).toBeLessThan(3 * TARGET_MS)
})
