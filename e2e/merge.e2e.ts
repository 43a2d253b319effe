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

// Two conflicts between unchanged stretches of ten, ten and five lines; the
// left side of the first is one long line.
const keep = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `keep ${from + i}`)
const LONG_LINE = `L ${'x'.repeat(400)} END`
const LONG_BASE = lines(...keep(1, 10), 'c1', ...keep(11, 20), 'c2', ...keep(21, 25))
const LONG_LEFT = lines(...keep(1, 10), LONG_LINE, ...keep(11, 20), 'c2 L', ...keep(21, 25))
const LONG_RIGHT = lines(...keep(1, 10), 'c1 R', ...keep(11, 20), 'c2 R', ...keep(21, 25))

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
    'long-b.txt': LONG_BASE,
    'long-l.txt': LONG_LEFT,
    'long-r.txt': LONG_RIGHT,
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
    expect(await page().locator('.three-footer [data-footer-text]').textContent()).toBe('另 7 段相同区域（已折叠）')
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

  test('a base file that cannot be read shows the back end message, in the body too, and writes nothing', async () => {
    await page().locator('.app-brand').click()
    const missing = file('gone.txt')
    // a typed path that does not exist is taken as it is
    await page().getByRole('button', { name: '📄 选择基线文件' }).click()
    await typePathInPicker(page(), missing)
    await pick('选择左侧文件', file('calm-l.txt'))
    await pick('选择右侧文件', file('calm-r.txt'))
    await page().getByRole('button', { name: '三方合并' }).click()
    const message = `无法读取 ${missing}：No such file or directory`
    await expect.poll(() => toast(page()).textContent()).toBe(message)
    expect(await page().locator('.three-view [data-state="failed"]').textContent()).toBe(message)
    expect(await page().locator('.three-view').textContent()).not.toContain('请先选择两侧文件')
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

})

describe('nothing decided or typed is lost, and conflicts read in place', () => {
  const question = () => page().locator('.confirm-box')
  // Whether closing or reloading the tab now would ask the browser's question.
  const unloadAsks = () =>
    page().evaluate(() => {
      const event = new Event('beforeunload', { cancelable: true })
      window.dispatchEvent(event)
      return event.defaultPrevented
    })
  const openLong = async () => {
    await page().locator('.app-brand').click()
    await pickThree(file('long-b.txt'), file('long-l.txt'), file('long-r.txt'))
    await expect.poll(() => chipText('conflicts')).toBe('☰ 冲突 2')
  }
  const inViewport = async (target: ReturnType<typeof card>) => {
    const box = await target.boundingBox()
    const size = page().viewportSize()
    return !!box && !!size && box.y >= 0 && box.y + box.height <= size.height
  }

  test('each conflict shows three unchanged lines above and below it, with base line numbers', async () => {
    await openLong()
    const context = (where: string) => card(1).locator(`[data-context="${where}"] .merge-context-line`)
    await expect.poll(() => context('before').count()).toBe(3)
    expect(await card(1).locator('[data-context="before"] .merge-context-number').allTextContents()).toEqual(['8', '9', '10'])
    expect(await context('before').last().textContent()).toContain('keep 10')
    expect(await card(1).locator('[data-context="after"] .merge-context-number').allTextContents()).toEqual(['12', '13', '14'])
    expect(await context('after').first().textContent()).toContain('keep 11')
  })

  test('a long line scrolls sideways inside its column', async () => {
    const scroller = card(1).locator('[data-panel="left_lines"] [data-scroll]')
    const widths = await scroller.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }))
    expect(widths.scroll).toBeGreaterThan(widths.client)
    await scroller.evaluate((el) => (el.scrollLeft = el.scrollWidth))
    expect(await scroller.evaluate((el) => el.scrollLeft)).toBeGreaterThan(0)
    // the columns keep their equal share of the card
    const panelWidth = (side: string) =>
      card(1).locator(`[data-panel="${side}"]`).evaluate((el) => el.getBoundingClientRect().width)
    expect(Math.abs((await panelWidth('left_lines')) - (await panelWidth('right_lines')))).toBeLessThan(2)
  })

  test('the folded unchanged regions open and fold again', async () => {
    expect(await page().locator('.three-footer [data-footer-text]').textContent()).toBe('另 3 段相同区域（已折叠）')
    await page().locator('[data-action="toggleSame"]').click()
    await expect.poll(() => page().locator('.three-card').count()).toBe(5)
    expect(await page().locator('.three-footer [data-footer-text]').textContent()).toBe('已展开 3 段相同区域')
    expect(await card(0).locator('[data-panel="same"] .merge-panel-line').allTextContents()).toEqual(keep(1, 10))
    expect(await card(4).locator('[data-panel="same"] .merge-panel-line').allTextContents()).toEqual(keep(21, 25))
    await screenshot(page(), 'merge-unchanged-open-dark')
    await page().locator('[data-action="toggleSame"]').click()
    await expect.poll(() => page().locator('.three-card').count()).toBe(2)
  })

  test('text typed and not applied reaches the preview and the saved file', async () => {
    await card(1).locator('[data-choice="both"]').click()
    await card(3).locator('[data-choice="left"]').click()
    await card(1).locator('[data-choice="edit"]').click()
    // the apply button is in sight as soon as the box opens
    expect(await inViewport(card(1).locator('[data-action="applyEdit"]'))).toBe(true)
    await card(1).locator('[data-field="edit"]').fill('typed by hand')
    // Escape asks before dropping the text; cancel keeps it
    await page().keyboard.press('Escape')
    await question().waitFor()
    await question().locator('[data-answer="cancel"]').click()
    expect(await card(1).locator('[data-field="edit"]').inputValue()).toBe('typed by hand')
    expect(await unloadAsks()).toBe(true)

    await page().locator('[data-action="preview"]').click()
    await expect.poll(() => page().locator('[data-preview] .diff-line-text').nth(10).textContent()).toBe('typed by hand')
    await page().locator('[data-action="preview"]').click()
    await expect.poll(() => card(1).locator('[data-choice="edit"]').textContent()).toContain('已编辑')

    // a second box, typed into and left open, goes into the save
    await card(3).locator('[data-choice="edit"]').click()
    await card(3).locator('[data-field="edit"]').fill('also typed')
    const target = file('long-merged.txt')
    await saveAs(target)
    expect(fs.readFileSync(target, 'utf8')).toBe(lines(...keep(1, 10), 'typed by hand', ...keep(11, 20), 'also typed', ...keep(21, 25)))
    // all saved: nothing to ask about on closing the tab
    expect(await unloadAsks()).toBe(false)
  })

  test('leaving with unsaved decisions asks; cancel keeps them, continue leaves', async () => {
    await card(3).locator('[data-choice="right"]').click()
    expect(await unloadAsks()).toBe(true)
    for (const leave of [
      () => page().locator('[data-action="home"]').click(),
      () => page().keyboard.press('Alt+Home'),
      // a comparison launched from outside (`sidelane LEFT RIGHT`)
      () =>
        page().evaluate(
          (paths) => (window as unknown as { sidelaneOpen(r: unknown): void }).sidelaneOpen({ kind: 'text', paths }),
          [file('calm-b.txt'), file('calm-l.txt')],
        ),
    ]) {
      await leave()
      await question().waitFor()
      expect(await question().textContent()).toContain('离开将清除 2 处已裁决')
      await question().locator('[data-answer="cancel"]').click()
      expect(await chipText('decisions')).toBe('已裁决 2 处/2')
      expect(await card(3).locator('[data-choice="right"]').getAttribute('class')).toContain('ui-btn--accent')
    }
    await page().locator('[data-action="home"]').click()
    await question().locator('[data-answer="continue"]').click()
    await page().locator('.home').waitFor()
    expect(await unloadAsks()).toBe(false)
  })

  test('nothing overlaps at the smallest window, in both themes and at the usual size', async () => {
    await pickThree(file('long-b.txt'), file('long-l.txt'), file('long-r.txt'))
    await expect.poll(() => chipText('conflicts')).toBe('☰ 冲突 2')
    await card(1).locator('[data-choice="left"]').click()
    await card(3).locator('[data-choice="edit"]').click()
    for (const size of [
      { width: 880, height: 560 },
      { width: 1280, height: 800 },
    ]) {
      await page().setViewportSize(size)
      const toolbar = await page().locator('.three-view > .diff-toolbar').boundingBox()
      const body = await page().locator('.three-body').boundingBox()
      const header = await page().locator('.app-header').boundingBox()
      expect(toolbar && body && header).toBeTruthy()
      expect(toolbar!.y).toBeGreaterThanOrEqual(header!.y + header!.height - 1)
      expect(body!.y).toBeGreaterThanOrEqual(toolbar!.y + toolbar!.height - 1)
      expect(body!.height).toBeGreaterThan(100)
      for (const theme of ['dark', 'light']) {
        await page().evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
        await screenshot(page(), `merge-${size.width}x${size.height}-${theme}`)
      }
    }
    await page().evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'))
    // leave without asking for the next test file's sake
    await card(3).locator('[data-action="cancelEdit"]').click()
  })

  test('the page ran without script errors or policy violations', () => {
    expect(session.pageErrors).toEqual([])
  })
})
