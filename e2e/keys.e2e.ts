// The shared key table in every view, through a real `sidelane serve` and
// Chromium: each row presses keys and checks what the page then shows.
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot } from './support/browser'
import { openSession, type Session } from './support/session'
import { compareFromHome, hunkPosition, openFromLaunch, toast } from './support/ui'

const lines = (...l: string[]) => l.map((x) => `${x}\n`).join('')

let session: Session
beforeAll(async () => {
  session = await openSession({
    'left.txt': lines('a', 'b', 'c', 'd', 'e', 'f'),
    'right.txt': lines('a', 'B', 'C', 'd', 'E', 'f'),
    'base.txt': lines('x', 'm', 'y'),
    'mine.txt': lines('x L', 'm', 'y L'),
    'theirs.txt': lines('x R', 'm', 'y R'),
  })
  const fs = await import('node:fs')
  for (const side of ['L', 'R']) {
    fs.mkdirSync(session.file(`${side}/sub`), { recursive: true })
    fs.writeFileSync(session.file(`${side}/sub/n.txt`), side)
    fs.writeFileSync(session.file(`${side}/top.txt`), side === 'L' ? 'one' : 'two!')
  }
})
afterAll(() => session?.close())

const page = () => session.page
const chipText = async (name: string) =>
  (await page().locator(`[data-chip="${name}"]`).textContent())?.replace(/\s+/g, ' ').trim()
const press = (keys: string) => page().keyboard.press(keys)

interface KeyRow {
  keys: string
  // What the page shows afterwards.
  shows: () => Promise<unknown>
  expected: unknown
}

async function runTable(rows: KeyRow[]) {
  for (const row of rows) {
    await press(row.keys)
    await expect.poll(row.shows, { message: row.keys }).toEqual(row.expected)
  }
}

describe('keys', () => {
  test('help overlay opens with F1, "?" and its button, lists the table and closes with Escape', async () => {
    const help = page().locator('[data-key-help]')
    for (const open of [() => press('F1'), () => press('Shift+?'), () => page().locator('[data-action="help"]').click()]) {
      await open()
      await help.waitFor()
      expect(await help.locator('[data-key-group="text"]').textContent()).toContain('Alt+↓')
      expect(await help.locator('[data-key-group="three"]').textContent()).toContain('Alt+4')
      expect(await help.locator('[data-key-group="text"]').textContent()).toContain('Ctrl+Shift+Z')
      expect(await help.locator('[data-key-group="textSearch"]').textContent()).toContain('Shift+Enter')
      // the close button has the focus, and Tab stays useful inside
      expect(await page().evaluate(() => document.activeElement?.getAttribute('data-action'))).toBe('close-help')
      await press('Escape')
      await help.waitFor({ state: 'detached' })
    }
  })

  test('the help overlay is opaque in both themes, under the pointer too', async () => {
    await openFromLaunch(page(), 'text', session.file('left.txt'), session.file('right.txt'))
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    await press('F1')
    const help = page().locator('[data-key-help]')
    await help.hover()
    for (const theme of ['dark', 'light']) {
      await page().evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
      // a colour with an alpha part lets the view behind show through
      expect(await help.evaluate((el) => getComputedStyle(el).backgroundColor), theme).toMatch(/^rgb\(/)
      await screenshot(page(), `key-help-${theme}`)
    }
    await page().evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'))
    await press('Escape')
    await help.waitFor({ state: 'detached' })
  })

  test('text view: steps, adopts, toggles the rules panel and compares again', async () => {
    await openFromLaunch(page(), 'text', session.file('left.txt'), session.file('right.txt'))
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    await runTable([
      { keys: 'Alt+ArrowDown', shows: () => hunkPosition(page()), expected: '2/2' },
      { keys: 'F7', shows: () => hunkPosition(page()), expected: '1/2' },
      { keys: 'Shift+F7', shows: () => hunkPosition(page()), expected: '2/2' },
      { keys: 'Alt+ArrowUp', shows: () => hunkPosition(page()), expected: '1/2' },
      { keys: 'Alt+ArrowLeft', shows: () => chipText('decisions'), expected: '已裁决 1 处' },
      { keys: 'Alt+ArrowLeft', shows: () => chipText('decisions'), expected: '已裁决 0 处' },
      { keys: 'Alt+ArrowRight', shows: () => page().locator('.diff-row--cursor [data-adopt="right"]').first().textContent(), expected: '✓右' },
      { keys: 'Control+Shift+R', shows: () => page().locator('.text-rules').count(), expected: 1 },
      { keys: 'Escape', shows: () => page().locator('.text-rules').count(), expected: 0 },
      // comparing again would drop the decision: it asks, and Escape keeps it
      { keys: 'F5', shows: () => page().locator('[data-answer]').count(), expected: 2 },
      { keys: 'Escape', shows: () => page().locator('[data-answer]').count(), expected: 0 },
    ])
    expect(await chipText('decisions')).toBe('已裁决 1 处')
    // agreed to, it starts again without decisions
    await press('F5')
    await page().locator('[data-answer="continue"]').click()
    await expect.poll(() => chipText('decisions')).toBe('已裁决 0 处')
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    // the current hunk is outlined and in view
    const cursor = page().locator('.diff-row--cursor').first()
    expect(await cursor.evaluate((el) => getComputedStyle(el).boxShadow)).not.toBe('none')
    // only the first row of each hunk puts its adopt buttons in the Tab order
    const tabbable = await page().locator('[data-adopt]:not([tabindex="-1"])').count()
    expect(tabbable).toBe(4)
    // Ctrl+S opens the save dialog; Escape closes it without saving
    await press('Control+s')
    await page().getByRole('dialog').waitFor()
    await press('Escape')
    await page().getByRole('dialog').waitFor({ state: 'detached' })
  })

  test('keys do nothing in a text field, except Escape', async () => {
    await press('Control+Shift+R')
    const field = page().locator('[data-field="ignoreLinePatterns"]')
    await field.focus()
    await field.press('Shift+?')
    await field.press('F7')
    expect(await field.inputValue()).toBe('?')
    expect(await page().locator('[data-key-help]').count()).toBe(0)
    expect(await hunkPosition(page())).toBe('1/2')
    await field.fill('')
    await field.press('Escape')
    await expect.poll(() => page().locator('.text-rules').count()).toBe(0)
  })

  test('merge view: steps through conflicts and takes a side for the current one', async () => {
    await page().evaluate(
      (paths) => (window as unknown as { sidelaneOpen(r: unknown): void }).sidelaneOpen({ kind: 'three', paths }),
      [session.file('base.txt'), session.file('mine.txt'), session.file('theirs.txt')],
    )
    await expect.poll(() => chipText('conflicts')).toBe('☰ 冲突 2')
    const current = () => page().locator('.three-card.key-current').getAttribute('data-region')
    const first = await page().locator('.three-card--conflict').first().getAttribute('data-region')
    const second = await page().locator('.three-card--conflict').nth(1).getAttribute('data-region')
    const chosen = (region: string | null, choice: string) =>
      page().locator(`[data-region="${region}"] [data-choice="${choice}"]`).getAttribute('class')
    await runTable([
      { keys: 'Alt+ArrowDown', shows: current, expected: first },
      { keys: 'F7', shows: current, expected: second },
      { keys: 'Shift+F7', shows: current, expected: first },
      { keys: 'Alt+1', shows: () => chosen(first, 'left'), expected: 'ui-btn ui-btn--accent' },
      { keys: 'Alt+2', shows: () => chosen(first, 'right'), expected: 'ui-btn ui-btn--accent' },
      { keys: 'Alt+3', shows: () => chosen(first, 'base'), expected: 'ui-btn ui-btn--accent' },
      { keys: 'Alt+4', shows: () => chosen(first, 'both'), expected: 'ui-btn ui-btn--accent' },
      { keys: 'Control+s', shows: () => toast(page()).textContent(), expected: '还有 1 处冲突未裁决' },
    ])
    // leaving drops the decision: it asks, and the next test starts at home
    await press('Alt+Home')
    await page().locator('[data-answer="continue"]').click()
    await page().locator('.home').waitFor()
  })

  test('large-file view: steps between hunks', async () => {
    await compareFromHome(page(), session.file('left.txt'), session.file('right.txt'))
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    const current = () => page().locator('.big-card--current').getAttribute('data-hunk')
    await runTable([
      { keys: 'F7', shows: () => hunkPosition(page()), expected: '2/2' },
      { keys: 'Alt+ArrowUp', shows: current, expected: '0' },
      { keys: 'Alt+ArrowDown', shows: current, expected: '1' },
      { keys: 'Shift+F7', shows: () => hunkPosition(page()), expected: '1/2' },
    ])
  })

  test('folder view: rows move, fold and open; Ctrl+F reaches the filter; Alt+Home goes home', async () => {
    await openFromLaunch(page(), 'dir', session.file('L'), session.file('R'))
    await page().locator('[data-chip="changed"]').waitFor()
    await page().locator('[data-field="differencesOnly"]').uncheck()
    await page().locator('[data-path="sub"]').waitFor()
    const selected = () => page().locator('.dirtree-row--selected').getAttribute('data-path')
    await page().locator('.dir-pane').focus()
    await runTable([
      { keys: 'ArrowDown', shows: selected, expected: 'sub' },
      { keys: 'ArrowLeft', shows: () => page().locator('[data-path="sub/n.txt"]').count(), expected: 0 },
      { keys: 'ArrowRight', shows: () => page().locator('[data-path="sub/n.txt"]').count(), expected: 1 },
      { keys: 'ArrowDown', shows: selected, expected: 'sub/n.txt' },
      { keys: 'ArrowDown', shows: selected, expected: 'top.txt' },
      { keys: 'ArrowUp', shows: selected, expected: 'sub/n.txt' },
      {
        keys: 'Control+f',
        shows: () => page().evaluate(() => document.activeElement?.getAttribute('data-field')),
        expected: 'filter',
      },
    ])
    await page().locator('.dir-pane').focus()
    await press('ArrowDown')
    await press('Enter')
    await page().locator('.text-view').waitFor()
    await press('Alt+Home')
    await page().locator('.home').waitFor()
  })
})
