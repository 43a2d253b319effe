// Measures taken inside the page for the browser benchmarks.
import type { Page } from 'playwright-core'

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
