import { ref, watchEffect } from 'vue'
import { en, zhCN, type TextKey } from './tables'
import { DEFAULT_LOCALE, fill, lookup, type TextTables } from './text'

export type { TextKey } from './tables'

const tables: TextTables = { 'zh-CN': zhCN, en }

// The shell's current locale; every t() call made while rendering follows it.
export const locale = ref<string>(DEFAULT_LOCALE)

export function setLocale(value: string): void {
  locale.value = value
}

// The language the page is shown in: a locale without a table of its own
// shows the default's texts.
export function shownLanguage(value: string): string {
  return tables[value] ? value : DEFAULT_LOCALE
}

// The page's title and <html lang> follow the locale from now on.
export function followLocaleInPage(page: Document): void {
  watchEffect(() => {
    page.documentElement.lang = shownLanguage(locale.value)
    page.title = t('pageTitle')
  })
}

export function t(key: TextKey, params?: Readonly<Record<string, string | number>>): string {
  return fill(lookup(tables, locale.value, key), params)
}
