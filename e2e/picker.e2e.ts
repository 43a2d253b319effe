// The in-page picker of `sidelane serve` with a name that is not UTF-8: it is
// shown, as the folder comparison shows it, but cannot be chosen, and the
// file whose real name reads the same is still picked as itself.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { openSession, type Session } from './support/session'

let session: Session

beforeAll(async () => {
  session = await openSession({ 'x\ufffd.txt': 'the real name\n' })
  fs.writeFileSync(Buffer.concat([Buffer.from(session.dir + path.sep), Buffer.from('x\xe9.txt', 'latin1')]), 'latin-1\n')
})
afterAll(() => session?.close())

const page = () => session.page

describe('picker', () => {
  test('a name that is not UTF-8 is shown but cannot be chosen', async () => {
    await page().getByRole('button', { name: '📄 选择左侧文件' }).click()
    const dialog = page().getByRole('dialog')
    await dialog.locator('.picker-list > li').first().waitFor()
    const input = dialog.locator('input')
    await input.fill(session.dir)
    await input.press('Enter')
    const entries = dialog.locator('.picker-entry', { hasText: 'x\ufffd.txt' })
    await expect.poll(() => entries.count()).toBe(2)
    const unopenable = dialog.locator('.picker-entry[data-unopenable]')
    expect(await unopenable.count()).toBe(1)
    expect(await unopenable.getAttribute('title')).toBe('名称不是有效的 UTF-8 文本，无法选择')

    const before = await input.inputValue()
    await unopenable.click()
    expect(await input.inputValue()).toBe(before)
    await dialog.locator('.picker-entry:not([data-unopenable])', { hasText: 'x\ufffd.txt' }).click()
    expect(await input.inputValue()).toBe(session.file('x\ufffd.txt'))
    await dialog.getByRole('button', { name: /确定|OK/ }).click()
    await dialog.waitFor({ state: 'detached' })
    await expect
      .poll(() => page().locator('[data-side="left"] .home-path').getAttribute('title'))
      .toBe(session.file('x\ufffd.txt'))
  })
})
