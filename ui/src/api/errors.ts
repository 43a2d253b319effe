// The one failure value of the command layer, and how any failure the host
// reports becomes one.

export class AppError extends Error {
  readonly code: string
  constructor(code: string, message: string) {
    super(message)
    this.name = 'AppError'
    this.code = code
  }
}

const INTERNAL = 'INTERNAL'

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

function fromRecord(record: Record<string, unknown>): AppError {
  const code = record.code
  const codeText = code === undefined || code === null || code === '' ? INTERNAL : textOf(code)
  const message = 'message' in record ? textOf(record.message) : textOf(record)
  return new AppError(codeText, message)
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
