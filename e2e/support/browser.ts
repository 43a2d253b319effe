// Debian's Chromium, headless, with a fresh profile per browser; never a
// downloaded browser.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { chromium, type BrowserContext, type ConsoleMessage, type Page } from 'playwright-core'
import { consoleErrors } from './consoleErrors'
import { outputDir } from './serve'

export const CHROMIUM = process.env.SIDELANE_CHROMIUM ?? '/usr/bin/chromium'

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export interface OpenBrowser {
  context: BrowserContext
  page: Page
  // Console errors and uncaught exceptions of the pages, a policy violation
  // among them (see isExpectedFailure for what is left out).
  pageErrors: string[]
  close(): Promise<void>
}

const failedCommand = /status of 400 \(Bad Request\)/
// The in-page picker checks typed paths without failing requests.
const pickerCommand = /\/ipc\/(list_folder|path_kind)$/

// Commands that fail answer 400, which the browser logs too: the tests bring
// those about on purpose (the page shows them as toasts), so they are left
// out, except for the picker's own commands, which fail only when something
// is wrong.
export function isExpectedFailure(m: ConsoleMessage): boolean {
  return failedCommand.test(m.text()) && !pickerCommand.test(m.location().url)
}

function watchErrors(page: Page, errors: string[]) {
  page.on('console', (m) => {
    if (m.type() === 'error' && !isExpectedFailure(m)) errors.push(m.text())
  })
  page.on('pageerror', (e) => errors.push(e.message))
}

export async function openBrowser(colorScheme: 'dark' | 'light' = 'dark'): Promise<OpenBrowser> {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-profile-'))
  // launchPersistentContext passes the profile as --user-data-dir.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width: 1280, height: 800 },
    colorScheme,
    locale: 'zh-CN',
  })
  const pageErrors = consoleErrors()
  const first = context.pages()[0]
  if (first) watchErrors(first, pageErrors)
  context.on('page', (p) => watchErrors(p, pageErrors))
  const page = first ?? (await context.newPage())
  return {
    context,
    page,
    pageErrors,
    close: async () => {
      await context.close()
      fs.rmSync(profile, { recursive: true, force: true })
    },
  }
}

export async function screenshot(page: Page, name: string): Promise<string> {
  fs.mkdirSync(outputDir, { recursive: true })
  const file = path.join(outputDir, `${name}.png`)
  await page.screenshot({ path: file })
  return file
}

// The page in both themes, as NAME-dark and NAME-light; the page keeps the
// theme it had.
export async function screenshotThemes(page: Page, name: string): Promise<void> {
  const before = await page.evaluate(() => document.documentElement.getAttribute('data-theme'))
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
    await screenshot(page, `${name}-${theme}`)
  }
  await page.evaluate((t) => {
    if (t === null) document.documentElement.removeAttribute('data-theme')
    else document.documentElement.setAttribute('data-theme', t)
  }, before)
}
