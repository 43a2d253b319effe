// The text view's tools on real files: long lines, the binary refusal, the
// question before decisions are dropped, Back and Forward, undo and redo,
// the merged preview against the saved bytes, and search far down.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot, screenshotThemes } from './support/browser'
import { openSession, type Session } from './support/session'
import { hunkPosition, openFromLaunch, toast, typePathInPicker } from './support/ui'

// A 400-character line changed at column 300, among short lines.
const LONG = 'x'.repeat(300) + 'OLD' + 'y'.repeat(97)
const LONG_RIGHT = 'x'.repeat(300) + 'NEW' + 'y'.repeat(97)
const LEFT = ['one', LONG, 'three', 'four', 'five'].join('\n') + '\n'
const RIGHT = ['one', LONG_RIGHT, 'three', 'FOUR', 'five'].join('\n') + '\n'
// A C++ pair: a changed string and a changed number under syntax colours.
const CPP = (who: string, code: number) =>
  ['#include <cstdio>', '// prints a greeting', 'int main() {', `  const char* who = "${who}";`, '  std::printf("hello %s\\n", who);', `  return ${code};`, '}'].join('\n') + '\n'
// 500,000 lines with one needle near the end.
const BIG_LINES = 500_000
const bigText = (needleAt: number, changedAt: number) =>
  Array.from({ length: BIG_LINES }, (_, i) => (i === needleAt ? 'the needle line' : i === changedAt ? `changed ${i}` : `line ${i}`)).join('\n') + '\n'

// 340 hunks under long names: the toolbar's widest figures.
const MANY_LEFT = 'quarterly-inventory-report-left-2026.txt'
const MANY_RIGHT = 'quarterly-inventory-report-right-2026.txt'
const manyLines = (changed: string) => Array.from({ length: 1020 }, (_, i) => (i % 3 === 0 ? `${changed} ${i}` : `line ${i}`)).join('\n') + '\n'

let session: Session
const page = () => session.page
const decided = () => page().locator('[data-chip="decisions"]').textContent()
const question = () => page().getByRole('alertdialog')

beforeAll(async () => {
  session = await openSession({
    'left.txt': LEFT,
    'right.txt': RIGHT,
    'left.cpp': CPP('world', 0),
    'right.cpp': CPP('Jim', 1),
    [MANY_LEFT]: manyLines('old'),
    [MANY_RIGHT]: manyLines('new'),
  })
  fs.mkdirSync(session.file('sub'))
  fs.writeFileSync(session.file('sub/other.txt'), 'other\n')
  fs.writeFileSync(session.file('big-left.txt'), bigText(499_990, 10))
  fs.writeFileSync(session.file('big-right.txt'), bigText(499_990, 11))
  // a pair of its own for the test that reads the history: the search test
  // records big-left.txt too
  fs.copyFileSync(session.file('big-left.txt'), session.file('left-early.txt'))
  fs.copyFileSync(session.file('big-right.txt'), session.file('right-early.txt'))
})
afterAll(() => session?.close())

// What is wrong with the text toolbar as drawn: an item outside the bar or
// over another one, a chip or button whose text is cut.
function toolbarFaults(): Promise<string[]> {
  return page().evaluate(() => {
    const bar = document.querySelector('.text-toolbar')!.getBoundingClientRect()
    const items = [...document.querySelectorAll('.text-bar-group > *')].filter((el) => el.getBoundingClientRect().width > 0)
    const name = (el: Element) => el.textContent?.trim() || el.className
    const faults: string[] = []
    items.forEach((el, i) => {
      const box = el.getBoundingClientRect()
      if (box.left < bar.left || box.right > bar.right + 0.5 || box.top < bar.top || box.bottom > bar.bottom + 0.5)
        faults.push(`outside the bar: ${name(el)}`)
      if (!el.classList.contains('text-file') && el.scrollWidth > el.clientWidth + 1) faults.push(`cut: ${name(el)}`)
      for (const other of items.slice(i + 1)) {
        const o = other.getBoundingClientRect()
        const apart = box.right <= o.left + 0.5 || o.right <= box.left + 0.5 || box.bottom <= o.top + 0.5 || o.bottom <= box.top + 0.5
        if (!apart) faults.push(`${name(el)} over ${name(other)}`)
      }
    })
    return faults
  })
}

async function openPair(left: string, right: string) {
  await openFromLaunch(page(), 'text', session.file(left), session.file(right))
}

describe('the text view', () => {
  test('a change at column 300 of a long line is scrolled to and highlighted', async () => {
    await openPair('left.txt', 'right.txt')
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    expect(await page().locator('[data-chip="save-form"]').textContent()).toBe('UTF-8 · LF')
    // the first hunk holds the long line: going there brings the change in view
    const changed = page().locator('.diff-row--cursor .diff-inline--ins', { hasText: 'NEW' })
    await changed.waitFor()
    const cell = page().locator('.diff-row--cursor .diff-line-text').nth(1)
    const [c, box] = [await changed.boundingBox(), await cell.boundingBox()]
    expect(c!.x).toBeGreaterThanOrEqual(box!.x)
    expect(c!.x + c!.width).toBeLessThanOrEqual(box!.x + box!.width)
    // both halves show the same columns, and the adopt buttons do not cover text
    const del = await page().locator('.diff-row--cursor .diff-inline--del', { hasText: 'OLD' }).boundingBox()
    const leftCell = await page().locator('.diff-row--cursor .diff-line-text').first().boundingBox()
    expect(del!.x - leftCell!.x).toBeCloseTo(c!.x - box!.x, 0)
    const adopt = await page().locator('.diff-row--cursor [data-adopt="right"]').first().boundingBox()
    expect(adopt!.x).toBeGreaterThanOrEqual(box!.x + box!.width - 1)
    await screenshotThemes(page(), 'text-long-line')

    // the scroll bar under the grid goes back to the start
    await page().locator('[data-scroll="sideways"]').evaluate((el) => {
      el.scrollLeft = 0
      el.dispatchEvent(new Event('scroll'))
    })
    await expect.poll(async () => (await changed.boundingBox())!.x).toBeGreaterThan(box!.x + box!.width)
  })

  test('undo and redo step through the decisions, by button and by key', async () => {
    const rowOf = (text: string) => page().locator('.diff-row', { hasText: text })
    await rowOf('NEW').locator('[data-adopt="right"]').click()
    await rowOf('FOUR').locator('[data-adopt="right"]').click()
    await expect.poll(decided).toBe('已裁决 2 处')
    await page().locator('[data-action="undo"]').click()
    await expect.poll(decided).toBe('已裁决 1 处')
    await page().keyboard.press('Control+z')
    await expect.poll(decided).toBe('已裁决 0 处')
    expect(await page().locator('[data-action="undo"]').isDisabled()).toBe(true)
    await page().keyboard.press('Control+Shift+Z')
    await expect.poll(decided).toBe('已裁决 1 处')
    await page().locator('[data-action="redo"]').click()
    await expect.poll(decided).toBe('已裁决 2 处')
    expect(await rowOf('FOUR').locator('[data-adopt="right"]').textContent()).toContain('✓右')
  })

  test('the merged preview shows exactly what the save writes', async () => {
    await page().locator('[data-action="preview"]').click()
    const preview = page().locator('[data-view="merged"]')
    await preview.waitFor()
    const shown = await preview.locator('.merged-text').allTextContents()
    // the adopted lines are marked with their side
    expect(await preview.locator('.diff-row--ins').count()).toBe(2)
    await screenshotThemes(page(), 'text-preview')

    const target = session.file('merged.txt')
    await page().locator('[data-action="save"]').click()
    await typePathInPicker(page(), target)
    await expect.poll(() => toast(page()).textContent()).toBe('已保存')
    expect(fs.readFileSync(target, 'utf8')).toBe(shown.join('\n') + '\n')
    expect(shown).toEqual(['one', LONG_RIGHT, 'three', 'FOUR', 'five'])
    await page().locator('[data-action="preview"]').click()
    await page().locator('.text-pane').waitFor()
  })

  test('an option change asks before dropping unsaved decisions', async () => {
    await page().locator('.diff-row', { hasText: 'FOUR' }).locator('[data-adopt="left"]').click()
    await expect.poll(decided).toBe('已裁决 2 处')
    const ignoreCase = page().locator('[data-option="ignoreCase"]')
    await ignoreCase.click()
    await question().waitFor()
    expect(await question().textContent()).toContain('重新对比将清除 2 处已裁决')
    await screenshotThemes(page(), 'text-confirm')
    await question().locator('[data-answer="cancel"]').click()
    expect(await ignoreCase.isChecked()).toBe(false)
    expect(await decided()).toBe('已裁决 2 处')

    await ignoreCase.click()
    await question().locator('[data-answer="continue"]').click()
    await expect.poll(decided).toBe('已裁决 0 处')
    expect(await ignoreCase.isChecked()).toBe(true)
    await expect.poll(() => hunkPosition(page())).toBe('1/1')
  })

  test('a pattern the back end refuses keeps the typed text and the decisions; one that compiles asks first', async () => {
    // a new view, with the options as they start
    await page().locator('button[title="首页"]').click()
    await openPair('left.txt', 'right.txt')
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    await page().locator('.diff-row', { hasText: 'FOUR' }).locator('[data-adopt="right"]').click()
    await expect.poll(decided).toBe('已裁决 1 处')
    await page().locator('[data-action="rules"]').click()
    const field = page().locator('[data-field="ignoreLinePatterns"]')
    await field.fill('(')
    await field.press('Enter')
    await expect.poll(() => toast(page()).textContent()).toMatch(/^忽略规则正则无效 `\(`: /)
    expect(await field.inputValue()).toBe('(')
    expect(await question().count()).toBe(0)
    expect(await decided()).toBe('已裁决 1 处')
    await screenshot(page(), 'text-bad-pattern-dark')

    await field.fill('^four$')
    await field.press('Enter')
    await question().waitFor()
    expect(await question().textContent()).toContain('重新对比将清除 1 处已裁决')
    await question().locator('[data-answer="cancel"]').click()
    expect(await field.inputValue()).toBe('')
    expect(await decided()).toBe('已裁决 1 处')

    await field.fill('^four$')
    await field.press('Enter')
    await question().locator('[data-answer="continue"]').click()
    await expect.poll(decided).toBe('已裁决 0 处')
    expect(await field.inputValue()).toBe('^four$')
    // the left "four" is left out, the right "FOUR" stays an insertion
    await expect.poll(() => page().locator('.diff-row--ins', { hasText: 'FOUR' }).count()).toBe(1)
    await page().locator('[data-action="rules"]').click()
  })

  test('the home button and Back ask too; Back and Forward move between views', async () => {
    await page().locator('.diff-row', { hasText: 'NEW' }).locator('[data-adopt="right"]').first().click()
    await expect.poll(decided).toBe('已裁决 1 处')
    await page().locator('button[title="首页"]').click()
    expect(await question().textContent()).toContain('离开将清除 1 处已裁决')
    await question().locator('[data-answer="cancel"]').click()
    expect(await page().locator('.text-view').count()).toBe(1)

    await page().goBack()
    await question().waitFor()
    await question().locator('[data-answer="cancel"]').click()
    await expect.poll(() => page().locator('.text-view').count()).toBe(1)
    expect(await decided()).toBe('已裁决 1 处')

    await page().goBack()
    await question().locator('[data-answer="continue"]').click()
    await page().locator('.home').waitFor()
    await page().goForward()
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    await page().getByRole('button', { name: '设置' }).click()
    await page().locator('.settings').waitFor()
    await page().goBack()
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    expect(page().url()).toBe(`${session.served.origin}/`)
  })

  test('a first comparison that fails shows its message in the body', async () => {
    const home = page().locator('button[title="首页"]')
    if (await home.count()) await home.click()
    await page().locator('.home').waitFor()
    await openFromLaunch(page(), 'text', '/bin/ls', session.file('left.txt'))
    const body = page().locator('[data-state="failed"]')
    await expect.poll(() => body.textContent()).toBe('/bin/ls 是二进制文件，请使用文件夹对比或大文件字节对比')
    expect(await toast(page()).textContent()).toContain('/bin/ls 是二进制文件，请使用文件夹对比或大文件字节对比')
    await home.click()
    const missing = session.file('missing.txt')
    await openFromLaunch(page(), 'text', missing, session.file('left.txt'))
    await expect.poll(() => body.textContent()).toMatch(/missing\.txt/)
  })

  test('search finds a line 500,000 rows down and steps through the matches', async () => {
    await openPair('big-left.txt', 'big-right.txt')
    await expect.poll(() => hunkPosition(page()), { timeout: 60_000 }).toBe('1/1')
    await page().keyboard.press('Control+f')
    const field = page().locator('[data-field="search"]')
    await field.waitFor()
    await field.fill('NEEDLE')
    await field.press('Enter')
    const count = page().locator('[data-search="count"]')
    await expect.poll(() => count.textContent()).toBe('1/2')
    const current = page().locator('.text-hit--current')
    await current.waitFor()
    expect(await current.textContent()).toBe('needle')
    expect(await page().locator('.diff-row', { has: current }).getAttribute('data-row')).toBe('499990')
    await field.press('Enter')
    await expect.poll(() => count.textContent()).toBe('2/2')
    await field.press('Shift+Enter')
    await expect.poll(() => count.textContent()).toBe('1/2')
    await screenshotThemes(page(), 'text-search')
    await field.fill('no such text')
    await field.press('Enter')
    await expect.poll(() => count.textContent()).toBe('无匹配')
    await field.press('Escape')
    await expect.poll(() => page().locator('[data-field="search"]').count()).toBe(0)
  })

  test.each([
    { width: 880, height: 560, captions: false },
    { width: 1280, height: 800, captions: true },
  ])('at $width × $height every toolbar item is whole and apart', async ({ width, height, captions }) => {
    await page().setViewportSize({ width, height })
    await openPair(MANY_LEFT, MANY_RIGHT)
    await expect.poll(() => hunkPosition(page())).toBe('1/340')
    for (const [locale, otherLanguage] of [['zh', 'EN'], ['en', '中文']] as const) {
      expect(await toolbarFaults()).toEqual([])
      expect(await page().locator('[data-chip="hunks"]').textContent()).toMatch(/ 340$/)
      const saveCaption = page().locator('[data-action="save"] .text-caption')
      expect(await saveCaption.isVisible()).toBe(captions)
      if (captions) expect(await page().locator('[data-action="save"]').textContent()).toBe(locale === 'zh' ? '💾 保存合并结果' : '💾 Save merged')
      // the name is cut in the middle: its end with the extension stays
      expect(await page().locator('.text-file--left .text-file-tail').isVisible()).toBe(true)
      expect(await page().locator('.text-file--left').getAttribute('title')).toBe(session.file(MANY_LEFT))
      await screenshotThemes(page(), `text-${width}x${height}-${locale}`)
      await page().getByRole('button', { name: otherLanguage, exact: true }).click()
    }
    await page().setViewportSize({ width: 1280, height: 800 })
  })

  test('the home page takes typed paths, swaps the sides and keeps long paths in their column', async () => {
    await page().locator('.app-brand').click()
    const card = page().locator('.home-card').first()
    const width = (await card.boundingBox())!.width
    await page().locator('[data-path="left"]').fill(session.file('right.txt'))
    await page().locator('[data-path="right"]').fill(session.file('left.txt'))
    await page().locator('[data-action="swap"]').click()
    expect(await page().locator('[data-path="left"]').inputValue()).toBe(session.file('left.txt'))
    // the right picker opens where the left file is
    await page().locator('[data-path="left"]').fill(session.file('sub/other.txt'))
    await page().locator('.home-file-btn').last().click()
    const dialog = page().getByRole('dialog')
    await dialog.locator('.picker-entry', { hasText: 'other.txt' }).waitFor()
    expect(await dialog.locator('input').inputValue()).toBe(session.file('sub'))
    await page().keyboard.press('Escape')
    await dialog.waitFor({ state: 'detached' })
    await page().locator('[data-path="left"]').fill(session.file('left.txt'))
    // a path of 300 characters keeps the card as wide as it was
    await page().locator('[data-path="base"]').fill('/' + 'very-long-folder-name/'.repeat(14) + 'file.txt')
    expect((await card.boundingBox())!.width).toBe(width)
    const left = (await page().locator('[data-side="left"]').boundingBox())!
    const right = (await page().locator('[data-side="right"]').boundingBox())!
    expect(left.x + left.width).toBeLessThanOrEqual(right.x)
    await page().locator('[data-path="base"]').fill('')
    await page().getByRole('button', { name: '开始文件对比' }).click()
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    expect(await page().locator('.text-file--left').getAttribute('title')).toBe(session.file('left.txt'))
  })

  test('a C++ pair shows syntax colours over its changes, and the switch takes them away', async () => {
    expect(await page().locator('[data-action="syntax"]').count()).toBe(0)
    await openPair('left.cpp', 'right.cpp')
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    const keyword = page().locator('.diff-row .syn-keyword', { hasText: 'return' }).first()
    await keyword.waitFor()
    expect(await page().locator('.diff-row .syn-comment', { hasText: '// prints a greeting' }).count()).toBe(2)
    const plain = await page().locator('.diff-row .diff-line-text').first().evaluate((el) => getComputedStyle(el).color)
    expect(await keyword.evaluate((el) => getComputedStyle(el).color)).not.toBe(plain)
    // the changed word of a string keeps both its inline mark and its tone
    expect(await page().locator('.diff-inline--ins.syn-string', { hasText: 'Jim' }).count()).toBe(1)
    await screenshotThemes(page(), 'text-syntax')

    const toggle = page().locator('[data-action="syntax"]')
    expect(await toggle.getAttribute('aria-pressed')).toBe('true')
    await toggle.click()
    await expect.poll(() => page().locator('.diff-row .syn').count()).toBe(0)
    expect(await toggle.getAttribute('aria-pressed')).toBe('false')
    expect(await page().locator('.diff-inline--ins', { hasText: 'Jim' }).count()).toBe(1)
    await toggle.click()
    await expect.poll(() => page().locator('.diff-row .syn').count()).toBeGreaterThan(0)
  })

  test('a comparison left before it finished is still recorded', async () => {
    await openPair('left-early.txt', 'right-early.txt')
    await page().locator('[data-task-progress]').waitFor()
    await page().locator('.app-brand').click()
    await page().locator('.home').waitFor()
    // the home page reads the history each time it is shown
    const row = page().locator('.home-recent-row', { hasText: session.file('left-early.txt') })
    const listed = async () => {
      await page().getByRole('button', { name: '设置' }).click()
      await page().locator('.app-brand').click()
      await page().locator('.home').waitFor()
      return row.count()
    }
    await expect.poll(listed, { timeout: 20_000 }).toBe(1)
    expect(await row.locator('.diff-stat-chip').textContent()).toBe('📄1 处差异')
  })
})
