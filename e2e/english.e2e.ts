// Every view in English, as a new user who switched the language reads it:
// no Chinese, Japanese or Korean character may show in the page's text, its
// tooltips and names, or its title. The files and folders compared have
// plain ASCII names and contents, so any such character is the program's.
// The exceptions are the names of the languages, written in their own
// script where a language is chosen, so that a reader of either finds it.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot } from './support/browser'
import { openSession, type Session } from './support/session'
import { hunkPosition, pickFolderThroughPicker, toast, typePathInPicker } from './support/ui'

// Han, kana, Hangul, CJK punctuation and the full- and half-width forms.
const CJK = /[\u1100-\u11ff\u2e80-\u2fdf\u3000-\u30ff\u3100-\u31ff\u3200-\u9fff\ua960-\ua97f\uac00-\ud7ff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]/u
// The header's language button, the language choice and its hint.
const LANGUAGE_NAMES = new Set(['中文', '简体中文', '中文 / English'])

// What the user reads: the title, the text shown, and the tooltips and names
// of elements; each line or attribute that holds a CJK character.
async function cjkTexts(page: Page): Promise<string[]> {
  const texts = await page.evaluate(() => {
    const out = [`title: ${document.title}`]
    for (const line of document.body.innerText.split('\n')) out.push(line.trim())
    for (const el of document.querySelectorAll('[title], [placeholder], [aria-label]'))
      for (const name of ['title', 'placeholder', 'aria-label']) {
        const value = el.getAttribute(name)
        if (value) out.push(`${name}: ${value}`)
      }
    return out
  })
  return texts.filter((t) => CJK.test(t) && !LANGUAGE_NAMES.has(t) && !LANGUAGE_NAMES.has(t.replace(/^[a-z-]+: /, '')))
}

// Content that looks binary (a zero byte in eleven, at odd and even offsets) yet reads as plain ASCII
// whichever way it is decoded, so the page shows no CJK from the file itself.
const binary = (changeAt: number) => {
  const bytes = Buffer.from('abcdefghij\0'.repeat(400), 'latin1')
  bytes[changeAt] = 'Z'.charCodeAt(0)
  return bytes
}

let session: Session
let bin: string
const page = () => session.page
const file = (name: string) => session.file(name)
const openedPaths = () => {
  const list = path.join(bin, 'opened.txt')
  return fs.existsSync(list) ? fs.readFileSync(list, 'utf8').split('\n').filter(Boolean) : []
}

beforeAll(async () => {
  // A stand-in opener on the server's PATH notes the report it is asked to open.
  bin = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-bin-'))
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${bin}/opened.txt'\n`, { mode: 0o755 })
  const env = { PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}` }
  session = await openSession({
    'a.txt': 'one\ntwo\nthree\nfour\n',
    'b.txt': 'one\nTWO\nthree\nfour\nfive\n',
    'base.txt': 'alpha\nbeta\ngamma\ndelta\n',
    'left.txt': 'alpha\nBETA-left\ngamma\ndelta\n',
    'right.txt': 'alpha\nBETA-right\ngamma\ndelta\nepsilon\n',
  }, env)
  fs.writeFileSync(file('blob-left.bin'), binary(1))
  fs.writeFileSync(file('blob-right.bin'), binary(3000))
  const tree = (root: string, files: Record<string, string>) => {
    for (const [rel, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(file(root), rel)), { recursive: true })
      fs.writeFileSync(path.join(file(root), rel), text)
    }
  }
  tree('old', { 'changed.txt': 'one\n', 'removed.txt': 'gone\n', 'sub/same.txt': 'same\n' })
  tree('new', { 'changed.txt': 'two\n', 'added.txt': 'new\n', 'sub/same.txt': 'same\n' })
})

afterAll(async () => {
  await session?.close()
  fs.rmSync(bin, { recursive: true, force: true })
})

const home = async () => {
  await page().locator('.app-brand').click()
  await page().locator('.home').waitFor()
}

async function startFromHome(start: string, paths: { left: string; right: string; base?: string }) {
  await home()
  for (const [side, value] of Object.entries(paths)) await page().locator(`[data-path="${side}"]`).fill(value)
  await page().getByRole('button', { name: start, exact: true }).click()
}

describe('the interface in English', () => {
  test('the language button turns the page title and language to English', async () => {
    await page().getByText('暂无最近记录').waitFor()
    expect(await page().evaluate(() => [document.documentElement.lang, document.title])).toEqual([
      'zh-CN',
      '侧览 Sidelane - 文本与文件夹对比合并',
    ])
    await page().locator('.app-header').getByRole('button', { name: 'EN', exact: true }).click()
    await page().getByText('No recent comparisons').waitFor()
    expect(await page().evaluate(() => [document.documentElement.lang, document.title])).toEqual([
      'en',
      'Sidelane - Compare and merge text files and folders',
    ])
    expect(await cjkTexts(page())).toEqual([])
  })

  test('the stored language gives an English page from the start', async () => {
    await page().reload()
    await page().getByText('No recent comparisons').waitFor()
    await expect.poll(() => page().evaluate(() => document.documentElement.lang)).toBe('en')
    expect(await cjkTexts(page())).toEqual([])
  })

  test('text comparison, its rules, search and key help', async () => {
    await startFromHome('Compare files', { left: file('a.txt'), right: file('b.txt') })
    await expect.poll(() => hunkPosition(page())).toBe('1/2')
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="rules"]').click()
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="search"]').click()
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="help"]').click()
    await page().locator('[data-action="close-help"]').waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="close-help"]').click()
    await screenshot(page(), 'english-text')
  })

  test('three-way merge', async () => {
    await startFromHome('Three-way merge', { base: file('base.txt'), left: file('left.txt'), right: file('right.txt') })
    await page().locator('[data-region]').first().waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="preview"]').first().click()
    expect(await cjkTexts(page())).toEqual([])
    await screenshot(page(), 'english-merge')
  })

  test('folder comparison', async () => {
    await startFromHome('Compare folders', { left: file('old'), right: file('new') })
    await page().getByText('added.txt').first().waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await screenshot(page(), 'english-dir')
  })

  test('large-file comparison', async () => {
    await startFromHome('Big file compare', { left: file('a.txt'), right: file('b.txt') })
    await page().locator('.big-card').first().waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await screenshot(page(), 'english-big')
  })

  test('binary comparison, offered for content that looks binary', async () => {
    await startFromHome('Big file compare', { left: file('blob-left.bin'), right: file('blob-right.bin') })
    await page().locator('[data-action="compare-bytes"]').waitFor()
    await toast(page()).waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await page().locator('[data-action="compare-bytes"]').click()
    await expect.poll(() => page().locator('[data-chip="mode"]').textContent()).toBe('Binary')
    await page().locator('[data-region] [data-hex-row]').first().waitFor()
    expect(await cjkTexts(page())).toEqual([])
    await screenshot(page(), 'english-binary')
  })

  test('the home page words the recent results from their numbers', async () => {
    await home()
    const chips = page().locator('.home-recent-row .diff-stat-chip')
    // Entries of the same second come in the order written: compare as a set.
    await expect.poll(async () => (await chips.allTextContents()).sort()).toEqual([
      '📁Changed 1 / Added 1 / Removed 1',
      '📄Changes: 2',
      '📄Conflicts: 1',
    ])
    expect(await cjkTexts(page())).toEqual([])
  })

  test('batch report, and the report it writes', async () => {
    await home()
    await page().getByRole('button', { name: 'Batch report', exact: true }).click()
    await page().locator('[data-action="add-pair"]').last().click()
    expect(await cjkTexts(page())).toEqual([])
    const pair = page().locator('[data-pair="1"]')
    await pickFolderThroughPicker(page(), pair.locator('[data-side="left"]'), file('old'))
    await pickFolderThroughPicker(page(), pair.locator('[data-side="right"]'), file('new'))
    await page().locator('[data-action="add-pair"]').last().click()
    const second = page().locator('[data-pair="2"]')
    await pickFolderThroughPicker(page(), second.locator('[data-side="left"]'), file('new'))
    await pickFolderThroughPicker(page(), second.locator('[data-side="right"]'), file('new'))
    await page().locator('[data-action="generate"]').click()
    expect(await cjkTexts(page())).toEqual([])
    const report = file('report.html')
    await typePathInPicker(page(), report)
    await expect.poll(() => toast(page()).textContent()).toBe('Saved')
    await expect.poll(openedPaths).toEqual([report])
    expect(await cjkTexts(page())).toEqual([])
    await screenshot(page(), 'english-batch')

    const html = fs.readFileSync(report, 'utf8')
    expect(html).toContain('<html lang="en">')
    expect(html).toContain('<title>Sidelane Batch Comparison Report</title>')
    expect(html.split('\n').filter((line) => CJK.test(line))).toEqual([])
    // The report as a reader's browser shows it: its script fills the totals.
    const reader = await session.browser.context.newPage()
    try {
      await reader.goto(`file://${report}`)
      await expect.poll(() => reader.locator('#total').textContent()).toBe('2')
      expect(await cjkTexts(reader)).toEqual([])
    } finally {
      await reader.close()
    }
  })

  test('settings: general, rules, history and about', async () => {
    await page().locator('.app-header').getByRole('button', { name: 'Settings', exact: true }).click()
    for (const tab of ['general', 'rules', 'history', 'about']) {
      await page().locator(`[data-tab="${tab}"]`).click()
      if (tab === 'history') {
        const lines = page().locator('[data-history] .settings-history-line')
        await expect.poll(async () => (await lines.allTextContents()).map((l) => l.trim()).sort()).toEqual([
          'dirChanged 1 / Added 1 / Removed 1',
          'mergeConflicts: 1',
          'textChanges: 2',
        ])
      }
      expect(await cjkTexts(page()), tab).toEqual([])
    }
    await screenshot(page(), 'english-settings')
  })

  test('the text comparison refuses binary content and offers the byte comparison', async () => {
    await startFromHome('Compare files', { left: file('blob-left.bin'), right: file('blob-right.bin') })
    await toast(page()).getByRole('button', { name: 'Compare bytes' }).waitFor()
    expect(await cjkTexts(page())).toEqual([])
  })

  test('the page ran without script errors or policy violations', () => {
    expect(session.pageErrors).toEqual([])
  })
})
