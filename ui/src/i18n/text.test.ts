import { describe, expect, it } from 'vitest'
import { fill, lookup, toggledLocale } from './text'

describe('lookup', () => {
  const tables = {
    'zh-CN': { both: '两者', zhOnly: '仅中文' },
    en: { both: 'both', enOnly: 'english only' },
  }
  it.each([
    ['en', 'both', 'both'],
    ['en', 'zhOnly', '仅中文'], // missing in en: the zh-CN entry
    ['en', 'nowhere', 'nowhere'], // missing in both: the key itself
    ['zh-CN', 'enOnly', 'enOnly'], // zh-CN never falls back to en
    ['fr', 'both', '两者'], // an unknown locale reads zh-CN
  ])('%s / %s -> %s', (loc, key, want) => {
    expect(lookup(tables, loc, key)).toBe(want)
  })
})

describe('fill', () => {
  it.each([
    ['{cur}/{total}', { cur: 3, total: 12 }, '3/12'],
    ['{n} and {n}', { n: 2 }, '2 and 2'], // every occurrence
    ['{n} {missing}', { n: 1 }, '1 {missing}'], // unknown names stay
    ['plain', undefined, 'plain'],
    ['{n}', { n: '$&' }, '$&'], // replacement text is taken literally
  ])('%s', (text, params, want) => {
    expect(fill(text, params)).toBe(want)
  })
})

describe('toggledLocale', () => {
  it('toggles zh-CN to en and everything else to zh-CN', () => {
    expect(['zh-CN', 'en', 'de'].map(toggledLocale)).toEqual(['en', 'zh-CN', 'zh-CN'])
  })
})
