// The three-way merge from the home page to the saved file, on real files,
// through a real `sidelane serve` and Chromium.
import fs from 'node:fs'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot } from './support/browser'
import { openSession, type Session } from './support/session'
import { pickFileThroughPicker, toast, typePathInPicker } from './support/ui'

// Five conflicts (c1 to c5; the left revision deleted c3), one region only
// the right changed (auto), and seven unchanged stretches between them. The
// left revision is stored as UTF-8 with a mark and CRLF.
const lines = (...l: string[]) => l.map((x) => `${x}\n`).join('')
const BASE = lines('head', 'c1', 'm1', 'c2', 'm2', 'c3', 'm3', 'c4', 'm4', 'c5', 'm5', 'auto', 'tail')
const LEFT_LINES = ['head', 'c1 L', 'm1', 'c2 L', 'm2', 'm3', 'c4 L', 'm4', 'c5 L', 'm5', 'auto', 'tail']
const LEFT = '\ufeff' + LEFT_LINES.map((x) => `${x}\r\n`).join('')
const RIGHT = lines('head', 'c1 R', 'm1', 'c2 R', 'm2', 'c3 R', 'm3', 'c4 R', 'm4', 'c5 R', 'm5', 'auto R', 'tail')
// Decided: c1 left, c2 right, c3 base, c4 both, c5 by hand.
const MERGED = ['head', 'c1 L', 'm1', 'c2 R', 'm2', 'c3', 'm3', 'c4 L', 'c4 R', 'm4', 'c5 by hand', 'second', 'm5', 'auto R', 'tail']

let session: Session
const file = (name: string) => session.file(name)

beforeAll(async () => {
  session = await openSession({
    'base.txt': BASE,
    'left.txt': LEFT,
    'right.txt': RIGHT,
    'calm-b.txt': lines('a', 'b', 'c'),
    'calm-l.txt': lines('A', 'b', 'c'),
    'calm-r.txt': lines('a', 'b', 'C'),
  })
})
afterAll(() => session?.close())

const page = () => session.page
const chip = (name: string) => page().locator(`[data-chip="${name}"]`)
const chipText = async (name: string) => (await chip(name).textContent())?.replace(/\s+/g, ' ').trim()
const card = (region: number) => page().locator(`[data-region="${region}"]`)
const pick = (caption: string, target: string) =>
  pickFileThroughPicker(page(), page().getByRole('button', { name: `📄 ${caption}` }), target)

async function pickThree(base: string, left: string, right: string) {
  await pick('选择基线文件', base)
  await pick('选择左侧文件', left)
  await pick('选择右侧文件', right)
  await page().getByRole('button', { name: '三方合并' }).click()
}

// An earlier save's toast may still show: the file itself tells when done.
async function saveAs(target: string) {
  await page().locator('[data-action="save"]').click()
  await typePathInPicker(page(), target)
  await expect.poll(() => fs.existsSync(target), { timeout: 60_000 }).toBe(true)
  await expect.poll(() => toast(page()).textContent()).toBe('已保存')
}

describe('three-way merge', () => {
  test('the merge button names the files still missing', async () => {
    await page().getByText('暂无最近记录').waitFor()
    await pick('选择左侧文件', file('left.txt'))
    await page().getByRole('button', { name: '三方合并' }).click()
    await expect.poll(() => toast(page()).textContent()).toBe('请先选择：基线文件、右侧文件')
    expect(await page().locator('.home').count()).toBe(1)
  })

  test('shows one card per changed region with the base range and the three versions', async () => {
    await pickThree(file('base.txt'), file('left.txt'), file('right.txt'))
    await expect.poll(() => chipText('conflicts')).toBe('☰ 冲突 5')
    expect(await chipText('auto')).toBe('⚡ 自动合并 1')
    expect(await chipText('decisions')).toBe('已裁决 0 处/5')
    expect(await page().locator('.three-card').count()).toBe(6)
    expect(await page().locator('.three-footer').textContent()).toBe('另 7 段相同区域（已折叠）')
    // region 1 is the first conflict, at base line 2
    expect((await card(1).locator('.three-range').textContent())?.trim()).toBe('base 2')
    expect(await card(1).locator('[data-panel="left_lines"] .merge-panel-line').textContent()).toContain('c1 L')
    expect(await card(1).locator('[data-panel="base_lines"] .merge-panel-line').textContent()).toContain('c1')
    expect(await card(1).locator('[data-panel="right_lines"] .merge-panel-line').textContent()).toContain('c1 R')
    // the left revision deleted c3
    expect(await card(5).locator('[data-panel="left_lines"]').textContent()).toContain('（无）')
    // the automatic region shows its output, the right lines
    expect(await card(11).locator('[data-panel="output"]').textContent()).toContain('auto R')
    await screenshot(page(), 'merge-dark')
  })

  test('refuses to save while conflicts are undecided, writing nothing', async () => {
    const before = fs.readdirSync(session.dir).sort()
    await page().locator('[data-action="save"]').click()
    await expect.poll(() => toast(page()).textContent()).toBe('还有 5 处冲突未裁决')
    expect(await page().getByRole('dialog').count()).toBe(0)
    expect(fs.readdirSync(session.dir).sort()).toEqual(before)
  })

  test('decides each conflict for the left, the right, the base, both, and by hand', async () => {
    const decide = async (region: number, choice: string) => {
      await card(region).locator(`[data-choice="${choice}"]`).click()
      await expect.poll(() => card(region).locator(`[data-choice="${choice}"]`).getAttribute('class')).toContain('ui-btn--accent')
    }
    await decide(1, 'left')
    await decide(3, 'right')
    await decide(5, 'base')
    await decide(7, 'both')
    // a decision is changed, never removed
    await decide(1, 'right')
    await decide(1, 'left')
    expect(await chipText('decisions')).toBe('已裁决 4 处/5')
    await page().locator('[data-action="save"]').click()
    await expect.poll(() => toast(page()).textContent()).toBe('还有 1 处冲突未裁决')

    // the edit starts from the region's current output, the base line
    await card(9).locator('[data-choice="edit"]').click()
    const area = card(9).locator('[data-field="edit"]')
    expect(await area.inputValue()).toBe('c5')
    await area.fill('c5 by hand\nsecond')
    await card(9).locator('[data-action="applyEdit"]').click()
    await expect.poll(() => card(9).locator('[data-choice="edit"]').textContent()).toContain('已编辑')
    expect(await card(9).locator('[data-panel="edited"]').textContent()).toContain('second')
    expect(await chipText('decisions')).toBe('已裁决 5 处/5')
    await screenshot(page(), 'merge-decided-dark')
  })

  test('previews the whole merged text', async () => {
    await page().locator('[data-action="preview"]').click()
    const rows = page().locator('[data-preview] .diff-line-text')
    await expect.poll(() => rows.allTextContents()).toEqual(MERGED)
    await page().locator('[data-action="preview"]').click()
    await expect.poll(() => page().locator('.three-card').count()).toBe(6)
  })

  test('saves as UTF-8 with LF by default, to a new file the dialog names', async () => {
    const target = file('merged-utf8.txt')
    await page().locator('[data-action="save"]').click()
    // the dialog proposes the left revision
    const input = page().getByRole('dialog').locator('input')
    await expect.poll(() => input.inputValue()).toBe(file('left.txt'))
    await typePathInPicker(page(), target)
    await expect.poll(() => fs.existsSync(target)).toBe(true)
    await expect.poll(() => toast(page()).textContent()).toBe('已保存')
    expect(fs.readFileSync(target)).toEqual(Buffer.from(MERGED.map((x) => `${x}\n`).join(''), 'utf8'))
  })

  test('saves in the left revision’s encoding, mark and line ends when asked', async () => {
    const target = file('merged-left-form.txt')
    await page().locator('[data-field="saveForm"]').selectOption({ label: '与左侧版本相同' })
    await saveAs(target)
    expect(fs.readFileSync(target)).toEqual(Buffer.from('\ufeff' + MERGED.map((x) => `${x}\r\n`).join(''), 'utf8'))
  })

  test('a failed save shows the back end message and keeps the decisions', async () => {
    await page().locator('[data-action="save"]').click()
    await typePathInPicker(page(), file('missing-folder/merged.txt'))
    await expect.poll(() => toast(page()).textContent()).toMatch(/^保存失败 .*missing-folder\/merged\.txt: /)
    expect(await chipText('decisions')).toBe('已裁决 5 处/5')
  })

  test('the history row reopens the merge with its three files', async () => {
    await page().locator('.app-brand').click()
    const row = page().locator('.home-recent-row', { hasText: '5 冲突' })
    await expect.poll(() => row.count()).toBe(1)
    expect(await row.textContent()).toContain(file('base.txt'))
    await row.click()
    await expect.poll(() => chipText('conflicts')).toBe('☰ 冲突 5')
    // a fresh view: no decisions
    expect(await chipText('decisions')).toBe('已裁决 0 处/5')
    expect(await page().locator('.three-file').nth(1).getAttribute('title')).toBe(file('left.txt'))
    expect(await page().locator('.three-file').nth(2).getAttribute('title')).toBe(file('right.txt'))
  })

  test('a merge without conflicts saves at once', async () => {
    await page().locator('.app-brand').click()
    await pickThree(file('calm-b.txt'), file('calm-l.txt'), file('calm-r.txt'))
    await expect.poll(() => chipText('decisions')).toBe('已裁决 0 处/0')
    expect(await page().locator('.three-card--conflict').count()).toBe(0)
    const target = file('calm-merged.txt')
    await saveAs(target)
    expect(fs.readFileSync(target, 'utf8')).toBe(lines('A', 'b', 'C'))
  })

  test('a file that cannot be read shows the back end message and writes nothing', async () => {
    await page().locator('.app-brand').click()
    const missing = file('gone.txt')
    await pick('选择基线文件', file('calm-b.txt'))
    await pick('选择左侧文件', file('calm-l.txt'))
    // a typed path that does not exist is taken as it is
    await page().getByRole('button', { name: '📄 选择右侧文件' }).click()
    await typePathInPicker(page(), missing)
    await page().getByRole('button', { name: '三方合并' }).click()
    await expect.poll(() => toast(page()).textContent()).toBe(`无法读取 ${missing}：No such file or directory`)
    expect(await page().locator('.three-view').textContent()).toContain('请先选择两侧文件')
    expect(await page().locator('[data-action="save"]').count()).toBe(0)
  })

  test('a merge of a million lines shows cards only for its changes and saves them all', async () => {
    const count = 1_000_000
    const big = Array.from({ length: count }, (_, i) => `line ${i}`)
    const withChanges = (changes: Record<number, string>) =>
      big.map((l, i) => changes[i] ?? l).join('\n') + '\n'
    fs.writeFileSync(file('big-b.txt'), withChanges({}))
    fs.writeFileSync(file('big-l.txt'), withChanges({ 500_000: 'left edit' }))
    fs.writeFileSync(file('big-r.txt'), withChanges({ 500_000: 'right edit', 999_999: 'right end' }))
    await page().locator('.app-brand').click()
    await pickThree(file('big-b.txt'), file('big-l.txt'), file('big-r.txt'))
    await expect.poll(() => chipText('conflicts'), { timeout: 60_000 }).toBe('☰ 冲突 1')
    expect(await page().locator('.three-card').count()).toBe(2)
    await page().locator('.three-card--conflict [data-choice="both"]').click()

    // the preview builds only the rows in sight
    await page().locator('[data-action="preview"]').click()
    const pane = page().locator('[data-preview]')
    await pane.evaluate((el) => (el.scrollTop = el.scrollHeight))
    await expect.poll(() => page().locator('[data-preview] .diff-line-text').last().textContent()).toBe('right end')
    expect(await page().locator('[data-preview] .diff-row').count()).toBeLessThan(100)

    // The save itself takes a while here: the file, not the brief toast, tells when it is done.
    const target = file('big-merged.txt')
    await page().locator('[data-action="save"]').click()
    await typePathInPicker(page(), target)
    await expect.poll(() => fs.existsSync(target), { timeout: 60_000 }).toBe(true)
    const saved = fs.readFileSync(target, 'utf8').split('\n')
    expect(saved.length).toBe(count + 2) // one line more, and the empty text after the last break
    expect(saved.slice(499_999, 500_003)).toEqual(['line 499999', 'left edit', 'right edit', 'line 500001'])
    expect(saved[count]).toBe('right end')
  }, 300_000)

  test('the page ran without script errors or policy violations', () => {
    expect(session.pageErrors).toEqual([])
  })
})
