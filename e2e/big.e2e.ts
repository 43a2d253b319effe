// The large-file view on files the test writes: a ~50 MB log pair with three
// changes, binary pairs, and the bad inputs a user meets, through a real
// `sidelane serve` and Chromium.
import fs from 'node:fs'
import zlib from 'node:zlib'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot, screenshotThemes } from './support/browser'
import { openSession, type Session } from './support/session'
import { cardHeaderText, hunkPosition, pickFolderThroughPicker, toast, typePathInPicker } from './support/ui'

const LOG_LINES = 1_000_000
// The three changes of the right-hand log (0-based lines): line 100
// rewritten, one line inserted after line 500,000 and line 500,010 removed.
// The file keeps its length and every line is as long as the others, so
// only the 4 MiB chunks holding the changes differ.
const REWRITTEN = 100
const INSERTED_AFTER = 500_000
const REMOVED = 500_010

const logLine = (i: number, level = 'INFO') => `${String(i).padStart(7, '0')} ${level} request handled in 12 ms by worker-${i % 8}`
const INSERTED = logLine(INSERTED_AFTER, 'WARN')

function writeLog(file: string, changed: boolean) {
  const fd = fs.openSync(file, 'w')
  let batch: string[] = []
  for (let i = 0; i < LOG_LINES; i++) {
    if (!changed) batch.push(logLine(i))
    else if (i === REWRITTEN) batch.push(logLine(i, 'WARN'))
    else if (i !== REMOVED) batch.push(logLine(i))
    if (changed && i === INSERTED_AFTER) batch.push(INSERTED)
    if (batch.length >= 50_000) {
      fs.writeSync(fd, batch.join('\n') + '\n')
      batch = []
    }
  }
  if (batch.length) fs.writeSync(fd, batch.join('\n') + '\n')
  fs.closeSync(fd)
}

// Bytes that are not text (every fifth is zero), the same on both sides
// except where `changes` says.
const byteAt = (i: number) => (i % 5 === 0 ? 0 : (i * 7) % 251)
function binaryBytes(size: number, changes: number[] = []): Buffer {
  const bytes = Buffer.alloc(size)
  for (let i = 0; i < size; i++) bytes[i] = byteAt(i)
  for (const at of changes) bytes[at] ^= 0xff
  return bytes
}

let session: Session
const file = (name: string) => session.file(name)
const page = () => session.page

beforeAll(async () => {
  session = await openSession({
    'empty-one.txt': '',
    'empty-two.txt': '',
    'one-a.txt': 'keep\nold\nkeep\n',
    'one-b.txt': 'keep\nnew\nkeep\n',
    // A differing stretch of 320,000 lines: too large to compare line by line.
    'coarse-a.txt': Array.from({ length: 160_000 }, (_, i) => `a${i}`).join('\n') + '\n',
    'coarse-b.txt': Array.from({ length: 160_000 }, (_, i) => `b${i}`).join('\n') + '\n',
  })
  writeLog(file('service-old.log'), false)
  writeLog(file('service-new.log'), true)
  fs.writeFileSync(file('logo.PNG'), binaryBytes(32))
  fs.writeFileSync(file('logo-notes.txt'), binaryBytes(32, [16]))
  fs.writeFileSync(file('blob-left.dat'), binaryBytes(200_000))
  fs.writeFileSync(file('blob-right.dat'), binaryBytes(200_000, [10, 140_000]))
  fs.mkdirSync(file('a-folder'))
  // Packed archives whose names do not say binary.
  fs.writeFileSync(file('pack-1.tgz'), zlib.gzipSync(Buffer.from('one\n'.repeat(1000))))
  fs.writeFileSync(file('pack-2.tgz'), zlib.gzipSync(Buffer.from('two\n'.repeat(1000))))
})

const MIB = 1024 * 1024

afterAll(() => session?.close())

// A file for one side of the home page, its path typed into the picker.
async function chooseFile(side: 'first' | 'last', name: string) {
  await page().locator('.home-file-btn')[side]().click()
  await typePathInPicker(page(), file(name))
}

// From the home page: both files through the picker, then 大文件对比.
async function compareFromHome(left: string, right: string, start = '大文件对比') {
  await page().locator('.app-brand').click()
  await chooseFile('first', left)
  await chooseFile('last', right)
  await page().getByRole('button', { name: start }).click()
}

const text = async (selector: string) => ((await page().locator(selector).first().textContent()) ?? '').trim()
const card = (k: number) => page().locator(`.big-card[data-hunk="${k}"]`)
const cardHeader = (k: number) => cardHeaderText(card(k))
const firstLine = async (k: number) => (await card(k).locator('.big-line').first().textContent()) ?? ''
const nav = (which: 'prev' | 'next') => page().locator(`[data-nav="${which}"]`)

// The card is inside the visible part of the scrolling pane.
async function inView(k: number): Promise<boolean> {
  const paneBox = await page().locator('.big-pane').boundingBox()
  const box = await card(k).boundingBox()
  return !!paneBox && !!box && box.y >= paneBox.y - 1 && box.y < paneBox.y + paneBox.height
}

describe('large text files', () => {
  test('a ~50 MB log pair shows its size, lines and three hunk cards', async () => {
    await compareFromHome('service-old.log', 'service-new.log')
    await expect.poll(() => hunkPosition(page()), { timeout: 60_000 }).toBe('1/3')
    const leftSize = fs.statSync(file('service-old.log')).size
    const rightSize = fs.statSync(file('service-new.log')).size
    expect(leftSize).toBeGreaterThanOrEqual(50_000_000)
    expect(await text('[data-chip="mode"]')).toBe('Big File')
    // sizes in the folder view's units
    const mb = (n: number) => `${(n / MIB).toFixed(1)}MB`
    expect(await text('[data-summary]')).toBe(`${mb(leftSize)} → ${mb(rightSize)} · ${LOG_LINES} → ${LOG_LINES} 行`)
    expect(await page().locator('[data-warning]').count()).toBe(0)
    expect(await nav('prev').isDisabled()).toBe(true)
    expect(await nav('next').isEnabled()).toBe(true)

    expect(await cardHeader(0)).toMatch(/^~ L101-101 → L101-101 inline /)
    expect(await card(0).locator('.big-line--del').textContent()).toBe(logLine(REWRITTEN))
    expect(await card(0).locator('.big-line--ins').textContent()).toBe(logLine(REWRITTEN, 'WARN'))
    expect(await card(0).getAttribute('class')).toContain('big-card--current')
    await screenshot(page(), 'big-text-dark')
  })

  test('previous and next stop at the ends and bring the current card into view', async () => {
    const seen: string[] = []
    for (const which of ['next', 'next', 'prev', 'next'] as const) {
      await nav(which).click()
      seen.push(await hunkPosition(page()))
    }
    expect(seen).toEqual(['2/3', '3/3', '2/3', '3/3'])
    expect(await nav('next').isDisabled()).toBe(true)
    await expect.poll(() => inView(2)).toBe(true)
    expect(await cardHeader(2)).toMatch(/^- L500011-500011 → L500012-500011 /)
    expect(await card(2).locator('.big-line--del').textContent()).toBe(logLine(REMOVED))
    expect(await page().locator('.big-card--current').getAttribute('data-hunk')).toBe('2')

    await nav('prev').click()
    await expect.poll(() => inView(1)).toBe(true)
    expect(await cardHeader(1)).toMatch(/^\+ L500002-500001 → L500002-500002 /)
    expect(await card(1).locator('.big-line--ins').allTextContents()).toEqual([INSERTED])
  })

  test('more context reads the unchanged lines around a hunk, 20 at a time', async () => {
    await card(1).locator('[data-more="above"]').click()
    await expect.poll(() => firstLine(1)).toBe(logLine(INSERTED_AFTER - 19))
    // below the insertion only the 9 lines before the removed one are left
    const below = card(1).locator('[data-more="below"]')
    await below.click()
    await expect.poll(() => card(1).locator('.big-line--context').last().textContent()).toBe(logLine(REMOVED - 1))
    await expect.poll(() => below.isDisabled()).toBe(true)

    // above the first hunk there are 100 lines: five presses reach line 1
    await nav('prev').click()
    const above = card(0).locator('[data-more="above"]')
    for (let press = 1; press <= 5; press++) {
      await above.click()
      await expect.poll(() => firstLine(0)).toBe(logLine(REWRITTEN - 20 * press))
    }
    expect(await above.isDisabled()).toBe(true)
    expect(await card(0).locator('[data-more="below"]').isEnabled()).toBe(true)
    await screenshot(page(), 'big-context-dark')
  })

  test('two empty files are identical, with nothing to step through', async () => {
    await compareFromHome('empty-one.txt', 'empty-two.txt')
    await expect.poll(() => text('.big-nodiff')).toBe('两个文件完全相同')
    expect(await hunkPosition(page())).toBe('0/0')
    expect(await nav('prev').isDisabled()).toBe(true)
    expect(await nav('next').isDisabled()).toBe(true)
    expect(await text('[data-summary]')).toBe('0B → 0B · 0 → 0 行')
  })

  test('with one hunk both buttons are disabled at 1/1', async () => {
    await compareFromHome('one-a.txt', 'one-b.txt')
    await expect.poll(() => hunkPosition(page())).toBe('1/1')
    expect(await nav('prev').isDisabled()).toBe(true)
    expect(await nav('next').isDisabled()).toBe(true)
  })

  test('a stretch too large to compare line by line is paged through, opened at its first difference', async () => {
    await compareFromHome('coarse-a.txt', 'coarse-b.txt')
    await expect.poll(() => text('[data-warning]')).toBe('存在超大差异区间（块对 >30 万行），未展开行级明细')
    expect(await cardHeader(0)).toMatch(/^~ L1-160000 → L1-160000/)
    const block = card(0).locator('[data-coarse]')
    await expect
      .poll(() => block.locator('[data-coarse-status]').textContent(), { timeout: 30_000 })
      .toBe('该区间未展开行级明细，按页对照查看 · 第一处不同：L1 → L1')
    const rows = block.locator('[data-coarse-row]')
    await expect.poll(() => rows.count()).toBe(30)
    expect(await rows.first().innerText()).toMatch(/^1\s+a0\s+1\s+b0$/)
    expect(await rows.first().getAttribute('class')).toContain('coarse-row--differs')
    expect(await block.locator('[data-coarse-nav="position"]').textContent()).toBe('第 1/5334 页')
    expect(await block.locator('[data-coarse-nav="prev"]').isDisabled()).toBe(true)
    await block.locator('[data-coarse-nav="next"]').click()
    await expect.poll(() => rows.first().innerText()).toMatch(/^31\s+a30\s+31\s+b30$/)
    expect(await block.locator('[data-coarse-nav="position"]').textContent()).toBe('第 2/5334 页')
    await screenshot(page(), 'big-coarse-dark')
  })

  test.each([
    ['a missing file', 'gone.txt', '无法打开 {path}：No such file or directory'],
    ['a folder given as a file', 'a-folder', '无法打开 {path}：Is a directory'],
  ])('%s: the back end message, and the home page is one click away', async (_name, name, message) => {
    await page().locator('.app-brand').click()
    if (name === 'a-folder') {
      await pickFolderThroughPicker(page(), page().locator('[data-side="left"] [title="文件夹"]'), file(name))
    } else {
      fs.writeFileSync(file(name), 'soon gone\n')
      await chooseFile('first', name)
      fs.rmSync(file(name))
    }
    await chooseFile('last', 'one-b.txt')
    await page().getByRole('button', { name: '大文件对比' }).click()
    await expect.poll(() => toast(page()).textContent()).toBe(message.replace('{path}', file(name)))
    expect(await page().locator('.big-card, .big-nodiff, [data-summary]').count()).toBe(0)
    await page().getByRole('button', { name: '← 返回' }).click()
    await page().locator('.home').waitFor()
  })
})

describe('binary files', () => {
  test('a .PNG name on the left selects the byte comparison against a .txt', async () => {
    await compareFromHome('logo.PNG', 'logo-notes.txt')
    await expect.poll(() => text('[data-chip="mode"]')).toBe('Binary')
    expect(await text('[data-summary]')).toBe('32B → 32B')
    const region = page().locator('[data-region]')
    expect(await region.count()).toBe(1)
    expect(await region.locator('.settings-text-label').textContent()).toBe('差异区间 #1')
    expect(await region.locator('.big-region-offsets').textContent()).toBe(' 左: 16-32 (16 B) · 右: 16-32 (16 B) ')
    // the first region opens as a hex view: offset, 16 bytes, the characters
    const hexOf = (flip: number) =>
      Array.from({ length: 16 }, (_, i) => (i === 0 ? byteAt(16) ^ flip : byteAt(16 + i)).toString(16).padStart(2, '0'))
    const side = (s: 'left' | 'right') => region.locator(`[data-hex-row] [data-side="${s}"]`)
    await expect.poll(() => side('left').count()).toBe(1)
    for (const [s, flip] of [['left', 0], ['right', 0xff]] as const) {
      expect(await side(s).locator('.hex-offset').textContent()).toBe('00000010')
      expect(await side(s).locator('.hex-bytes .hex-byte').allTextContents()).toEqual(hexOf(flip))
      // only the byte that differs is marked, on both sides
      expect(await side(s).locator('.hex-bytes .hex-byte--differs').allTextContents()).toEqual([hexOf(flip)[0]])
    }
    // closed, the region shows its short preview again
    await region.locator('[data-action="hex"]').click()
    expect(await region.locator('.big-hex-preview--left').textContent()).toBe(hexOf(0).join(' '))
    // no hunk navigation for bytes
    expect(await nav('next').count()).toBe(0)
  })

  test('the text view refuses binary content and offers the byte comparison on its toast', async () => {
    await compareFromHome('blob-left.dat', 'blob-right.dat', '开始文件对比')
    const action = toast(page()).getByRole('button', { name: '按字节对比' })
    await action.waitFor()
    expect(await toast(page()).textContent()).toMatch(/blob-(left|right)\.dat 是二进制文件/)
    await screenshot(page(), 'toast-action-dark')
    // readable and clickable in the light theme as well
    await page().evaluate(() => document.documentElement.setAttribute('data-theme', 'light'))
    await screenshot(page(), 'toast-action-light')
    await action.click()

    await expect.poll(() => text('[data-chip="mode"]')).toBe('Binary')
    const regions = page().locator('[data-region] .big-region-offsets')
    await expect.poll(() => regions.allTextContents()).toEqual([
      ' 左: 10-65536 (65526 B) · 右: 10-65536 (65526 B) ',
      ' 左: 140000-196608 (56608 B) · 右: 140000-196608 (56608 B) ',
    ])
    expect(await page().locator('[data-region] .settings-text-label').allTextContents()).toEqual(['差异区间 #1', '差异区间 #2'])
    await screenshot(page(), 'big-binary-light')
    await page().evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'))
  })

  test('the hex view walks a region of 65,526 bytes page by page', async () => {
    const region = page().locator('[data-region]').first()
    const position = region.locator('[data-hex-nav="position"]')
    const firstOffset = () => region.locator('[data-hex-row] [data-side="left"] .hex-offset').first().textContent()
    await expect.poll(() => position.textContent()).toBe('第 1/128 页')
    expect(await region.locator('[data-hex-row]').count()).toBe(32)
    expect(await firstOffset()).toBe('0000000a')
    // byte 10 is the only difference on this page
    expect(await region.locator('[data-side="right"] .hex-bytes .hex-byte--differs').count()).toBe(1)
    await screenshotThemes(page(), 'big-hex')

    await region.locator('[data-hex-nav="next"]').click()
    await expect.poll(firstOffset).toBe('0000020a')
    expect(await position.textContent()).toBe('第 2/128 页')
    expect(await region.locator('.hex-byte--differs').count()).toBe(0)
    await region.locator('[data-hex-nav="start"]').click()
    await expect.poll(firstOffset).toBe('0000000a')
    expect(await region.locator('[data-hex-nav="prev"]').isDisabled()).toBe(true)
  })

  test('content that looks binary behind a text name is offered the byte comparison', async () => {
    await compareFromHome('pack-1.tgz', 'pack-2.tgz')
    await expect.poll(() => text('[data-chip="mode"]')).toBe('Big File')
    const action = toast(page()).getByRole('button', { name: '按字节对比' })
    await action.waitFor()
    expect(await toast(page()).textContent()).toContain(`${file('pack-1.tgz')} 看起来是二进制文件`)
    // the offer stays in the bar after the toast is gone
    expect(await page().locator('[data-action="compare-bytes"]').isVisible()).toBe(true)
    await action.click()
    await expect.poll(() => text('[data-chip="mode"]')).toBe('Binary')
    await expect.poll(() => page().locator('[data-region]').count()).toBeGreaterThan(0)
    expect(await page().locator('[data-action="compare-bytes"]').count()).toBe(0)
  })

  test('a text pair gets no such offer', async () => {
    let checked = 0
    const count = (r: { url(): string }) => void (r.url().endsWith('/ipc/looks_binary') && checked++)
    page().on('response', count)
    await compareFromHome('one-a.txt', 'one-b.txt')
    await expect.poll(() => hunkPosition(page())).toBe('1/1')
    // both files' first bytes were looked at
    await expect.poll(() => checked).toBe(2)
    page().off('response', count)
    expect(await page().locator('[data-action="compare-bytes"]').count()).toBe(0)
  })
})

test('the page ran without script errors or policy violations', () => {
  expect(session.pageErrors).toEqual([])
})
