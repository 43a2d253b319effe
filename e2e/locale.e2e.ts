// A stored locale the interface has no texts for: the page reads Chinese and
// the language button offers Chinese, then stores it.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { openBrowser, type OpenBrowser } from './support/browser'
import { startServe, type Served } from './support/serve'

let served: Served
let browser: OpenBrowser
let configHome: string
const configFile = () => path.join(configHome, 'sidelane', 'config.json')

beforeAll(async () => {
  configHome = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-config-'))
  fs.mkdirSync(path.join(configHome, 'sidelane'))
  fs.writeFileSync(configFile(), JSON.stringify({ general: { theme: 'light', locale: 'fr' } }))
  served = await startServe({ XDG_CONFIG_HOME: configHome })
  browser = await openBrowser()
  await browser.page.goto(served.url)
})

afterAll(async () => {
  await browser?.close()
  await served?.stop()
  fs.rmSync(configHome, { recursive: true, force: true })
})

describe('a stored locale without texts', () => {
  test('reads Chinese, and the language button switches to Chinese and stores it', async () => {
    const page = browser.page
    // the theme stored beside it is applied, so the configuration was read
    await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('light')
    const button = page.locator('.app-header').getByRole('button', { name: '中文', exact: true })
    await button.waitFor()
    expect(await page.locator('.app-header').getByRole('button', { name: 'EN', exact: true }).count()).toBe(0)
    expect(await page.getByRole('button', { name: '开始文件对比' }).count()).toBe(1)

    await button.click()
    await page.locator('.app-header').getByRole('button', { name: 'EN', exact: true }).waitFor()
    await expect.poll(() => JSON.parse(fs.readFileSync(configFile(), 'utf8')).general.locale).toBe('zh-CN')
    expect(browser.pageErrors).toEqual([])
  })
})
