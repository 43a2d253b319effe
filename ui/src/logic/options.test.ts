import { describe, expect, it } from 'vitest'
import { initialOptions, optionsFromRuleSet, ruleSetJson, splitPatterns, toIgnoreOptions } from './options'

describe('splitPatterns', () => {
  it.each([
    ['', []],
    ['   ', []],
    [' ^log: ,, ^timestamp:.* ,', ['^log:', '^timestamp:.*']],
    ['a{1,2}', ['a{1', '2}']], // every comma splits, even inside a pattern
    ['\\d{4}-\\d{2}', ['\\d{4}-\\d{2}']],
  ])('%j', (text, want) => {
    expect(splitPatterns(text)).toEqual(want)
  })
})

describe('rule sets', () => {
  it('sends the flags under their wire names', () => {
    const o = { ...initialOptions(), ignoreCase: true, ignoreAllWhitespace: true, normalizePatterns: 'v\\d+, x' }
    expect(toIgnoreOptions(o)).toEqual({
      ignore_case: true,
      ignore_all_whitespace: true,
      ignore_ws_change: false,
      ignore_line_patterns: [],
      normalize_patterns: ['v\\d+', 'x'],
    })
  })

  it('applies what it saved', () => {
    const o = { ...initialOptions(), ignoreWsChange: true, ignoreLinePatterns: '^#, ^//' }
    expect(optionsFromRuleSet(ruleSetJson(toIgnoreOptions(o)))).toEqual(o)
  })

  it.each([
    ['{}', initialOptions()],
    ['{"ignore_case":true,"unknown":1}', { ...initialOptions(), ignoreCase: true }],
    ['{"ignore_line_patterns":null}', initialOptions()],
  ])('reads %s', (json, want) => {
    expect(optionsFromRuleSet(json)).toEqual(want)
  })

  it.each(['not json', '[]', '"x"', '{"ignore_case":"yes"}', '{"normalize_patterns":[1]}'])('refuses %s', (json) => {
    expect(() => optionsFromRuleSet(json)).toThrow()
  })

  it('saves "{}" when no options were used', () => {
    expect(ruleSetJson(null)).toBe('{}')
  })
})
