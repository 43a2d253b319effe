// Back-end failures read in English: the interface words them from their
// kind, and still offers the byte comparison for binary content.
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { screenshot } from './support/browser'
import { openSession, type Session } from './support/session'
import { openFromLaunch, toast } from './support/ui'

// Han, kana, Hangul, CJK punctuation and the full- and half-width forms.
const CJK = /[\u1100-\u11ff\u2e80-\u2fdf\u3000-\u30ff\u3100-\u31ff\u3200-\u9fff\ua960-\ua97f\uac00-\ud7ff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]/u

let session: Session
const page = () => session.page

beforeAll(async () => {
  // Zero bytes make it binary; whichever way it is decoded it reads as ASCII.
  session = await openSession({ 'a.txt': 'one\ntwo\n', 'blob.bin': 'abcdefghij\0'.repeat(400) })
})
afterAll(() => session?.close())

describe('failures in English', () => {
  const body = () => page().locator('[data-state="failed"]')

  test('binary content and a missing file are told in English', async () => {
    await page().locator('.app-header').getByRole('button', { name: 'EN', exact: true }).click()
    await page().getByText('No recent comparisons').waitFor()

    const blob = session.file('blob.bin')
    await openFromLaunch(page(), 'text', blob, session.file('a.txt'))
    const refusal = `${blob} is a binary file: compare it in a folder comparison or byte by byte as a large file`
    await expect.poll(() => body().textContent()).toBe(refusal)
    // acting on the kind: the byte comparison is still offered
    await toast(page()).getByRole('button', { name: 'Compare bytes' }).waitFor()
    expect(await toast(page()).textContent()).toContain(refusal)
    await screenshot(page(), 'failure-binary-en')

    const missing = session.file('missing.txt')
    await openFromLaunch(page(), 'text', missing, session.file('a.txt'))
    await expect.poll(() => body().textContent()).toBe(`The left file ${missing} does not exist`)
    expect(await toast(page()).textContent()).toContain(`The left file ${missing} does not exist`)
    expect(await toast(page()).getByRole('button').count()).toBe(0)

    const shown = [await body().textContent(), await toast(page()).textContent()].join('\n')
    expect(shown).not.toMatch(CJK)
    expect(session.pageErrors).toEqual([])
  })
})
