import { describe, expect, it } from 'vitest'
import { parseLineNumber } from './goToLine'

describe('parseLineNumber', () => {
  it.each([
    { text: '1', count: 10, want: 1 },
    { text: ' 10 ', count: 10, want: 10 },
    { text: '11', count: 10, want: null },
    { text: '0', count: 10, want: null },
    { text: '-3', count: 10, want: null },
    { text: '2.5', count: 10, want: null },
    { text: '1e3', count: 5000, want: null },
    { text: '', count: 10, want: null },
    { text: '1', count: 0, want: null },
  ])('"$text" of $count lines → $want', ({ text, count, want }) => {
    expect(parseLineNumber(text, count)).toBe(want)
  })
})
