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
  // Errors of the page (see OpenBrowser).
  pageErrors: string[]
  // The folder of the test files, and a path in it.
  dir: string
  file(name: string): string
  // Closes the browser, stops the server, which must end cleanly, and
  // removes the folder; fails when the page logged an error.
  close(): Promise<void>
}

export async function openSession(
  files: Record<string, string> = {},
  extraEnv: Record<string, string> = {},
): Promise<Session> {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-files-'))
  const file = (name: string) => path.join(dir, name)
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(file(name), text)
  const served = await startServe(extraEnv)
  const browser = await openBrowser()
  await browser.page.goto(served.url)
  return {
    served,
    browser,
    page: browser.page,
    pageErrors: browser.pageErrors,
    dir,
    file,
    close: async () => {
      try {
        await browser.close()
      } finally {
        expect(await served.stop()).toBe(0)
        fs.rmSync(dir, { recursive: true, force: true })
      }
    },
  }
}
