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
