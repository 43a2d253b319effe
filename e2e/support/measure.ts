// Measures taken inside the page for the browser benchmarks.
import fs from 'node:fs'
import path from 'node:path'
import type { BrowserContext, Page } from 'playwright-core'
import { outputDir } from './serve'

export interface ScrollRun {
  frames: number
  maxRows: number
  frameMsP50: number
  frameMsP95: number
  frameMsMax: number
}

// Scrolls the element `pane` by `step` pixels per frame for `frames` frames,
// counting the elements matching `row` after each frame and timing the
// frames.
export function scrollFrames(page: Page, pane: string, row: string, step: number, frames: number): Promise<ScrollRun> {
  return page.evaluate(
    ({ pane, row, step, frames }) =>
      new Promise<ScrollRun>((resolve) => {
        const el = document.querySelector(pane) as HTMLElement
        const deltas: number[] = []
        let maxRows = 0
        let last = performance.now()
        let n = 0
        const tick = () => {
          const now = performance.now()
          deltas.push(now - last)
          last = now
          maxRows = Math.max(maxRows, document.querySelectorAll(row).length)
          if (++n > frames) {
            deltas.shift()
            deltas.sort((a, b) => a - b)
            const at = (q: number) =>
              Math.round(deltas[Math.min(deltas.length - 1, Math.floor(q * deltas.length))] * 10) / 10
            resolve({ frames, maxRows, frameMsP50: at(0.5), frameMsP95: at(0.95), frameMsMax: at(1) })
            return
          }
          el.scrollTop += step
          requestAnimationFrame(tick)
        }
        requestAnimationFrame(tick)
      }),
    { pane, row, step, frames },
  )
}

// Main-thread time of the page by kind (Chromium's Performance domain):
// what the page itself spends, whatever else the machine is busy with.
const WORK_KINDS = ['ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration', 'TaskDuration'] as const

// Runs `scroll` and adds the page's main-thread milliseconds per frame of
// each kind to its figures (ScriptMsPerFrame, …).
export async function withMainThreadWork(
  context: BrowserContext,
  page: Page,
  scroll: () => Promise<ScrollRun>,
): Promise<ScrollRun & Record<string, number>> {
  const cdp = await context.newCDPSession(page)
  await cdp.send('Performance.enable')
  const seconds = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics')
    return WORK_KINDS.map((k) => metrics.find((m) => m.name === k)?.value ?? 0)
  }
  const before = await seconds()
  const run = await scroll()
  const after = await seconds()
  await cdp.detach()
  const perFrame = WORK_KINDS.map((k, i) => [
    k.replace('Duration', 'MsPerFrame'),
    Math.round(((after[i] - before[i]) * 100_000) / run.frames) / 100,
  ])
  return { ...run, ...Object.fromEntries(perFrame) }
}

// Waits for a view's first screen after its reply (the marks `${name}-request`,
// `${name}-reply` and the measure `${name}-render` that the view records) and
// reads the two spans.
export async function renderTimings(
  page: Page,
  name: string,
  timeout: number,
): Promise<{ requestToReplyMs: number; replyToFirstScreenMs: number }> {
  await page.waitForFunction((n) => performance.getEntriesByName(`${n}-render`).length > 0, name, { timeout, polling: 100 })
  return page.evaluate((n) => {
    const request = performance.getEntriesByName(`${n}-request`).at(-1)!.startTime
    const reply = performance.getEntriesByName(`${n}-reply`).at(-1)!.startTime
    const render = performance.getEntriesByName(`${n}-render`).at(-1)!.duration
    return { requestToReplyMs: Math.round(reply - request), replyToFirstScreenMs: Math.round(render) }
  }, name)
}

// Writes a benchmark's figures, with the browser's version, to
// build/e2e-output/`file` and prints them under `label`, for
// docs/benchmarks.md.
export async function recordBenchmark(page: Page, file: string, label: string, figures: object): Promise<void> {
  const chromium = page.context().browser()?.version() ?? (await page.evaluate(() => navigator.userAgent))
  const report = JSON.stringify({ ...figures, chromium }, null, 2)
  fs.mkdirSync(outputDir, { recursive: true })
  fs.writeFileSync(path.join(outputDir, file), report + '\n')
  console.log(label, report)
}
