// Language, theme, auto-start, the rules library and the history, stored
// through the real back end and read back after a reload.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { openBrowser, screenshot, type OpenBrowser } from './support/browser'
import { startServe, type Served } from './support/serve'
import { hunkPosition, pickFileThroughPicker, toast } from './support/ui'

let served: Served
let browser: OpenBrowser
let dir: string
let left: string
let right: string

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-files-'))
  left = path.join(dir, 'a.txt')
  right = path.join(dir, 'b.txt')
  fs.writeFileSync(left, 'one\ntwo\nthree\n')
  fs.writeFileSync(right, 'one\nTWO\nthree\n')
  served = await startServe()
  browser = await openBrowser()
  await browser.page.goto(served.url)
})

afterAll(async () => {
  await browser?.close()
  await served?.stop()
  fs.rmSync(dir, { recursive: true, force: true })
})

const page = () => browser.page
const theme = () => page().evaluate(() => document.documentElement.getAttribute('data-theme'))
const settingsButton = () => page().locator('.app-header .ui-btn').last()

async function openSettings(tab?: string) {
  await settingsButton().click()
  if (tab) await page().locator(`[data-tab="${tab}"]`).click()
}

async function compareOnce() {
  await page().locator('.app-brand').click()
  await pickFileThroughPicker(page(), page().locator('.home-file-btn').first(), left)
  await pickFileThroughPicker(page(), page().locator('.home-file-btn').last(), right)
  await page().locator('.ui-btn--primary', { hasText: /开始文件对比|Compare files/ }).click()
  await expect.poll(() => hunkPosition(page())).toBe('1/1')
}

describe('settings', () => {
  test('starts dark and Chinese with nothing stored, the token out of the address', async () => {
    await page().getByText('暂无最近记录').waitFor()
    expect(page().url()).toBe(`${served.origin}/`)
    expect(await theme()).toBe('dark')
    expect(await settingsButton().textContent()).toContain('设置')
  })

  test('the header language button switches every text and stores the choice', async () => {
    await page().getByRole('button', { name: 'EN' }).click()
    await page().getByRole('button', { name: 'Compare files' }).waitFor()
    expect(await settingsButton().textContent()).toContain('Settings')
    await page().reload()
    await page().getByRole('button', { name: '中文' }).waitFor()
    expect(await page().locator('.home-title').textContent()).toContain('See every change')
    await page().getByRole('button', { name: '中文' }).click()
    await page().getByRole('button', { name: '开始文件对比' }).waitFor()
  })

  test('the general tab stores theme, language and auto-start', async () => {
    await openSettings()
    const themeSelect = page().locator('[data-setting="theme"]')
    await expect.poll(() => themeSelect.inputValue()).toBe('dark')

    await themeSelect.selectOption('light')
    await expect.poll(theme).toBe('light')
    await page().reload()
    await expect.poll(theme).toBe('light')

    // "system" follows the platform preference at the moment it is applied
    await openSettings()
    await page().emulateMedia({ colorScheme: 'dark' })
    await page().locator('[data-setting="theme"]').selectOption('system')
    await expect.poll(theme).toBe('dark')
    await page().emulateMedia({ colorScheme: 'light' })
    await page().reload()
    await expect.poll(theme).toBe('light')

    await openSettings()
    await page().locator('[data-setting="locale"]').selectOption('en')
    await expect.poll(() => page().locator('[data-tab="rules"]').textContent()).toContain('Rules')
    await page().locator('[data-setting="locale"]').selectOption('zh-CN')
    await expect.poll(() => page().locator('[data-tab="rules"]').textContent()).toContain('规则库')

    const toggle = page().locator('[data-setting="autoStart"]')
    // The setting is stored; only the desktop program writes the log-on
    // entry, so a server started from anywhere never takes over the log-on.
    const entry = path.join(served.home, '.config', 'autostart', 'sidelane.desktop')
    const stored = () => JSON.parse(fs.readFileSync(path.join(served.home, '.config', 'sidelane', 'config.json'), 'utf8'))
    expect(await toggle.getAttribute('aria-checked')).toBe('false')
    await toggle.click()
    await expect.poll(() => toggle.getAttribute('aria-checked')).toBe('true')
    expect(stored().general.autoStart).toBe(true)
    expect(fs.existsSync(entry)).toBe(false)
    await toggle.click()
    await expect.poll(() => toggle.getAttribute('aria-checked')).toBe('false')
    expect(stored().general.autoStart).toBe(false)
  })

  test('light theme screenshots of the home page and the text view', async () => {
    await page().locator('[data-setting="theme"]').selectOption('light')
    await expect.poll(theme).toBe('light')
    await compareOnce()
    await screenshot(page(), 'text-light')
    await page().locator('.app-brand').click()
    await page().locator('.home-recent-row').first().waitFor()
    await screenshot(page(), 'home-light')
  })

  test('the rules library saves the options last used, refuses blank names and deletes', async () => {
    await openSettings('rules')
    const cards = page().locator('[data-rule-set]')
    await page().locator('[data-field="ruleName"]').fill('   ')
    await page().locator('[data-action="saveRuleSet"]').click()
    await expect.poll(() => toast(page()).textContent()).toBe('请输入规则名称')
    expect(await cards.count()).toBe(0)
    expect(await page().getByText('暂无已保存规则').count()).toBe(1)

    // the text view's last run in this page had no options on
    await page().locator('[data-field="ruleName"]').fill(' 默认 ')
    await page().locator('[data-action="saveRuleSet"]').click()
    await expect.poll(() => cards.count()).toBe(1)
    expect(await cards.first().getAttribute('data-rule-set')).toBe('默认')
    expect(await cards.first().textContent()).toContain('"ignore_case":false')

    // run once with options, then save them from here
    await compareOnce()
    await page().locator('[data-option="ignoreAllWhitespace"]').check()
    await page().locator('[data-action="rules"]').click()
    await page().locator('[data-field="normalizePatterns"]').fill('v\\d+\\.\\d+, \\d{4}-\\d{2}-\\d{2}, build-\\d+')
    await page().locator('[data-field="normalizePatterns"]').press('Enter')
    await expect.poll(() => hunkPosition(page())).toBe('1/1')
    await openSettings('rules')
    await page().locator('[data-field="ruleName"]').fill('Spaces')
    await page().locator('[data-action="saveRuleSet"]').click()
    await expect.poll(() => cards.count()).toBe(2)
    const saved = page().locator('[data-rule-set="Spaces"]')
    const preview = (await saved.locator('.settings-text-faint').textContent()) ?? ''
    expect(preview.length).toBe(80) // the options text is longer; the first 80 show
    expect(preview).toContain('"ignore_all_whitespace":true')

    await page().locator('[data-rule-set="默认"] [data-action="deleteRuleSet"]').click()
    await expect.poll(() => cards.count()).toBe(1)
    expect(await cards.first().getAttribute('data-rule-set')).toBe('Spaces')
  })

  test('the history tab lists the comparisons, newest first, with full times', async () => {
    await openSettings('history')
    const entries = page().locator('[data-history]')
    await expect.poll(() => entries.count()).toBeGreaterThanOrEqual(2)
    for (const text of await entries.allTextContents()) {
      expect(text).toMatch(/^text1 处差异/)
      expect(text).toContain(left)
      expect(text).toMatch(/\d{4}\/\d{1,2}\/\d{1,2} \d{2}:\d{2}$/)
    }
  })

  test('the about tab and the sidebar show the version; not portable here', async () => {
    await openSettings('about')
    expect(await page().locator('.settings-page').textContent()).toContain('v1.0.0')
    expect(await page().locator('.settings-footer').textContent()).toContain('v1.0.0')
    expect(await page().getByText('便携模式').count()).toBe(0)
  })
})
