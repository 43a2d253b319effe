// Small display formats shared by the views.

const two = (n: number) => String(n).padStart(2, '0')

// "3/7 09:05" in local time; ts in seconds since 1970.
export function shortTime(ts: number): string {
  const d = new Date(ts * 1000)
  return `${d.getMonth() + 1}/${d.getDate()} ${two(d.getHours())}:${two(d.getMinutes())}`
}

// "2024/3/7 09:05" in local time.
export function fullTime(ts: number): string {
  return `${new Date(ts * 1000).getFullYear()}/${shortTime(ts)}`
}

// The part after the last slash or backslash.
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
}

const KIB = 1024
const MIB = 1024 * 1024

// "1.5MB", "12.0KB", "512B".
export function fileSize(bytes: number): string {
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)}MB`
  if (bytes >= KIB) return `${(bytes / KIB).toFixed(1)}KB`
  return `${bytes}B`
}

// "240315" (YYMMDD) in local time; empty for an unknown time (0).
export function shortDate(ms: number): string {
  if (!ms) return ''
  const d = new Date(ms)
  return `${two(d.getFullYear() % 100)}${two(d.getMonth() + 1)}${two(d.getDate())}`
}

// "2024-03-15 09:05:07" in local time; empty for an unknown time (0).
export function localDateTime(ms: number): string {
  if (!ms) return ''
  const d = new Date(ms)
  const date = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
  return `${date} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
}
