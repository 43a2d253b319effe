// Text lookup with fallback and {placeholder} filling. Pure: the reactive
// current locale lives in i18n/index.ts.

export type Locale = 'zh-CN' | 'en'
export const DEFAULT_LOCALE: Locale = 'zh-CN'

export type TextTable = Readonly<Record<string, string | undefined>>
export type TextTables = Readonly<Record<string, TextTable | undefined>>

// The current locale's entry, else the zh-CN entry, else the key itself.
export function lookup(tables: TextTables, locale: string, key: string): string {
  return tables[locale]?.[key] ?? tables[DEFAULT_LOCALE]?.[key] ?? key
}

// Replaces every {name} whose name is given; other braces stay as they are.
export function fill(text: string, params?: Readonly<Record<string, string | number>>): string {
  if (!params) return text
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  )
}

// The header's toggle: zh-CN goes to en, anything else back to zh-CN.
export function toggledLocale(locale: string): Locale {
  return locale === 'zh-CN' ? 'en' : 'zh-CN'
}

// The toggle's caption names the language it switches to; it depends on the
// locale itself, not on the table that a locale without texts falls back to.
export function toggleCaption(locale: string): string {
  return toggledLocale(locale) === 'en' ? 'EN' : '中文'
}
