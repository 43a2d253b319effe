// One real `sidelane serve`, one browser on its page, and a temporary folder
// of test files, for a test file:
//   let s: Session
//   beforeAll(async () => (s = await openSession({ 'a.txt': 'one\n' })))
//   afterAll(() => s?.close())
//   s.file('a.txt')   // its full path
// `extraEnv` is added to the server's environment (a PATH with stand-in
// programs, for example).
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { expect } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, type OpenBrowser } from './browser'
import { startServe, type Served } from './serve'

export interface Session {
  served: Served
  browser: OpenBrowser
  page: Page
  // Console errors and uncaught exceptions of the page, a policy violation
  // among them. Commands that fail answer 400, which the browser logs too:
  // those are expected (the page shows them as toasts) and left out.
  pageErrors: string[]
  // The folder of the test files, and a path in it.
  dir: string
  file(name: string): string
  // Closes the browser, stops the server, which must end cleanly, and
  // removes the folder.
  close(): Promise<void>
}

const expectedFailure = /status of 400 \(Bad Request\)/

export async function openSession(
  files: Record<string, string> = {},
  extraEnv: Record<string, string> = {},
): Promise<Session> {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-files-'))
  const file = (name: string) => path.join(dir, name)
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(file(name), text)
  const served = await startServe(extraEnv)
  const browser = await openBrowser()
  const pageErrors: string[] = []
  browser.page.on('console', (m) => {
    if (m.type() === 'error' && !expectedFailure.test(m.text())) pageErrors.push(m.text())
  })
  browser.page.on('pageerror', (e) => pageErrors.push(e.message))
  await browser.page.goto(served.url)
  return {
    served,
    browser,
    page: browser.page,
    pageErrors,
    dir,
    file,
    close: async () => {
      await browser.close()
      expect(await served.stop()).toBe(0)
      fs.rmSync(dir, { recursive: true, force: true })
    },
  }
}
