// The batch report view on folders the test builds: pairs picked through the
// in-page picker, the report written by the real back end and checked, and
// its opening observed through a stand-in `xdg-open` first on the server's
// PATH.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot } from './support/browser'
import { openSession, type Session } from './support/session'
import { pickFolderThroughPicker, toast, typePathInPicker } from './support/ui'

let session: Session
let dir: string
let opened: string
const at = (...parts: string[]) => path.join(dir, ...parts)
const page = () => session.page

function tree(root: string, files: Record<string, string>) {
  for (const [rel, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true })
    fs.writeFileSync(path.join(root, rel), content)
  }
}

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-batch-'))
  // old → new: a.txt changed, b.txt removed, d.txt added, sub/c.txt the same
  tree(at('old'), { 'a.txt': 'one\n', 'b.txt': 'gone\n', 'sub/c.txt': 'same\n' })
  tree(at('new'), { 'a.txt': 'two\n', 'd.txt': 'added\n', 'sub/c.txt': 'same\n' })
  // The stand-in opener notes each path it is asked to open.
  opened = at('opened.txt')
  fs.mkdirSync(at('bin'))
  fs.writeFileSync(at('bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 })
  session = await openSession({}, { PATH: `${at('bin')}:${process.env.PATH ?? '/usr/bin:/bin'}` })
})

afterAll(async () => {
  await session?.close()
  fs.rmSync(dir, { recursive: true, force: true })
})

const generate = () => page().locator('[data-action="generate"]')
const pair = (n: number) => page().locator(`[data-pair="${n}"]`)
const addPair = () => page().locator('[data-action="add-pair"]').last().click()
const openedPaths = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [])
const caption = async (n: number, side: 'left' | 'right') => (await pair(n).locator(`[data-side="${side}"]`).textContent())?.trim()
const cell = async (field: string) => (await page().locator(`[data-cell="${field}"] .batch-value`).textContent())?.trim()

async function choose(n: number, side: 'left' | 'right', folder: string) {
  await pickFolderThroughPicker(page(), pair(n).locator(`[data-side="${side}"]`), folder)
  await expect.poll(() => pair(n).locator(`[data-side="${side}"]`).getAttribute('title')).toBe(folder)
}

describe('batch report', () => {
  test('opens from the home page without any path and starts with no pairs', async () => {
    await page().getByRole('button', { name: '批量报表' }).click()
    await page().getByText('选择多对文件夹，批量对比后导出 HTML 报表。').waitFor()
    expect(await page().locator('.batch-heading').textContent()).toBe('批量对比报表：多文件夹批量导出 HTML 报表')
    expect(await page().locator('[data-action="add-pair"]').textContent()).toBe('+ 添加文件夹对')
    expect(await page().locator('[data-action="back"]').textContent()).toBe('← 返回')
    expect(await generate().count()).toBe(0)
  })

  test('an incomplete pair alone is not enough', async () => {
    await addPair()
    expect(await caption(1, 'left')).toBe('📁 选择左侧文件夹')
    expect(await caption(1, 'right')).toBe('📁 选择右侧文件夹')
    await choose(1, 'left', at('old'))
    await generate().click()
    await expect.poll(() => toast(page()).textContent()).toBe('请先选择两侧文件')
    expect(await page().getByRole('dialog').count()).toBe(0)
  })

  test('pairs are numbered, removed and renumbered', async () => {
    await addPair()
    await addPair()
    await pair(2).locator('[data-side="left"]').click()
    await typePathInPicker(page(), at('new'))
    await pair(2).locator('[data-action="remove-pair"]').click()
    expect(await page().locator('[data-pair] .diff-stat-chip').allTextContents()).toEqual(['#1', '#2'])
    expect(await caption(2, 'left')).toBe('📁 选择左侧文件夹')
  })

  test('cancelling the save dialog sends nothing and leaves the button usable', async () => {
    await choose(1, 'right', at('new'))
    await generate().click()
    const dialog = page().getByRole('dialog')
    await dialog.waitFor()
    expect(await dialog.getAttribute('aria-label')).toBe('保存报表')
    expect(await generate().isDisabled()).toBe(true)
    expect(await generate().textContent()).toContain('对比中…')
    await dialog.getByRole('button', { name: '取消' }).click()
    await expect.poll(() => generate().isEnabled()).toBe(true)
    expect(await page().locator('[data-summary]').count()).toBe(0)
    expect(fs.readdirSync(dir).filter((f) => f.endsWith('.html'))).toEqual([])
  })

  test('writes the report of the complete pairs, shows its totals and opens it', async () => {
    // pair 2 compares a folder with itself; pair 3 lacks its right folder
    await choose(2, 'left', at('old'))
    await choose(2, 'right', at('old'))
    await addPair()
    await choose(3, 'left', at('new'))
    // the dialog proposes the report's name; taken in the folder shown
    const report = at('sidelane-report.html')
    await generate().click()
    const input = page().getByRole('dialog').locator('input')
    await expect.poll(() => input.inputValue()).toBe('sidelane-report.html')
    await input.fill(dir)
    await input.press('Enter')
    // the listing of the folder has replaced the one the dialog opened with
    await page().locator(`.picker-entry[title="${at('bin')}"]`).waitFor()
    await input.fill('sidelane-report.html')
    await input.press('Enter')
    await expect.poll(() => toast(page()).textContent()).toBe('已保存')
    const want = { total_pairs: '2', same_count: '1', diff_count: '1', total_added: '1', total_removed: '1', total_changed: '1' }
    for (const [field, value] of Object.entries(want)) expect(await cell(field)).toBe(value)
    expect(await page().locator('[data-cell="same_count"] .batch-value').evaluate((e) => getComputedStyle(e).color)).toBe('rgb(46, 125, 50)')
    await expect.poll(openedPaths).toEqual([report])

    const html = fs.readFileSync(report, 'utf8')
    expect(html).toContain(' 共 2 对文件夹</div>')
    expect(html).toContain(`<div class="pair-paths">左侧: ${at('old')}<br/>右侧: ${at('new')}</div>`)
    expect(html).toContain('<span class="badge badge-diff">差异</span> <span style="color:#888;font-size:13px">#1</span>')
    expect(html).toContain('<span class="badge badge-same">一致</span> <span style="color:#888;font-size:13px">#2</span>')
    expect(html).toContain("document.getElementById('same').textContent = 1;")
    expect(html).toContain("document.getElementById('added').textContent = 1;")
    await screenshot(page(), 'batch-dark')
  })

  test('an output folder that is missing: the message, and the previous totals stay', async () => {
    const report = at('no-such-folder', 'report.html')
    await generate().click()
    await typePathInPicker(page(), report)
    await expect.poll(() => toast(page()).textContent()).toMatch(new RegExp(`^写入报表失败 ${report}: `))
    expect(await cell('total_pairs')).toBe('2')
    expect(await generate().isEnabled()).toBe(true)
    expect(openedPaths()).toHaveLength(1)
  })

  test('a list of more than 50 pairs keeps each folder with its pair', async () => {
    while ((await page().locator('[data-pair]').count()) < 52) await addPair()
    await choose(52, 'left', at('new'))
    await choose(52, 'right', at('old'))
    // removing a pair moves the later ones up with their folders
    await pair(3).locator('[data-action="remove-pair"]').click()
    expect(await page().locator('[data-pair]').count()).toBe(51)
    expect(await caption(51, 'left')).toBe(`📁 ${at('new')}`)
    const report = at('many.html')
    await generate().click()
    await typePathInPicker(page(), report)
    await expect.poll(() => cell('total_pairs')).toBe('3')
    const html = fs.readFileSync(report, 'utf8')
    expect(html).toContain(' 共 3 对文件夹</div>')
    expect(html).toContain(`左侧: ${at('new')}<br/>右侧: ${at('old')}`)
    await expect.poll(openedPaths).toEqual([at('sidelane-report.html'), report])
  })

  test('the back button reads the language and leads home', async () => {
    await page().getByRole('button', { name: 'EN', exact: true }).click()
    expect(await page().locator('[data-action="back"]').textContent()).toBe('← Back')
    await page().getByRole('button', { name: '中文' }).click()
    await page().locator('[data-action="back"]').click()
    await page().locator('.home').waitFor()
  })

  test('the page ran without script errors or policy violations', () => {
    expect(session.pageErrors).toEqual([])
  })
})
