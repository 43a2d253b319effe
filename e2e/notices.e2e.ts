// What the start-up set aside, told once in the served page: a damaged
// config.json kept as config.json.bak, a configuration folder that cannot be
// written (where a changed setting goes back to the stored one).
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterEach, describe, expect, test } from 'vitest'
import { openBrowser, screenshot, type OpenBrowser } from './support/browser'
import { startServe, type Served } from './support/serve'
import { toast } from './support/ui'

let served: Served | undefined
let browser: OpenBrowser | undefined
let configHome = ''

afterEach(async () => {
  await browser?.close()
  await served?.stop()
  fs.rmSync(configHome, { recursive: true, force: true })
})

// A served page whose configuration home was prepared by prepare.
async function openWith(prepare: (configHome: string) => void) {
  configHome = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-config-'))
  prepare(configHome)
  served = await startServe({ XDG_CONFIG_HOME: configHome })
  browser = await openBrowser()
  await browser.page.goto(served.url)
  return browser.page
}

describe('start-up notices', () => {
  test('a damaged configuration file is told once, with where it was kept', async () => {
    const page = await openWith((home) => {
      fs.mkdirSync(path.join(home, 'sidelane'))
      fs.writeFileSync(path.join(home, 'sidelane', 'config.json'), '{')
    })
    const backup = path.join(configHome, 'sidelane', 'config.json.bak')
    await expect
      .poll(() => page.locator('[data-notice]').textContent())
      .toBe(`配置文件已损坏，已另存为 ${backup} 并使用默认设置`)
    await screenshot(page, 'notice-config-reset')
    await page.reload()
    await page.getByText('暂无最近记录').waitFor()
    expect(await page.locator('[data-notice]').count()).toBe(0)
  })

  test('a folder that cannot be written: the notice, and settings that stay as stored', async () => {
    // A file where the folder should be stops every user, root too.
    const page = await openWith((home) => fs.writeFileSync(path.join(home, 'sidelane'), 'not a folder'))
    await expect
      .poll(() => page.locator('[data-notice]').textContent())
      .toContain(`无法写入配置文件夹 ${path.join(configHome, 'sidelane')}`)
    await page.locator('.app-header .ui-btn').last().click()
    await page.locator('[data-setting="theme"]').selectOption('light')
    await expect.poll(() => toast(page).textContent()).toContain('设置未能保存')
    expect(await page.locator('[data-setting="theme"]').inputValue()).toBe('dark')
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('dark')
  })
})
