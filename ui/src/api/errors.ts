// The one failure value of the command layer, and how any failure the host
// reports becomes one.

const INTERNAL = 'INTERNAL'
export const INTERNAL_KIND = 'internal'

// The values a failure's message was made from, by name (path, side, cause…).
export type FailureParams = Readonly<Record<string, string | number>>

// kind: what went wrong, for the interface to act on and to word
// ("binary_file", "not_found", …; the list is the back end's, in
// src/failure/failure.h). A failure that did not come from the back end's
// error record has the kind "internal": its message is all there is.
export class AppError extends Error {
  readonly code: string
  readonly kind: string
  readonly params: FailureParams
  constructor(code: string, message: string, kind: string = INTERNAL_KIND, params: FailureParams = {}) {
    super(message)
    this.name = 'AppError'
    this.code = code
    this.kind = kind
    this.params = params
  }
}

// The plain text form of a value: a string as it is, an Error by its message,
// anything else as JSON text.
export function textOf(value: unknown): string {
  if (typeof value === 'string') return value
  if (value instanceof Error) return value.message
  if (value === undefined) return 'undefined'
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}

function hasCode(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && 'code' in value
}

// Only string and number values are kept: anything else cannot fill a text.
function paramsOf(value: unknown): FailureParams {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {}
  const params: Record<string, string | number> = {}
  for (const [name, item] of Object.entries(value)) {
    if (typeof item === 'string' || typeof item === 'number') params[name] = item
  }
  return params
}

function fromRecord(record: Record<string, unknown>): AppError {
  const code = record.code
  const codeText = code === undefined || code === null || code === '' ? INTERNAL : textOf(code)
  const message = 'message' in record ? textOf(record.message) : textOf(record)
  const kind = typeof record.kind === 'string' && record.kind !== '' ? record.kind : INTERNAL_KIND
  return new AppError(codeText, message, kind, paramsOf(record.params))
}

// An object with a `code` supplies code and message itself; anything else is
// turned into text, and that text may still be the JSON of such an object.
export function toAppError(value: unknown): AppError {
  if (value instanceof AppError) return value
  if (hasCode(value)) return fromRecord(value)
  const text = textOf(value)
  try {
    const parsed: unknown = JSON.parse(text)
    if (hasCode(parsed)) return fromRecord(parsed)
  } catch {
    // not JSON: the text is the message
  }
  return new AppError(INTERNAL, text)
}

// The kind of any failure value.
export function failureKind(value: unknown): string {
  return toAppError(value).kind
}
