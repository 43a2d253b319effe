// The text view's keyboard bindings in one table, so that a shared table of
// every view's keys can take them over as they are.

export type TextAction = 'openSearch' | 'undo' | 'redo' | 'searchNext' | 'searchPrev' | 'closeSearch'

// Where a binding applies: anywhere in the view, or in the search field.
export type KeyScope = 'view' | 'search'

export interface KeyBinding {
  keys: string
  action: TextAction
  scope: KeyScope
}

export const TEXT_KEYS: readonly KeyBinding[] = [
  { keys: 'Ctrl+F', action: 'openSearch', scope: 'view' },
  { keys: 'Ctrl+Z', action: 'undo', scope: 'view' },
  { keys: 'Ctrl+Shift+Z', action: 'redo', scope: 'view' },
  { keys: 'Ctrl+Y', action: 'redo', scope: 'view' },
  { keys: 'Enter', action: 'searchNext', scope: 'search' },
  { keys: 'Shift+Enter', action: 'searchPrev', scope: 'search' },
  { keys: 'Escape', action: 'closeSearch', scope: 'search' },
]

export interface KeyPress {
  key: string
  ctrlKey: boolean
  metaKey: boolean
  shiftKey: boolean
  altKey: boolean
}

// "Ctrl+Shift+Z" for a key press; Cmd counts as Ctrl.
export function keyName(e: KeyPress): string {
  const parts: string[] = []
  if (e.ctrlKey || e.metaKey) parts.push('Ctrl')
  if (e.altKey) parts.push('Alt')
  if (e.shiftKey) parts.push('Shift')
  parts.push(e.key.length === 1 ? e.key.toUpperCase() : e.key)
  return parts.join('+')
}

// The action a key press asks for in a scope. Undo and redo leave a text
// field's own editing alone.
export function textAction(e: KeyPress, scope: KeyScope, inTextField: boolean): TextAction | null {
  const name = keyName(e)
  const binding = TEXT_KEYS.find((b) => b.scope === scope && b.keys === name)
  if (!binding) return null
  if (inTextField && scope === 'view' && binding.action !== 'openSearch') return null
  return binding.action
}
