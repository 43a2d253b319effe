// A large-file result whose one hunk holds 300,000 lines (150,000 a side, the
// most the back end still compares line by line): the cards build only the
// rows in view, and the timings of the first screen and of scrolling are
// recorded (a benchmark: figures go to the output folder and
// docs/benchmarks.md; the only bound checked is a generous one around the
// 1 s target).
import fs from 'node:fs'
import { afterAll, beforeAll, expect, test } from 'vitest'
import { recordBenchmark, renderTimings, scrollFrames, withMainThreadWork } from './support/measure'
import { openSession, type Session } from './support/session'
import { cardHeaderText, hunkPosition, typePathInPicker } from './support/ui'

const SIDE_LINES = 150_000
const TARGET_MS = 1000

let session: Session

// No line of one side appears on the other: one replacement of every line.
function writeSide(file: string, tag: string) {
  const lines = Array.from({ length: SIDE_LINES }, (_, i) => `${tag} ${i} ${'x'.repeat(i % 40)}`)
  fs.writeFileSync(file, lines.join('\n') + '\n')
}

beforeAll(async () => {
  session = await openSession()
  writeSide(session.file('before.txt'), 'before')
  writeSide(session.file('after.txt'), 'after')
})

afterAll(() => session?.close())

test('a 300,000-line hunk shows its first screen within the target and scrolls on the row window', async () => {
  const { page, browser } = session
  for (const [button, name] of [['first', 'before.txt'], ['last', 'after.txt']] as const) {
    await page.locator('.home-file-btn')[button]().click()
    await typePathInPicker(page, session.file(name))
  }
  await page.getByRole('button', { name: '大文件对比' }).click()

  const timings = await renderTimings(page, 'big', 120_000)
  await expect.poll(() => hunkPosition(page)).toBe('1/1')
  const firstScreenRows = await page.locator('.big-line').count()
  const header = await cardHeaderText(page.locator('.big-card').first())

  const scroll = (step: number, frames: number) =>
    withMainThreadWork(browser.context, page, () => scrollFrames(page, '.big-pane', '.big-line', step, frames))
  const smooth = await scroll(76, 240) // three rows a frame
  const fast = await scroll(25.375 * 2500, 130) // 2,500 rows a frame, to past the end
  const lastRow = (await page.locator('.big-line').last().textContent()) ?? ''

  const report = {
    lines: 2 * SIDE_LINES,
    ...timings,
    targetMs: TARGET_MS,
    firstScreenRows,
    smoothScroll: smooth,
    fastScroll: fast,
  }
  await recordBenchmark(page, 'big-interface-benchmark.json', 'large-file view benchmark', report)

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
