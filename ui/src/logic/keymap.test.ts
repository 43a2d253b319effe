import { describe, expect, it, vi } from 'vitest'
import { KEY_BINDINGS, KeyLayers, RANK_OVERLAY, RANK_SHELL, RANK_VIEW, chordText, matchKey, type KeyPress } from './keymap'

const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
})

describe('matching a key press', () => {
  it.each([
    ['Alt+↓ steps in the text view', press('ArrowDown', { altKey: true }), 'text', false, 'nextChange'],
    ['F7 steps in the merge view', press('F7'), 'three', false, 'nextChange'],
    ['Shift+F7 steps back', press('F7', { shiftKey: true }), 'big', false, 'prevChange'],
    ['Alt+← adopts the left text', press('ArrowLeft', { altKey: true }), 'text', false, 'adoptLeft'],
    ['plain ← folds in the folder view', press('ArrowLeft'), 'dir', false, 'collapse'],
    ['plain ← means nothing in the text view', press('ArrowLeft'), 'text', false, null],
    ['Ctrl+S with Caps Lock on still saves', press('S', { ctrlKey: true }), 'text', false, 'save'],
    ['Ctrl+Shift+R toggles the rules', press('R', { ctrlKey: true, shiftKey: true }), 'text', false, 'toggleRules'],
    ['Ctrl+R alone is the browser\'s', press('r', { ctrlKey: true }), 'text', false, null],
    ['Alt+3 takes the base', press('3', { altKey: true }), 'three', false, 'takeBase'],
    ['Alt+3 means nothing in the text view', press('3', { altKey: true }), 'text', false, null],
    ['"?" needs Shift on most layouts', press('?', { shiftKey: true }), 'dir', false, 'help'],
    ['F1 opens help with no view', press('F1'), null, false, 'help'],
    ['Alt+Home goes home from any view', press('Home', { altKey: true }), 'three', false, 'goHome'],
    ['Meta with a bound key is left alone', press('s', { ctrlKey: true, metaKey: true }), 'text', false, null],
    // In a text field only Escape and Enter count.
    ['"?" typed into a field', press('?', { shiftKey: true }), 'dir', true, null],
    ['Ctrl+S in a field', press('s', { ctrlKey: true }), 'text', true, null],
    ['↓ in the filter field', press('ArrowDown'), 'dir', true, null],
    ['Escape in a field', press('Escape'), 'text', true, 'escape'],
    ['Enter in the filter field opens the row', press('Enter'), 'dir', true, 'openRow'],
    // The text view's search and undo.
    ['Ctrl+F opens the search', press('f', { ctrlKey: true }), 'text', false, 'openSearch'],
    ['Ctrl+F from a text field too', press('f', { ctrlKey: true }), 'text', true, 'openSearch'],
    ['Ctrl+Z undoes', press('z', { ctrlKey: true }), 'text', false, 'undo'],
    ['Ctrl+Shift+Z redoes (the key reads upper case)', press('Z', { ctrlKey: true, shiftKey: true }), 'text', false, 'redo'],
    ['Ctrl+Y redoes', press('y', { ctrlKey: true }), 'text', false, 'redo'],
    ['Ctrl+Z in a text field is the field\'s own', press('z', { ctrlKey: true }), 'text', true, null],
    ['a plain letter is nothing', press('z'), 'text', false, null],
    ['Enter in the search field steps forward', press('Enter'), 'textSearch', true, 'searchNext'],
    ['Shift+Enter steps back', press('Enter', { shiftKey: true }), 'textSearch', true, 'searchPrev'],
    ['Escape in the search field closes it', press('Escape'), 'textSearch', true, 'escape'],
    ['Enter in the text view is nothing', press('Enter'), 'text', false, null],
  ] as const)('%s', (_name, p, scope, inField, want) => {
    expect(matchKey(p, scope, inField)).toBe(want)
  })

  it('gives no key two meanings within one view', () => {
    const seen = new Map<string, string>()
    for (const b of KEY_BINDINGS) {
      const scopes = b.scope === 'global' ? ['text', 'textSearch', 'three', 'dir', 'big'] : [b.scope]
      for (const scope of scopes)
        for (const c of b.chords) {
          const id = `${scope} ${chordText(c)}`
          expect(seen.get(id), id).toBeUndefined()
          seen.set(id, b.action)
        }
    }
  })

  it.each([
    [{ key: 'ArrowDown', alt: true }, 'Alt+↓'],
    [{ key: 'r', ctrl: true, shift: true }, 'Ctrl+Shift+R'],
    [{ key: '?', shift: 'any' as const }, '?'],
    [{ key: 'F7', shift: true }, 'Shift+F7'],
  ])('writes %o as %s', (chord, text) => {
    expect(chordText(chord)).toBe(text)
  })
})

describe('layers answering actions', () => {
  it('asks the highest layer first and passes a declined key down', () => {
    const layers = new KeyLayers()
    const calls: string[] = []
    layers.add({ scope: null, rank: RANK_SHELL, enabled: () => true, handlers: { escape: () => void calls.push('shell') } })
    layers.add({
      scope: 'text',
      rank: RANK_VIEW,
      enabled: () => true,
      handlers: { escape: () => (calls.push('view'), false) },
    })
    expect(layers.dispatch(press('Escape'), false)).toBe(true)
    expect(calls).toEqual(['view', 'shell'])
  })

  it('skips a disabled layer and stops at a modal one', () => {
    const layers = new KeyLayers()
    const save = vi.fn()
    layers.add({ scope: 'text', rank: RANK_VIEW, enabled: () => true, handlers: { save } })
    layers.add({ scope: 'dir', rank: RANK_VIEW, enabled: () => false, handlers: { rowDown: vi.fn() } })
    const remove = layers.add({ scope: null, rank: RANK_OVERLAY, modal: true, enabled: () => true, handlers: {} })
    expect(layers.dispatch(press('s', { ctrlKey: true }), false)).toBe(false)
    expect(save).not.toHaveBeenCalled()
    remove()
    expect(layers.dispatch(press('s', { ctrlKey: true }), false)).toBe(true)
    expect(save).toHaveBeenCalledOnce()
  })
})
