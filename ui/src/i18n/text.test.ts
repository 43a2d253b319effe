import { describe, expect, it } from 'vitest'
import { fill, lookup, toggleCaption, toggledLocale } from './text'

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

describe('the language toggle', () => {
  it.each([
    ['zh-CN', 'en', 'EN'],
    ['en', 'zh-CN', '中文'],
    // a stored locale without texts reads Chinese, and the button offers Chinese
    ['fr', 'zh-CN', '中文'],
  ])('%s goes to %s under %s', (locale, next, caption) => {
    expect(toggledLocale(locale)).toBe(next)
    expect(toggleCaption(locale)).toBe(caption)
  })
})
