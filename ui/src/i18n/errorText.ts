// The words a failure is shown with, in the user's language: a back-end
// failure of a known kind is worded here from its parameters; any other
// failure keeps the message it came with.
import { toAppError, type AppError, type FailureParams } from '../api/errors'
import { zhCN, type TextKey } from './tables'
import { locale, shownLanguage, t } from './index'

// "not_a_file" -> "NotAFile"
function pascal(name: string): string {
  return name
    .split('_')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join('')
}

function isTextKey(key: string): key is TextKey {
  return Object.prototype.hasOwnProperty.call(zhCN, key)
}

// The table entry of a kind, the most particular first: a failure about one
// side (`side`), one kind of rule (`rule`) or a folder (`target`) has
// wording of its own.
function wordingKey(err: AppError): TextKey | null {
  const base = `failure${pascal(err.kind)}`
  const detail = err.params.side ?? err.params.rule ?? err.params.target
  const keys = detail === undefined ? [base] : [`${base}${pascal(String(detail))}`, base]
  return keys.find(isTextKey) ?? null
}

// A task that failed names the command's work in words of its own.
function paramsFor(err: AppError): FailureParams | null {
  if (err.kind !== 'task_failed') return err.params
  const what = `failed${pascal(String(err.params.command ?? ''))}`
  return isTextKey(what) ? { ...err.params, what: t(what) } : null
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g

// Every {name} of the wording has a value: a record that lacks one is shown
// with its own message rather than with a hole.
function fills(wording: string, params: FailureParams): boolean {
  return [...wording.matchAll(PLACEHOLDER)].every((m) => Object.prototype.hasOwnProperty.call(params, m[1]))
}

// The message a failure came with: an Error's, any object's own `message`
// text, else the value's text form.
function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message
  const message = (failure as { message?: unknown } | null)?.message
  if (typeof failure === 'object' && typeof message === 'string') return message
  return toAppError(failure).message
}

// The back end words its failures in Chinese itself: in Chinese its own
// message is shown as it is, so that one kind covering several sentences
// never changes what a Chinese user reads.
const BACK_END_LOCALE = 'zh-CN'

export function errorText(failure: unknown): string {
  if (shownLanguage(locale.value) === BACK_END_LOCALE) return messageOf(failure)
  const err = toAppError(failure)
  const key = wordingKey(err)
  const params = paramsFor(err)
  if (key === null || params === null || !fills(t(key), params)) return messageOf(failure)
  return t(key, params)
}
