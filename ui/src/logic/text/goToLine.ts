// The line number typed into "go to line": whole digits from 1 to the side's
// line count, surrounding spaces allowed; anything else is refused.
export function parseLineNumber(text: string, lineCount: number): number | null {
  const trimmed = text.trim()
  if (!/^\d+$/.test(trimmed)) return null
  const n = Number(trimmed)
  return n >= 1 && n <= lineCount ? n : null
}
