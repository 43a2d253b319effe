import { describe, expect, it } from 'vitest'
import { historyResult } from './history'

describe('historyResult', () => {
  it('keeps the stored wording whatever the language', () => expect(historyResult(10)).toBe('10 处差异'))
})
