// Which view the shell shows, and the one view it may keep behind it: a text
// comparison opened from the folder view keeps that view alive underneath
// (its result, filter, switch, collapsed folders and scroll position), so
// that "back" returns to it without comparing again. Every other move
// discards it. The state is a plain value so that a move can be recorded
// and replayed (for example as a browser history entry).

export type ViewName = 'home' | 'text' | 'dir' | 'three' | 'big' | 'batch' | 'settings'

export interface Navigation {
  view: ViewName
  // A folder view is kept behind the text view it opened.
  folderBehind: boolean
  // Grows with every new folder comparison, so that each starts a fresh view.
  folderSession: number
}

export const initialNavigation = (): Navigation => ({ view: 'home', folderBehind: false, folderSession: 0 })

// Shows a view afresh; a new folder view for "dir".
export function showView(nav: Navigation, view: ViewName): Navigation {
  return { view, folderBehind: false, folderSession: nav.folderSession + (view === 'dir' ? 1 : 0) }
}

// The text comparison of a file pair opened from the folder view.
export function openFromFolder(nav: Navigation): Navigation {
  return { ...nav, view: 'text', folderBehind: nav.view === 'dir' }
}

// Back to the folder view kept behind the text view, as it was.
export function backToFolder(nav: Navigation): Navigation {
  return nav.folderBehind ? { ...nav, view: 'dir', folderBehind: false } : nav
}

// Whether the folder view exists (shown, or kept behind).
export function folderAlive(nav: Navigation): boolean {
  return nav.view === 'dir' || nav.folderBehind
}

// A navigation recorded earlier (a browser history entry) made current again.
// The folder view it names is the one still alive when that is its session;
// otherwise a new one starts. Session numbers only grow, so a restored entry
// never shares its number with a later folder view.
export function restoreNavigation(current: Navigation, saved: Navigation): Navigation {
  if (!folderAlive(saved)) return { ...saved, folderSession: current.folderSession }
  if (folderAlive(current) && current.folderSession === saved.folderSession) return saved
  return { ...saved, folderSession: current.folderSession + 1 }
}
