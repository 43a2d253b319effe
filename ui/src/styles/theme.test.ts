import { describe, expect, it } from 'vitest'
import { resolveTheme } from './theme'

describe('resolveTheme', () => {
  it.each([
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['dark', false, 'dark'],
    ['light', true, 'light'],
  ])('%s with dark preference %s -> %s', (theme, prefersDark, want) => {
    expect(resolveTheme(theme, prefersDark)).toBe(want)
  })
})
