// Applying a colour theme: "system" follows the platform's preference at the
// moment it is applied.

export type ResolvedTheme = 'dark' | 'light'

export function resolveTheme(theme: string, prefersDark: boolean): string {
  if (theme === 'system') return prefersDark ? 'dark' : 'light'
  return theme
}

export function applyTheme(theme: string): void {
  const prefersDark = window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false
  document.documentElement.setAttribute('data-theme', resolveTheme(theme, prefersDark))
}
