// The folder comparison from the home page, the recent list and a launch
// request, on real trees made here, through a real `sidelane serve` and
// Chromium: the list, its filter, switch and collapsible folders, ignore
// patterns, opening a file pair and coming back, and the failures.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { isExpectedFailure, openBrowser, screenshot, screenshotThemes, type OpenBrowser } from './support/browser'
import { startServe, type Served } from './support/serve'
import { openFromLaunch, pickFolderThroughPicker, toast } from './support/ui'

const MIB = 1024 * 1024
const ODD_FOLDER = '名字 空格'
const ODD_FILE = `${ODD_FOLDER}/100% #1.txt`
const MANY = 150

// Every file and folder gets this modification time, so that the dates are
// known and equal sizes are settled by content.
const STAMP = new Date(2024, 2, 15, 12, 0, 0)

// Relative path → content; a path ending in "/" is a folder.
type Tree = Record<string, string | Buffer>

const zeros = (n: number) => Buffer.alloc(n)
function oneByteOff(n: number) {
  const b = Buffer.alloc(n)
  b[n >> 1] = 1
  return b
}

const LEFT: Tree = {
  'same.txt': 'same\n',
  'changed.txt': 'old\n',
  'removed.txt': 'gone\n',
  swap: 'x\n',
  // 1 MiB pairs of equal size and time are trusted without reading them
  'big.bin': zeros(MIB),
  'grown.bin': zeros(1.5 * MIB),
  'small.txt': 'a'.repeat(512),
  'a/b/c/deep.txt': 'one\n',
  [ODD_FILE]: '甲\n',
  'debug.log': 'a\n',
  'empty-same/': '',
}

const RIGHT: Tree = {
  'same.txt': 'same\n',
  'changed.txt': 'new\n',
  'added.txt': 'new file\n',
  'swap/inner.txt': 'inside\n',
  'big.bin': oneByteOff(MIB),
  'grown.bin': zeros(12 * 1024),
  'small.txt': 'a'.repeat(1023),
  'a/b/c/deep.txt': 'two\n',
  [ODD_FILE]: '乙\n',
  'debug.log': 'b\n',
  'empty-same/': '',
  'node_modules/pkg/index.js': 'module.exports = 1\n',
  ...Object.fromEntries(Array.from({ length: MANY }, (_, i) => [`many/f${String(i).padStart(3, '0')}.txt`, `${i}\n`])),
}

function makeTree(root: string, tree: Tree) {
  for (const [rel, content] of Object.entries(tree)) {
    const full = path.join(root, rel)
    if (rel.endsWith('/')) {
      fs.mkdirSync(full, { recursive: true })
      continue
    }
    fs.mkdirSync(path.dirname(full), { recursive: true })
    fs.writeFileSync(full, content)
  }
  // Deepest first, so that setting a folder's time is the last change in it.
  const all: string[] = []
  const walk = (dir: string) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name)
      if (e.isDirectory()) walk(full)
      all.push(full)
    }
  }
  walk(root)
  for (const p of all) fs.utimesSync(p, STAMP, STAMP)
}

let served: Served
let browser: OpenBrowser
let dir: string
let left: string
let right: string
let dirRequests = 0
const pageErrors: string[] = []

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-dirs-'))
  left = path.join(dir, 'left side')
  right = path.join(dir, 'right#side')
  makeTree(left, LEFT)
  makeTree(right, RIGHT)
  served = await startServe()
  browser = await openBrowser()
  browser.page.on('console', (m) => {
    if (m.type() === 'error' && !isExpectedFailure(m)) pageErrors.push(m.text())
  })
  browser.page.on('pageerror', (e) => pageErrors.push(e.message))
  browser.page.on('request', (r) => {
    if (r.url().endsWith('/ipc/diff_dirs')) dirRequests++
  })
  await browser.page.goto(served.url)
})

afterAll(async () => {
  await browser?.close()
  expect(await served?.stop()).toBe(0)
  fs.rmSync(dir, { recursive: true, force: true })
})

const page = () => browser.page
const chips = () =>
  page()
    .locator('.dir-view .diff-stat-chip')
    .allTextContents()
    .then((all) => all.map((c) => c.trim()))
const row = (rel: string) => page().locator(`.dirtree-row[data-path="${rel}"]`)
const shownPaths = () => page().locator('.dirtree-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-path')))
const filter = () => page().locator('[data-field="filter"]')
const onlyDiff = () => page().locator('[data-field="differencesOnly"]')
const pane = () => page().locator('.dir-pane')
const backButton = () => page().locator('[data-action="back-to-folder"]')

describe('folder comparison', () => {
  test('compares two folders picked on the home page', async () => {
    await page().getByText('暂无最近记录').waitFor()
    const folderButtons = page().getByRole('button', { name: '📁' })
    await pickFolderThroughPicker(page(), folderButtons.first(), left)
    await pickFolderThroughPicker(page(), folderButtons.last(), right)
    await page().getByRole('button', { name: '开始文件夹对比' }).click()

    await expect.poll(chips).toEqual(['M 7', '+ 156', '− 1', '= 7'])
    expect(await page().locator('[data-root="left"]').getAttribute('title')).toBe(left)
    expect(await page().locator('.dir-header').innerText()).toMatch(/路径\s*左大小\/时间\s*右大小\/时间/)
    // differences only by default: no "same" entry, except the folders above
    // a difference, each followed by its contents
    expect(await onlyDiff().isChecked()).toBe(true)
    const shown = await shownPaths()
    for (const same of ['same.txt', 'big.bin', 'empty-same']) expect(shown).not.toContain(same)
    const deep = shown.indexOf('a/b/c/deep.txt')
    expect(shown.slice(deep - 3, deep + 1)).toEqual(['a', 'a/b', 'a/b/c', 'a/b/c/deep.txt'])
    await screenshotThemes(page(), 'dir')
  })

  test('each row shows its mark, colour, indentation, name, sizes and dates', async () => {
    // the 150 files under "many" out of the way, so that every row below is built
    await row('many').locator('[data-action="fold"]').click()
    const cases: [string, string, string, number, string, string, string][] = [
      // path, mark, status class, indentation, name cell, left cell, right cell
      ['changed.txt', 'M', 'dirtree-row--changed', 10, '📄 changed.txt', '4B 240315', '4B 240315'],
      ['removed.txt', '−', 'dirtree-row--removed', 10, '📄 removed.txt', '5B 240315', '—'],
      ['added.txt', '+', 'dirtree-row--added', 10, '📄 added.txt', '—', '9B 240315'],
      ['swap', '≠', 'dirtree-row--changed', 10, '📄 swap', '2B 240315', '0B 240315'],
      ['many', '+', 'dirtree-row--added', 10, '📁 many', '—', '0B 240315'],
      ['grown.bin', 'M', 'dirtree-row--changed', 10, '📄 grown.bin', '1.5MB 240315', '12.0KB 240315'],
      ['small.txt', 'M', 'dirtree-row--changed', 10, '📄 small.txt', '512B 240315', '1023B 240315'],
      ['a/b/c/deep.txt', 'M', 'dirtree-row--changed', 52, '📄 deep.txt', '4B 240315', '4B 240315'],
      [ODD_FILE, 'M', 'dirtree-row--changed', 24, '📄 100% #1.txt', '4B 240315', '4B 240315'],
    ]
    for (const [rel, mark, cls, indent, name, l, r] of cases) {
      const got = await row(rel).evaluate((el) => ({
        mark: el.querySelector('.dirtree-status')!.textContent,
        classes: [...el.classList].filter((c) => c !== 'dirtree-row--selected'),
        indent: getComputedStyle(el).paddingLeft,
        name: el.querySelector('.dirtree-name')!.textContent!.trim(),
        left: el.querySelector('[data-side="left"]')!.textContent,
        right: el.querySelector('[data-side="right"]')!.textContent,
        title: el.getAttribute('title'),
      }))
      expect(got, rel).toEqual({ mark, classes: ['dirtree-row', cls], indent: `${indent}px`, name, left: l, right: r, title: rel })
    }
    // "type_changed" is drawn in the colour of changed entries
    const nameColour = (rel: string) => row(rel).locator('.dirtree-name').evaluate((el) => getComputedStyle(el).color)
    expect(await nameColour('swap')).toBe(await nameColour('changed.txt'))
    expect(await nameColour('swap')).not.toBe(await nameColour('added.txt'))

    // a folder that is the same itself but holds differences below: its own
    // mark and colour, in both themes
    expect(await row('a').locator('.dirtree-status').textContent()).toBe('◆')
    expect(await row('a').getAttribute('class')).toContain('dirtree-row--below')
    for (const theme of ['light', 'dark']) {
      await page().evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
      const below = await nameColour('a')
      for (const other of ['changed.txt', 'added.txt', 'removed.txt']) expect(below, theme).not.toBe(await nameColour(other))
      expect(await row('a').locator('.dirtree-status').evaluate((el) => getComputedStyle(el).color)).toBe(below)
    }

    // the short date carries the full local date and time
    expect(await row('changed.txt').locator('[data-side="left"]').getAttribute('title')).toBe('2024-03-15 12:00:00')
    expect(await row('added.txt').locator('[data-side="left"]').getAttribute('title')).toBeNull()
  })

  test('the switch and the filter narrow the list; the counts stay', async () => {
    await onlyDiff().uncheck()
    expect(await row('same.txt').locator('.dirtree-status').textContent()).toBe('·')
    expect(await row('big.bin').locator('[data-side="left"]').textContent()).toBe('1.0MB 240315')

    const cases: [string, boolean, string[] | string][] = [
      ['DEEP', false, ['a', 'a/b', 'a/b/c', 'a/b/c/deep.txt']],
      ['%', false, [ODD_FOLDER, ODD_FILE]],
      ['名字', false, [ODD_FOLDER, ODD_FILE]],
      ['.LOG', false, ['debug.log']],
      ['b/c', false, ['a', 'a/b', 'a/b/c', 'a/b/c/deep.txt']],
      // regular-expression characters are plain text
      ['.*', false, '✓ 两个文件完全相同'],
      ['same', true, '✓ 两个文件夹内容一致'],
      ['same', false, ['empty-same', 'same.txt']],
    ]
    for (const [text, differencesOnly, want] of cases) {
      await onlyDiff().setChecked(differencesOnly)
      await filter().fill(text)
      if (typeof want === 'string') await expect.poll(async () => (await page().locator('.dir-center').textContent())?.trim()).toBe(want)
      else await expect.poll(shownPaths).toEqual(want)
    }
    await filter().fill('')
    expect(await chips()).toEqual(['M 7', '+ 156', '− 1', '= 7'])
  })

  test('folders collapse and expand by their mark and by the keyboard', async () => {
    const inA = ['a/b', 'a/b/c', 'a/b/c/deep.txt']
    await row('a').locator('[data-action="fold"]').click()
    await expect.poll(shownPaths).not.toContain('a/b')
    expect(await row('added.txt').count()).toBe(1)
    await row('a').locator('[data-action="fold"]').click()
    await expect.poll(shownPaths).toEqual(expect.arrayContaining(inA))

    // the selected row: ← collapses, → expands, ↓ moves on, Enter on a folder does nothing
    await row('a').click()
    await page().keyboard.press('ArrowLeft')
    await expect.poll(shownPaths).not.toContain('a/b')
    await page().keyboard.press('ArrowRight')
    await expect.poll(shownPaths).toEqual(expect.arrayContaining(inA))
    await page().keyboard.press('ArrowDown')
    await expect.poll(() => row('a/b').getAttribute('class')).toContain('dirtree-row--selected')
    await page().keyboard.press('Enter')
    await row('a/b').dblclick()
    expect(await page().locator('.dir-view').isVisible()).toBe(true)
    expect(await page().locator('.text-view').count()).toBe(0)
  })

  test('opens a file pair and comes back to the list as it was, without comparing again', async () => {
    // a long list (150 files under "many"), one folder collapsed, scrolled to the end
    await filter().fill('t')
    // "many" was folded above: open it again
    await row('many').locator('[data-action="fold"]').click()
    await row('empty-same').locator('[data-action="fold"]').click()
    await pane().evaluate((el) => (el.scrollTop = el.scrollHeight))
    const scrolled = await pane().evaluate((el) => el.scrollTop)
    expect(scrolled).toBeGreaterThan(0)
    const requests = dirRequests

    await row(ODD_FILE).dblclick()
    await page().locator('.text-view').waitFor()
    expect(await page().locator('.text-file--left').getAttribute('title')).toBe(`${left}/${ODD_FILE}`)
    expect(await page().locator('.text-file--right').getAttribute('title')).toBe(`${right}/${ODD_FILE}`)
    await expect.poll(() => page().locator('.diff-row--mod').textContent()).toMatch(/甲.*乙/)
    await screenshot(page(), 'dir-opened-text-dark')

    await backButton().click()
    await expect.poll(() => page().locator('.dir-view').isVisible()).toBe(true)
    expect(await page().locator('.text-view').count()).toBe(0)
    expect(await filter().inputValue()).toBe('t')
    expect(await onlyDiff().isChecked()).toBe(false)
    await expect.poll(() => pane().evaluate((el) => el.scrollTop)).toBe(scrolled)
    expect(await row(ODD_FILE).isVisible()).toBe(true)
    expect(dirRequests).toBe(requests)
    await filter().fill('')
    expect(await row('empty-same').locator('.dirtree-fold--closed').count()).toBe(1)

    // Enter on the selected file row opens it too; back again, the keys act
    // on the list without a click
    await row('changed.txt').click()
    await page().keyboard.press('Enter')
    await expect.poll(() => page().locator('.diff-row--mod').textContent()).toMatch(/old.*new/)
    await backButton().click()
    await row('changed.txt').waitFor()
    await page().keyboard.press('ArrowDown')
    await expect.poll(() => row('debug.log').getAttribute('class')).toContain('dirtree-row--selected')
    expect(dirRequests).toBe(requests)
  })

  test('a file that can no longer be read shows the text view message, and back still works', async () => {
    const gone = path.join(right, 'changed.txt')
    const kept = fs.readFileSync(gone)
    fs.rmSync(gone)
    try {
      await row('changed.txt').dblclick()
      await expect.poll(() => toast(page()).textContent()).toContain(gone)
      await backButton().click()
      await expect.poll(() => row('changed.txt').isVisible()).toBe(true)
    } finally {
      fs.writeFileSync(gone, kept)
    }
  })

  test('the home button discards the folder view; the recent row compares again', async () => {
    await row('changed.txt').dblclick()
    await page().locator('.text-view').waitFor()
    await page().getByTitle('首页').click()
    expect(await page().locator('.dir-view').count()).toBe(0)
    const recent = page().locator('.home-recent-row', { hasText: '📁7 改 / 156 增 / 1 删' })
    await expect.poll(() => recent.count()).toBeGreaterThan(0)
    expect(await recent.first().textContent()).toContain(left)
    const requests = dirRequests
    await recent.first().click()
    await expect.poll(chips).toEqual(['M 7', '+ 156', '− 1', '= 7'])
    expect(dirRequests).toBe(requests + 1)
    // a fresh view: default switch, no filter
    expect(await onlyDiff().isChecked()).toBe(true)
    expect(await filter().inputValue()).toBe('')
  })

  test('ignore patterns re-run the comparison and are kept for the session', async () => {
    const ignore = page().locator('[data-field="ignore"]')
    await ignore.fill('node_modules; node_modules/** ;*.log')
    await ignore.press('Enter')
    await expect.poll(chips).toEqual(['M 6', '+ 153', '− 1', '= 7'])
    const shown = await shownPaths()
    for (const gone of ['debug.log', 'node_modules', 'node_modules/pkg/index.js']) expect(shown).not.toContain(gone)

    // a pattern that does not compile: the back end's message, the list stays
    await ignore.fill('[')
    await ignore.press('Enter')
    await expect.poll(() => toast(page()).textContent()).toMatch(/^忽略模式无效 `\[`: /)
    expect(await chips()).toEqual(['M 6', '+ 153', '− 1', '= 7'])

    await ignore.fill('*.log')
    await ignore.blur()
    await expect.poll(chips).toEqual(['M 6', '+ 156', '− 1', '= 7'])
    await page().locator('.app-brand').click()
    await page().locator('.home-recent-row', { hasText: '📁' }).first().click()
    await expect.poll(() => page().locator('[data-field="ignore"]').inputValue()).toBe('*.log')
    await expect.poll(chips).toEqual(['M 6', '+ 156', '− 1', '= 7'])
  })

  test('roots that are files or missing: the message, and the list keeps its header', async () => {
    const file = path.join(left, 'same.txt')
    const missing = path.join(dir, 'no such folder')
    for (const [l, r, message] of [
      [file, right, `左侧不是目录：${file}`],
      [left, missing, `右侧不是目录：${missing}`],
    ]) {
      await page().locator('.app-brand').click()
      await openFromLaunch(page(), 'dir', l, r)
      await expect.poll(() => toast(page()).textContent()).toBe(message)
      expect(await page().locator('.dir-header').isVisible()).toBe(true)
      expect(await page().locator('.dirtree-row').count()).toBe(0)
      expect(await page().locator('.dir-view .diff-stat-chip').count()).toBe(0)
    }
  })

  test('a folder against itself: the check mark, and every entry "·" with the switch off', async () => {
    await page().locator('.app-brand').click()
    await openFromLaunch(page(), 'dir', left, left)
    await expect.poll(async () => (await page().locator('.dir-center').textContent())?.trim()).toBe('✓ 两个文件夹内容一致')
    // 15 entries, less debug.log: the ignore field keeps "*.log" for the session
    expect(await chips()).toEqual(['M 0', '+ 0', '− 0', '= 14'])
    await onlyDiff().uncheck()
    const marks = await page().locator('.dirtree-status').allTextContents()
    expect(marks.length).toBeGreaterThan(10)
    expect(new Set(marks)).toEqual(new Set(['·']))
  })

  test('a file present on one side only opens against an empty side', async () => {
    const l = path.join(dir, 'one-side-left')
    const r = path.join(dir, 'one-side-right')
    makeTree(l, { 'fp/x.js': '1\n', 'fp.js': 'a\n', 'old.txt': 'o1\no2\n' })
    makeTree(r, { 'fp/x.js': '2\n', 'fp.js': 'b\n', 'new.txt': 'n1\nn2\nn3\n' })
    await page().locator('.app-brand').click()
    await openFromLaunch(page(), 'dir', l, r)
    // a folder's contents right under it, before "fp.js" that sorts between them
    await expect.poll(shownPaths).toEqual(['fp', 'fp/x.js', 'fp.js', 'new.txt', 'old.txt'])

    for (const [rel, rowClass, lines] of [
      ['new.txt', 'diff-row--ins', 3],
      ['old.txt', 'diff-row--del', 2],
    ] as const) {
      await row(rel).dblclick()
      await page().locator('.text-view').waitFor()
      await expect.poll(() => page().locator(`.diff-row.${rowClass}`).count()).toBe(lines)
      expect(await page().locator('.diff-row:not(.diff-row--ins):not(.diff-row--del)').count()).toBe(0)
      // the missing side is an empty path, not the root folder
      const emptySide = rel === 'new.txt' ? '.text-file--left' : '.text-file--right'
      expect(await page().locator(emptySide).getAttribute('title')).toBe('')
      if (rel === 'new.txt') {
        // saving asks where to write, as for any pair
        await page().locator('[data-action="save"]').click()
        await page().getByRole('dialog').waitFor()
        await page().keyboard.press('Escape')
        await expect.poll(() => page().getByRole('dialog').count()).toBe(0)
      }
      await backButton().click()
      await row(rel).waitFor()
    }
  })

  test('the page ran without script errors or policy violations', () => {
    expect(pageErrors).toEqual([])
  })
})
