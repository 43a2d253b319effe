import { ref } from 'vue'
import { en, zhCN, type TextKey } from './tables'
import { DEFAULT_LOCALE, fill, lookup, type TextTables } from './text'

export type { TextKey } from './tables'

const tables: TextTables = { 'zh-CN': zhCN, en }

// The shell's current locale; every t() call made while rendering follows it.
export const locale = ref<string>(DEFAULT_LOCALE)

export function setLocale(value: string): void {
  locale.value = value
}

export function t(key: TextKey, params?: Readonly<Record<string, string | number>>): string {
  return fill(lookup(tables, locale.value, key), params)
}
