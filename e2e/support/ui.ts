// Steps a person takes in the interface, shared by the browser tests.
import path from 'node:path'
import type { Locator, Page } from 'playwright-core'

// The open picker once its first listing is shown, as a person sees it
// before typing: the path of that listing replaces the text of an input no
// key has reached yet, which a fill landing just before it would lose.
async function listedPicker(page: Page): Promise<Locator> {
  const dialog = page.getByRole('dialog')
  await dialog.locator('.picker-list > li').first().waitFor()
  return dialog
}

// Opens a picker with `trigger`, walks to the file's folder by typing it,
// picks the file from the listing and confirms.
export async function pickFileThroughPicker(page: Page, trigger: Locator, file: string): Promise<void> {
  await trigger.click()
  const dialog = await listedPicker(page)
  const input = dialog.locator('input')
  await input.fill(path.dirname(file))
  await input.press('Enter')
  await dialog.locator('.picker-entry', { hasText: path.basename(file) }).click()
  await dialog.getByRole('button', { name: /确定|OK/ }).click()
  await dialog.waitFor({ state: 'detached' })
}

// Types a path that need not exist yet (a save target) and confirms.
export async function typePathInPicker(page: Page, target: string): Promise<void> {
  const dialog = await listedPicker(page)
  await dialog.locator('input').fill(target)
  await dialog.locator('input').press('Enter')
  await dialog.waitFor({ state: 'detached' })
}

export function toast(page: Page): Locator {
  return page.locator('.app-toast')
}

export async function hunkPosition(page: Page): Promise<string> {
  return (await page.locator('[data-nav="position"]').textContent())?.trim() ?? ''
}

// Opens a folder picker with `trigger`, types the folder and takes it.
export async function pickFolderThroughPicker(page: Page, trigger: Locator, folder: string): Promise<void> {
  await trigger.click()
  await typePathInPicker(page, folder)
}

// Asks the shell for a comparison the way the desktop host does for
// `sidelane LEFT RIGHT` (the page answers window.sidelaneOpen in every host).
export async function openFromLaunch(page: Page, kind: 'text' | 'dir', left: string, right: string): Promise<void> {
  await page.evaluate(
    ({ kind, paths }) => (window as unknown as { sidelaneOpen(r: unknown): void }).sidelaneOpen({ kind, paths }),
    { kind, paths: [left, right] },
  )
}

// The header of a large-file hunk card as read: its parts one space apart.
export async function cardHeaderText(card: Locator): Promise<string> {
  const parts = await card.locator('.big-card-header > *').allTextContents()
  return parts
    .map((p) => p.trim())
    .filter(Boolean)
    .join(' ')
}

// From the home page: both files typed into the picker, then the large-file
// comparison (or another start button).
export async function compareFromHome(page: Page, left: string, right: string, start = '大文件对比'): Promise<void> {
  await page.locator('.app-brand').click()
  for (const [side, file] of [['first', left], ['last', right]] as const) {
    await page.locator('.home-file-btn')[side]().click()
    await typePathInPicker(page, file)
  }
  await page.getByRole('button', { name: start }).click()
}
