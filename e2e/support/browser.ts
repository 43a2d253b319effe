// Debian's Chromium, headless, with a fresh profile per browser; never a
// downloaded browser.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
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
  // among them. Commands that fail answer 400, which the browser logs too:
  // those are expected (the page shows them as toasts) and left out.
  pageErrors: string[]
  close(): Promise<void>
}

const expectedFailure = /status of 400 \(Bad Request\)/

function watchErrors(page: Page, errors: string[]) {
  page.on('console', (m) => {
    if (m.type() === 'error' && !expectedFailure.test(m.text())) errors.push(m.text())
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
