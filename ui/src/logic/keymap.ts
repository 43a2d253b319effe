// The one table of key bindings of every view, how a key press is matched
// against it, and the layers that answer a matched action. The help overlay
// lists the same table, so a binding shown is a binding that works.
import type { TextKey } from '../i18n/tables'

// 'textSearch' is the text view's search field while it has the focus.
export type KeyScope = 'global' | 'text' | 'textSearch' | 'three' | 'dir' | 'big'

export type KeyAction =
  | 'nextChange'
  | 'prevChange'
  | 'adoptLeft'
  | 'adoptRight'
  | 'save'
  | 'compareAgain'
  | 'toggleRules'
  | 'openSearch'
  | 'goToLine'
  | 'undo'
  | 'redo'
  | 'searchNext'
  | 'searchPrev'
  | 'takeLeft'
  | 'takeRight'
  | 'takeBase'
  | 'takeBoth'
  | 'rowDown'
  | 'rowUp'
  | 'openRow'
  | 'collapse'
  | 'expand'
  | 'focusFilter'
  | 'escape'
  | 'goHome'
  | 'help'

export interface KeyChord {
  // KeyboardEvent.key; single letters are matched without regard to case.
  key: string
  ctrl?: boolean
  alt?: boolean
  // 'any' where the key itself needs Shift on some layouts ("?").
  shift?: boolean | 'any'
}

export interface KeyBinding {
  scope: KeyScope
  action: KeyAction
  chords: readonly KeyChord[]
  label: TextKey
  // Answers even while a text field has the focus (where other keys type).
  inField?: boolean
}

// What matching needs of a KeyboardEvent.
export interface KeyPress {
  key: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  metaKey: boolean
}

const NEXT: readonly KeyChord[] = [{ key: 'ArrowDown', alt: true }, { key: 'F7' }]
const PREV: readonly KeyChord[] = [{ key: 'ArrowUp', alt: true }, { key: 'F7', shift: true }]
const SAVE: readonly KeyChord[] = [{ key: 's', ctrl: true }]

export const KEY_BINDINGS: readonly KeyBinding[] = [
  { scope: 'global', action: 'help', chords: [{ key: '?', shift: 'any' }, { key: 'F1' }], label: 'keyShowHelp' },
  { scope: 'global', action: 'escape', chords: [{ key: 'Escape' }], label: 'keyCloseOrCancel' },
  { scope: 'global', action: 'goHome', chords: [{ key: 'Home', alt: true }], label: 'keyGoHome' },

  { scope: 'text', action: 'nextChange', chords: NEXT, label: 'keyNextChange' },
  { scope: 'text', action: 'prevChange', chords: PREV, label: 'keyPrevChange' },
  { scope: 'text', action: 'adoptLeft', chords: [{ key: 'ArrowLeft', alt: true }], label: 'keyAdoptLeft' },
  { scope: 'text', action: 'adoptRight', chords: [{ key: 'ArrowRight', alt: true }], label: 'keyAdoptRight' },
  { scope: 'text', action: 'save', chords: SAVE, label: 'keySave' },
  { scope: 'text', action: 'compareAgain', chords: [{ key: 'F5' }], label: 'keyCompareAgain' },
  { scope: 'text', action: 'toggleRules', chords: [{ key: 'r', ctrl: true, shift: true }], label: 'keyToggleRules' },
  { scope: 'text', action: 'openSearch', chords: [{ key: 'f', ctrl: true }], label: 'keyOpenSearch', inField: true },
  { scope: 'text', action: 'goToLine', chords: [{ key: 'g', ctrl: true }], label: 'keyGoToLine' },
  // Undo and redo leave a text field's own editing alone.
  { scope: 'text', action: 'undo', chords: [{ key: 'z', ctrl: true }], label: 'keyUndo' },
  { scope: 'text', action: 'redo', chords: [{ key: 'z', ctrl: true, shift: true }, { key: 'y', ctrl: true }], label: 'keyRedo' },

  { scope: 'textSearch', action: 'searchNext', chords: [{ key: 'Enter' }], label: 'keySearchNext' },
  { scope: 'textSearch', action: 'searchPrev', chords: [{ key: 'Enter', shift: true }], label: 'keySearchPrev' },

  { scope: 'three', action: 'nextChange', chords: NEXT, label: 'keyNextConflict' },
  { scope: 'three', action: 'prevChange', chords: PREV, label: 'keyPrevConflict' },
  { scope: 'three', action: 'takeLeft', chords: [{ key: '1', alt: true }], label: 'keyTakeLeft' },
  { scope: 'three', action: 'takeRight', chords: [{ key: '2', alt: true }], label: 'keyTakeRight' },
  { scope: 'three', action: 'takeBase', chords: [{ key: '3', alt: true }], label: 'keyTakeBase' },
  { scope: 'three', action: 'takeBoth', chords: [{ key: '4', alt: true }], label: 'keyTakeBoth' },
  { scope: 'three', action: 'save', chords: SAVE, label: 'keySave' },

  { scope: 'dir', action: 'rowDown', chords: [{ key: 'ArrowDown' }], label: 'keyRowDown' },
  { scope: 'dir', action: 'rowUp', chords: [{ key: 'ArrowUp' }], label: 'keyRowUp' },
  { scope: 'dir', action: 'openRow', chords: [{ key: 'Enter' }], label: 'keyOpenRow' },
  { scope: 'dir', action: 'collapse', chords: [{ key: 'ArrowLeft' }], label: 'keyCollapse' },
  { scope: 'dir', action: 'expand', chords: [{ key: 'ArrowRight' }], label: 'keyExpand' },
  { scope: 'dir', action: 'focusFilter', chords: [{ key: 'f', ctrl: true }], label: 'keyFocusFilter' },

  { scope: 'big', action: 'nextChange', chords: NEXT, label: 'keyNextChange' },
  { scope: 'big', action: 'prevChange', chords: PREV, label: 'keyPrevChange' },
]

// Keys that still count while a text field has the focus: the field keeps
// every other key for typing.
const FIELD_KEYS: ReadonlySet<string> = new Set(['Escape', 'Enter'])

const sameKey = (a: string, b: string) => (a.length === 1 && b.length === 1 ? a.toLowerCase() === b.toLowerCase() : a === b)

export function chordMatches(chord: KeyChord, press: KeyPress): boolean {
  if (press.metaKey) return false
  if (!sameKey(chord.key, press.key)) return false
  if (Boolean(chord.ctrl) !== press.ctrlKey || Boolean(chord.alt) !== press.altKey) return false
  return chord.shift === 'any' || Boolean(chord.shift) === press.shiftKey
}

// The action a key press means in a view of the given scope (the global
// bindings apply everywhere), or null.
export function matchKey(press: KeyPress, scope: KeyScope | null, inTextField: boolean): KeyAction | null {
  const fieldKey = FIELD_KEYS.has(press.key)
  for (const b of KEY_BINDINGS) {
    if (b.scope !== 'global' && b.scope !== scope) continue
    if (inTextField && !fieldKey && !b.inField) continue
    if (b.chords.some((c) => chordMatches(c, press))) return b.action
  }
  return null
}

// "Alt+↓", "Ctrl+Shift+R", "?" for the help overlay.
const KEY_NAMES: Readonly<Record<string, string>> = {
  ArrowDown: '↓',
  ArrowUp: '↑',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
}
export function chordText(chord: KeyChord): string {
  const parts: string[] = []
  if (chord.ctrl) parts.push('Ctrl')
  if (chord.alt) parts.push('Alt')
  if (chord.shift === true) parts.push('Shift')
  parts.push(KEY_NAMES[chord.key] ?? (chord.key.length === 1 ? chord.key.toUpperCase() : chord.key))
  return parts.join('+')
}

export function bindingsOf(scope: KeyScope): KeyBinding[] {
  return KEY_BINDINGS.filter((b) => b.scope === scope)
}

// ---- answering actions ----

// A layer answers some actions; a handler returning false passes the key on
// to the layers below. A modal layer (a dialog) stops every key it does not
// answer from reaching the layers below.
export type KeyHandlers = Partial<Record<KeyAction, () => boolean | void>>

export interface KeyLayer {
  scope: KeyScope | null
  // Overlays above views above the shell.
  rank: number
  modal?: boolean
  enabled: () => boolean
  handlers: KeyHandlers
}

export const RANK_SHELL = 0
export const RANK_VIEW = 1
export const RANK_OVERLAY = 2

// The layers in the order they are asked: highest rank first, and of one
// rank the newest first.
export class KeyLayers {
  private layers: KeyLayer[] = []

  add(layer: KeyLayer): () => void {
    this.layers.push(layer)
    return () => {
      this.layers = this.layers.filter((l) => l !== layer)
    }
  }

  // True when some layer answered the key (the caller then keeps the
  // browser's own meaning of it from happening).
  dispatch(press: KeyPress, inTextField: boolean): boolean {
    const order = this.layers
      .map((layer, i) => ({ layer, i }))
      .sort((a, b) => b.layer.rank - a.layer.rank || b.i - a.i)
    for (const { layer } of order) {
      if (!layer.enabled()) continue
      const action = matchKey(press, layer.scope, inTextField)
      const handler = action ? layer.handlers[action] : undefined
      if (handler && handler() !== false) return true
      if (layer.modal) return false
    }
    return false
  }
}
