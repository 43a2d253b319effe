// The text view's folds of equal lines, wrapped long lines and "go to line",
// against `serve`: hunk moves, search and a line to go to reach rows inside
// folds; wrapped halves of one row stay side by side at one height.
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshotThemes } from './support/browser'
import { openSession, type Session } from './support/session'
import { hunkPosition, openFromLaunch } from './support/ui'

// 200 lines changed at lines 50 and 150 (from 0), a needle at line 180.
const LINES = 200
const text = (changed: boolean) =>
  Array.from({ length: LINES }, (_, i) =>
    i === 180 ? 'the needle line' : changed && (i === 50 || i === 150) ? `changed ${i}` : `line ${i}`,
  ).join('\n') + '\n'
// A 2,000-character line against a 1,000-character one, among short lines.
const wrapText = (long: string) => ['first', long, 'third', 'fourth'].join('\n') + '\n'

let session: Session
const page = () => session.page
const folds = () => page().locator('[data-fold]')
const foldTexts = () => folds().allTextContents()
const pane = () => page().locator('.text-pane')

// Whether the row showing `line` (from 1) of a side shows in the pane.
async function lineInView(side: 0 | 1, line: number): Promise<boolean> {
  return page().evaluate(
    ({ side, line }) => {
      const view = document.querySelector('.text-pane')!.getBoundingClientRect()
      return [...document.querySelectorAll('.text-rows > [data-row]')].some((row) => {
        const half = row.querySelectorAll('.text-half')[side]
        const box = row.getBoundingClientRect()
        return half?.querySelector('.diff-linenum')?.textContent === String(line) && box.bottom > view.top + 4 && box.top < view.bottom - 4
      })
    },
    { side, line },
  )
}

beforeAll(async () => {
  session = await openSession({
    'left.txt': text(false),
    'right.txt': text(true),
    'long-left.txt': wrapText('a'.repeat(2000)),
    'long-right.txt': wrapText('b'.repeat(1000)),
  })
})
afterAll(() => session?.close())

describe('folding equal lines', () => {
  test('folds leave context around changes, open on click or Enter, and hunk moves cross them', async () => {
    await openFromLaunch(page(), 'text', session.file('left.txt'), session.file('right.txt'))
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    await page().locator('[data-option="fold"]').click()
    // 0–46 | 47–49 · 50 · 51–53 | 54–146 | 147–149 · 150 · 151–153 | 154–199
    await expect.poll(foldTexts).toEqual([
      expect.stringContaining('47'),
      expect.stringContaining('93'),
      expect.stringContaining('46'),
    ])
    expect(await page().locator('.text-rows > [data-row]').count()).toBe(3 + 2 * 7)
    await screenshotThemes(page(), 'text-folds-zh')

    await page().locator('[data-nav="next"]').click()
    await expect.poll(() => hunkPosition(page())).toBe('2/2')
    expect(await lineInView(1, 151)).toBe(true)
    await page().locator('[data-nav="next"]').click()
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    expect(await lineInView(0, 51)).toBe(true)

    // 20 more at the top of the middle fold, then the rest of it by Enter
    await folds().nth(1).locator('[data-fold-open="above"]').click()
    await expect.poll(foldTexts).toEqual([expect.stringContaining('47'), expect.stringContaining('73'), expect.stringContaining('46')])
    expect(await lineInView(0, 60)).toBe(true)
    await folds().nth(1).locator('[data-fold-open="all"]').focus()
    await page().keyboard.press('Enter')
    // the rest of the middle fold shows; the last fold is now below the row window
    await expect.poll(foldTexts).toEqual([expect.stringContaining('47')])

    // context 0: the first hunk's row comes right after the first fold
    await page().locator('[data-option="foldContext"]').fill('0')
    await page().locator('[data-option="foldContext"]').press('Enter')
    await expect.poll(() => page().locator('.text-rows > [data-row]').nth(1).getAttribute('class')).toContain('diff-row--mod')
    expect(await folds().first().textContent()).toContain('50')
    // out of range is brought back in
    await page().locator('[data-option="foldContext"]').fill('99')
    await page().locator('[data-option="foldContext"]').press('Enter')
    await expect.poll(() => page().locator('[data-option="foldContext"]').inputValue()).toBe('20')
    await page().locator('[data-option="foldContext"]').fill('3')
    await page().locator('[data-option="foldContext"]').press('Enter')
  })

  test('a search match inside a fold opens it', async () => {
    await page().locator('[data-nav="next"]').click()
    await expect.poll(() => hunkPosition(page())).toBe('2/2')
    // the last fold, hiding lines 155–200
    await expect.poll(() => folds().last().textContent()).toContain('46')
    await page().keyboard.press('Control+f')
    await page().locator('[data-field="search"]').fill('needle')
    await expect.poll(() => page().locator('.text-hit--current').count()).toBe(1)
    await expect.poll(() => lineInView(0, 181)).toBe(true)
    expect(await foldTexts()).toEqual([])
    await page().locator('[data-search="close"]').click()
  })

  test('Ctrl+G goes to a line of either side, opening its fold, and refuses numbers the side lacks', async () => {
    await page().keyboard.press('Control+g')
    const field = page().locator('[data-goto="line"]')
    await field.fill('201')
    await field.press('Enter')
    expect(await page().locator('[data-goto="refusal"]').textContent()).toContain('200')
    await page().locator('[data-goto="side"]').selectOption('right')
    await field.fill('20')
    await field.press('Enter')
    await expect.poll(() => page().locator('[data-prompt="goto"]').count()).toBe(0)
    await expect.poll(() => lineInView(1, 20)).toBe(true)
    await expect.poll(() => folds().count()).toBe(0)

    // in English, folded again
    await page().getByRole('button', { name: 'EN', exact: true }).click()
    await page().locator('[data-option="fold"]').click()
    await openFromLaunch(page(), 'text', session.file('right.txt'), session.file('left.txt'))
    await page().locator('[data-option="fold"]').click()
    await expect.poll(() => folds().first().textContent()).toContain('47 equal lines folded')
    await screenshotThemes(page(), 'text-folds-en')
    await page().keyboard.press('Control+g')
    await page().locator('[data-goto="line"]').fill('x')
    await page().locator('[data-goto="line"]').press('Enter')
    expect(await page().locator('[data-goto="refusal"]').textContent()).toBe('The line number must be between 1 and 200')
    await page().keyboard.press('Escape')
    await page().locator('[data-option="fold"]').click()
    await page().getByRole('button', { name: '中文', exact: true }).click()
  })
})

describe('wrapping long lines', () => {
  test('a 2,000-character line wraps inside its half and the two halves stay one row high', async () => {
    await openFromLaunch(page(), 'text', session.file('long-left.txt'), session.file('long-right.txt'))
    await expect.poll(() => hunkPosition(page())).toBe('1/1')
    const rowBoxes = () =>
      page().evaluate(() =>
        [...document.querySelectorAll('.text-rows > [data-row]')].map((row) => {
          const [l, r] = [...row.querySelectorAll('.text-half')].map((h) => h.getBoundingClientRect())
          const box = row.getBoundingClientRect()
          return { top: box.top, height: box.height, left: [l.top, l.height], right: [r.top, r.height] }
        }),
      )
    expect((await rowBoxes())[1].height).toBe(22)
    await page().locator('[data-option="wrap"]').click()
    await expect.poll(async () => (await rowBoxes())[1].height).toBeGreaterThan(22 * 5)
    const rows = await rowBoxes()
    // the halves of the long row: same top and height
    expect(rows[1].left).toEqual(rows[1].right)
    expect(rows[1].left).toEqual([rows[1].top, rows[1].height])
    // rows follow one another without overlap or gap
    for (let i = 1; i < rows.length; i++) expect(rows[i].top).toBeCloseTo(rows[i - 1].top + rows[i - 1].height, 0)
    // the sizer is as tall as the rows drawn
    const sized = await page().evaluate(() => (document.querySelector('.text-sizer') as HTMLElement).getBoundingClientRect().height)
    expect(sized).toBeCloseTo(rows.reduce((s, r) => s + r.height, 0), 0)
    expect(await pane().evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true)
    await screenshotThemes(page(), 'text-wrap-zh')
    await page().getByRole('button', { name: 'EN', exact: true }).click()
    await screenshotThemes(page(), 'text-wrap-en')
    await page().getByRole('button', { name: '中文', exact: true }).click()

    await page().locator('[data-option="wrap"]').click()
    await expect.poll(async () => (await rowBoxes())[1].height).toBe(22)
  })
})
