// The text comparison from the home page to the saved file, on real files,
// through a real `sidelane serve` and Chromium.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot, screenshotThemes } from './support/browser'
import { openSession, type Session } from './support/session'
import { hunkPosition, pickFileThroughPicker, toast, typePathInPicker } from './support/ui'

// Three hunks: beta -> BETA (case only), epsilon -> epsilon2, and iota added
// at the end. The right file is UTF-8 with a byte-order mark and CRLF, so a
// save must come back in that form.
const LEFT = 'alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n'
const RIGHT = '\ufeffalpha\r\nBETA\r\ngamma\r\ndelta\r\nepsilon2\r\nzeta\r\neta\r\ntheta\r\niota\r\n'

let session: Session
let dir: string
let left: string
let right: string

beforeAll(async () => {
  session = await openSession({ 'left.txt': LEFT, 'right.txt': RIGHT })
  dir = session.dir
  left = session.file('left.txt')
  right = session.file('right.txt')
})
afterAll(() => session?.close())

const page = () => session.page
const chip = (name: string) => page().locator(`[data-chip="${name}"]`)

describe('text comparison', () => {
  test('home page asks for both paths before comparing', async () => {
    await page().getByText('暂无最近记录').waitFor()
    await screenshot(page(), 'home-dark')
    await page().getByRole('button', { name: '开始文件对比' }).click()
    await expect.poll(() => toast(page()).textContent()).toBe('请先选择两侧文件')
    await expect.poll(() => page().locator('.text-view').count()).toBe(0)
  })

  test('picks both files through the picker and compares them', async () => {
    await pickFileThroughPicker(page(), page().getByRole('button', { name: '📄 选择左侧文件' }), left)
    await pickFileThroughPicker(page(), page().getByRole('button', { name: '📄 选择右侧文件' }), right)
    await expect.poll(() => page().locator('[data-side="left"] .home-path').getAttribute('title')).toBe(left)
    await expect.poll(() => page().locator('[data-side="right"] .home-path').getAttribute('title')).toBe(right)

    await page().getByRole('button', { name: '开始文件对比' }).click()
    await expect.poll(() => hunkPosition(page())).toBe('1/3')
    expect((await chip('hunks').textContent())?.replace(/\s+/g, ' ').trim()).toBe('差异块 3')
    expect((await chip('encoding').textContent())?.trim()).toBe('编码 UTF-8/UTF-8 BOM')
    expect((await chip('lines').textContent())?.trim()).toBe('8/9 行')
    // the first hunk's row carries the cursor and its inline segments
    const cursor = page().locator('.diff-row--cursor')
    await expect.poll(() => cursor.count()).toBe(1)
    expect(await cursor.locator('.diff-inline--del').textContent()).toBe('beta')
    expect(await cursor.locator('.diff-inline--ins').textContent()).toBe('BETA')
    await toast(page()).waitFor({ state: 'detached' })
    await screenshot(page(), 'text-dark')
  })

  test('steps between hunks with wrap-around both ways', async () => {
    const next = page().locator('[data-nav="next"]')
    const prev = page().locator('[data-nav="prev"]')
    const seen: string[] = []
    for (const button of [next, next, next, prev, prev]) {
      await button.click()
      seen.push(await hunkPosition(page()))
    }
    expect(seen).toEqual(['2/3', '3/3', '1/3', '3/3', '2/3'])
    // the gutter marker of a hunk goes there too
    await page().locator('.text-marker[title="#3"]').click()
    expect(await hunkPosition(page())).toBe('3/3')
    expect(await page().locator('.text-marker--current').getAttribute('title')).toBe('#3')
  })

  test('adopt buttons toggle and switch the decision of a hunk', async () => {
    const decided = () => page().locator('[data-chip="decisions"]').textContent()
    const row = (line: string) => page().locator('.diff-row', { hasText: line })
    // the insertion row carries only the right-hand button
    expect(await row('iota').locator('[data-adopt]').count()).toBe(1)
    await row('iota').locator('[data-adopt="right"]').click()
    await expect.poll(decided).toBe('已裁决 1 处')
    await row('iota').locator('[data-adopt="right"]').click()
    await expect.poll(decided).toBe('已裁决 0 处')
    await row('iota').locator('[data-adopt="right"]').click()
    await row('epsilon2').locator('[data-adopt="left"]').click()
    await expect.poll(decided).toBe('已裁决 2 处')
    await row('epsilon2').locator('[data-adopt="right"]').click()
    await expect.poll(decided).toBe('已裁决 2 处')
    expect(await row('epsilon2').locator('[data-adopt="right"]').textContent()).toContain('✓右')
    expect(await row('iota').locator('[data-adopt="right"]').textContent()).toContain('✓右')
  })

  test('saves the assembled text in the right file encoding, mark and line ends', async () => {
    const target = path.join(dir, 'merged.txt')
    await page().locator('[data-action="save"]').click()
    // the save dialog proposes the right file, in its folder
    await page().locator('.picker-entry', { hasText: 'right.txt' }).waitFor()
    expect(await page().getByRole('dialog').locator('input').inputValue()).toBe(right)
    await screenshotThemes(page(), 'picker')
    await typePathInPicker(page(), target)
    await expect.poll(() => toast(page()).textContent()).toBe('已保存')
    // hunk 1 undecided keeps "beta"; hunks 2 and 3 were taken from the right
    const want = '\ufeffalpha\r\nbeta\r\ngamma\r\ndelta\r\nepsilon2\r\nzeta\r\neta\r\ntheta\r\niota\r\n'
    expect(fs.readFileSync(target)).toEqual(Buffer.from(want, 'utf8'))
  })

  test('a failed save shows the back end message and keeps the decisions', async () => {
    const target = path.join(dir, 'no-such-folder', 'merged.txt')
    await page().locator('[data-action="save"]').click()
    await typePathInPicker(page(), target)
    await expect.poll(() => toast(page()).textContent()).toMatch(/^保存失败 .*no-such-folder\/merged\.txt: /)
    expect(await page().locator('[data-chip="decisions"]').textContent()).toBe('已裁决 2 处')
  })

  test('options re-run the comparison; pattern fields commit on Enter', async () => {
    await page().locator('[data-option="ignoreCase"]').check()
    await expect.poll(() => chip('hunks').textContent()).toMatch(/2$/)
    expect(await page().locator('[data-chip="decisions"]').textContent()).toBe('已裁决 0 处')

    await page().locator('[data-action="rules"]').click()
    const field = page().locator('[data-field="ignoreLinePatterns"]')
    await field.fill(' ^epsilon , ')
    // typing alone does not run anything
    expect((await chip('hunks').textContent())?.trim()).toMatch(/2$/)
    await field.press('Enter')
    await expect.poll(() => chip('hunks').textContent()).toMatch(/1$/)
    await screenshot(page(), 'text-rules-dark')
  })

  test('a bad pattern shows the back end message and keeps the last result', async () => {
    const field = page().locator('[data-field="normalizePatterns"]')
    await field.fill('(')
    await field.blur()
    await expect.poll(() => toast(page()).textContent()).toMatch(/^容差规则正则无效 `\(`/)
    expect((await chip('hunks').textContent())?.trim()).toMatch(/1$/)
    await field.fill('')
    await field.blur()
  })

  test('saves the current options as a rule set and applies it later', async () => {
    await page().locator('[data-field="ruleName"]').fill('  结尾规则  ')
    await page().locator('[data-action="saveRuleSet"]').click()
    await expect.poll(() => toast(page()).textContent()).toBe('已保存')
    const select = page().locator('[data-field="applyRuleSet"]')
    await expect.poll(() => select.locator('option').allTextContents()).toContain('结尾规则')

    // back to no options: all three hunks
    await page().locator('[data-option="ignoreCase"]').uncheck()
    await page().locator('[data-field="ignoreLinePatterns"]').fill('')
    await page().locator('[data-field="ignoreLinePatterns"]').press('Enter')
    await expect.poll(() => chip('hunks').textContent()).toMatch(/3$/)

    await select.selectOption({ label: '结尾规则' })
    await expect.poll(() => chip('hunks').textContent()).toMatch(/1$/)
    expect(await page().locator('[data-option="ignoreCase"]').isChecked()).toBe(true)
    expect(await page().locator('[data-field="ignoreLinePatterns"]').inputValue()).toBe('^epsilon')
  })

  test('the home page lists the comparisons and reopens one', async () => {
    await page().locator('.app-brand').click()
    const rows = page().locator('.home-recent-row')
    await expect.poll(() => rows.count()).toBeGreaterThan(0)
    // entries of the same second come oldest first, so look for each one
    const texts = await rows.allTextContents()
    for (const count of [3, 2, 1]) expect(texts.some((t) => t.startsWith(`📄${count} 处差异 ${left}`))).toBe(true)
    for (const t of texts) expect(t).toMatch(/\d{1,2}\/\d{1,2} \d{2}:\d{2}$/)
    await rows.filter({ hasText: '📄1 处差异' }).first().click()
    // a recent entry opens a fresh view: no options, all three hunks
    await expect.poll(() => hunkPosition(page())).toBe('1/3')
  })

  test('the page ran without script errors or policy violations', () => {
    expect(session.pageErrors).toEqual([])
  })
})
