// A long folder comparison shows what it is doing and can be stopped: the
// progress bar with its phase and figures, cancel, "已取消", and the view
// still works and compares again.
import { afterAll, beforeAll, expect, test } from 'vitest'
import { ensureLargeTrees, leftRoot, rightRoot } from './support/largeTrees'
import { openSession, type Session } from './support/session'
import { openFromLaunch, toast } from './support/ui'

let session: Session

beforeAll(async () => {
  ensureLargeTrees()
  session = await openSession()
}, 600_000)
afterAll(() => session?.close())

test('a large folder comparison shows its progress, is cancelled and runs again', async () => {
  const page = session.page
  await openFromLaunch(page, 'dir', leftRoot, rightRoot)
  const cancel = page.locator('[data-action="cancel-run"]')
  await cancel.waitFor({ timeout: 30_000 })
  // The phase and its figures, read from the back end while it works.
  await expect.poll(() => page.locator('[data-task-phase]').textContent()).toMatch(/扫描目录|比较文件内容/)
  await expect.poll(async () => Number((await page.locator('[data-task-figures]').textContent())?.split(' ')[0])).toBeGreaterThan(0)
  expect(await page.getByRole('progressbar').count()).toBe(1)

  await cancel.click()
  await expect.poll(() => toast(page).textContent()).toBe('已取消')
  await expect.poll(() => page.locator('[data-task-progress]').count()).toBe(0)
  // the view is usable: its fields answer
  await page.locator('[data-field="filter"]').fill('d001')
  expect(await page.locator('[data-field="filter"]').inputValue()).toBe('d001')
  await page.locator('[data-field="filter"]').fill('')

  // and the comparison runs again to its end
  await openFromLaunch(page, 'dir', leftRoot, rightRoot)
  await page.locator('[data-chip="changed"]').waitFor({ timeout: 300_000 })
  expect(await page.locator('.dir-warning').textContent()).toBe('条目数超过 200000，结果已截断')
}, 400_000)
