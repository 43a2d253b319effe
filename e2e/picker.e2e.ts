// Names that are not UTF-8 through `sidelane serve` and Chromium: the in-page
// picker shows such a name as the folder comparison shows it (U+FFFD) and
// picks it by its real bytes, beside a file whose real name reads the same;
// the folder view opens such a row by each side's own bytes.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { openSession, type Session } from './support/session'
import { openFromLaunch } from './support/ui'

let session: Session

// A path under the session's folder whose last part is given in Latin-1 bytes.
const latin1Path = (folder: string, name: string) =>
  Buffer.concat([Buffer.from(folder + path.sep), Buffer.from(name, 'latin1')])

beforeAll(async () => {
  session = await openSession({ 'x\ufffd.txt': 'the real name\n' })
  fs.writeFileSync(latin1Path(session.dir, 'x\xe9.txt'), 'latin-1\n')
})
afterAll(() => session?.close())

const page = () => session.page

describe('names that are not UTF-8', () => {
  test('the picker picks such a file by its bytes and the comparison reads it', async () => {
    // Names that show alike come in the order of their bytes: E9 before EF BF BD.
    for (const [side, nth] of [['左', 0], ['右', 1]] as const) {
      await page().getByRole('button', { name: `📄 选择${side}侧文件` }).click()
      const dialog = page().getByRole('dialog')
      await dialog.locator('.picker-list > li').first().waitFor()
      const input = dialog.locator('input')
      await input.fill(session.dir)
      await input.press('Enter')
      const entries = dialog.locator('.picker-entry', { hasText: 'x\ufffd.txt' })
      await expect.poll(() => entries.count()).toBe(2)
      expect(await dialog.locator('.picker-entry[data-unopenable]').count()).toBe(0)
      await entries.nth(nth).click()
      await dialog.getByRole('button', { name: /确定|OK/ }).click()
      await dialog.waitFor({ state: 'detached' })
    }
    await page().getByRole('button', { name: '开始文件对比' }).click()
    await page().locator('.text-view').waitFor()
    await expect.poll(() => page().locator('.diff-row--mod').textContent()).toMatch(/latin-1.*the real name/)
  })

  test('the folder view opens such a row by each side’s own bytes', async () => {
    const left = path.join(session.dir, 'L')
    const right = path.join(session.dir, 'R')
    fs.mkdirSync(left)
    fs.mkdirSync(right)
    // Different bytes that show alike: one row, two files.
    fs.writeFileSync(latin1Path(left, 'h\xe9.txt'), 'old\n')
    fs.writeFileSync(latin1Path(right, 'h\xe8.txt'), 'new\n')
    await openFromLaunch(page(), 'dir', left, right)
    const row = page().locator('.dirtree-row[data-path="h\ufffd.txt"]')
    await row.dblclick()
    await page().locator('.text-view').waitFor()
    await expect.poll(() => page().locator('.diff-row--mod').textContent()).toMatch(/old.*new/)
  })
})
