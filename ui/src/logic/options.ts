// The text view's comparison options, their wire form, and their text form
// in a saved rule set.
import type { IgnoreOptions } from '../api/types'
import { t } from '../i18n'

export interface ViewOptions {
  ignoreCase: boolean
  ignoreWsChange: boolean
  ignoreAllWhitespace: boolean
  ignoreLinePatterns: string
  normalizePatterns: string
}

export const initialOptions = (): ViewOptions => ({
  ignoreCase: false,
  ignoreWsChange: false,
  ignoreAllWhitespace: false,
  ignoreLinePatterns: '',
  normalizePatterns: '',
})

// Split at every comma, trim each piece, drop empty pieces.
export function splitPatterns(text: string): string[] {
  return text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p.length > 0)
}

export function toIgnoreOptions(o: ViewOptions): Required<IgnoreOptions> {
  return {
    ignore_case: o.ignoreCase,
    ignore_all_whitespace: o.ignoreAllWhitespace,
    ignore_ws_change: o.ignoreWsChange,
    ignore_line_patterns: splitPatterns(o.ignoreLinePatterns),
    normalize_patterns: splitPatterns(o.normalizePatterns),
  }
}

// A rule set stores the IgnoreOptions record as JSON text.
export function ruleSetJson(o: IgnoreOptions | null): string {
  return o ? JSON.stringify(o) : '{}'
}

function patternText(value: unknown, key: string): string {
  if (value === undefined || value === null) return ''
  if (!Array.isArray(value) || value.some((p) => typeof p !== 'string'))
    throw new Error(t('ruleNotTextList', { key }))
  return value.join(', ')
}

function flag(value: unknown, key: string): boolean {
  if (value === undefined || value === null) return false
  if (typeof value !== 'boolean') throw new Error(t('ruleNotBoolean', { key }))
  return value
}

// The options a saved rule set stands for; keys it lacks are off or empty,
// unknown keys are ignored. Throws on text that is not such a record.
export function optionsFromRuleSet(optsJson: string): ViewOptions {
  let parsed: unknown
  try {
    parsed = JSON.parse(optsJson)
  } catch {
    throw new Error(t('ruleNotJson', { text: optsJson.slice(0, 80) }))
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed))
    throw new Error(t('ruleNotObject', { text: optsJson.slice(0, 80) }))
  const r = parsed as Record<string, unknown>
  return {
    ignoreCase: flag(r.ignore_case, 'ignore_case'),
    ignoreWsChange: flag(r.ignore_ws_change, 'ignore_ws_change'),
    ignoreAllWhitespace: flag(r.ignore_all_whitespace, 'ignore_all_whitespace'),
    ignoreLinePatterns: patternText(r.ignore_line_patterns, 'ignore_line_patterns'),
    normalizePatterns: patternText(r.normalize_patterns, 'normalize_patterns'),
  }
}

// The options of the text view's last run in this session; the settings
// view's rules library saves these.
let lastUsed: Required<IgnoreOptions> | null = null

export function rememberOptions(o: Required<IgnoreOptions>): void {
  lastUsed = o
}

export function lastUsedOptions(): Required<IgnoreOptions> | null {
  return lastUsed
}
