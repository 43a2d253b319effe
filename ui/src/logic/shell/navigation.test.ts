import { describe, expect, it } from 'vitest'
import {
  backToFolder,
  folderAlive,
  initialNavigation,
  openFromFolder,
  restoreNavigation,
  showView,
  type Navigation,
} from './navigation'

type Move = (nav: Navigation) => Navigation
const moves: Record<string, Move> = {
  home: (n) => showView(n, 'home'),
  dir: (n) => showView(n, 'dir'),
  text: (n) => showView(n, 'text'),
  settings: (n) => showView(n, 'settings'),
  open: openFromFolder,
  back: backToFolder,
}

// Each step: the view shown, whether a folder view lives, and its session.
describe('navigation', () => {
  it.each<[string, string[], [string, boolean, number][]]>([
    [
      'a file pair opened from the folder view and back: the same folder view',
      ['dir', 'open', 'back'],
      [['dir', true, 1], ['text', true, 1], ['dir', true, 1]],
    ],
    [
      'home from the text view discards the folder view; the next one is new',
      ['dir', 'open', 'home', 'dir'],
      [['dir', true, 1], ['text', true, 1], ['home', false, 1], ['dir', true, 2]],
    ],
    ['settings discard it too', ['dir', 'open', 'settings', 'back'], [['dir', true, 1], ['text', true, 1], ['settings', false, 1], ['settings', false, 1]]],
    [
      'a new folder comparison while one is kept behind starts afresh',
      ['dir', 'open', 'dir'],
      [['dir', true, 1], ['text', true, 1], ['dir', true, 2]],
    ],
    ['a text view from the home page has nothing to go back to', ['text', 'back'], [['text', false, 0], ['text', false, 0]]],
    ['a file opened twice still goes back once', ['dir', 'open', 'back', 'open', 'back'], [['dir', true, 1], ['text', true, 1], ['dir', true, 1], ['text', true, 1], ['dir', true, 1]]],
  ])('%s', (_name, steps, want) => {
    let nav = initialNavigation()
    const seen: [string, boolean, number][] = []
    for (const step of steps) {
      nav = moves[step](nav)
      seen.push([nav.view, folderAlive(nav), nav.folderSession])
    }
    expect(seen).toEqual(want)
  })
})

describe('restoring a recorded navigation', () => {
  const textOverFolder: Navigation = { view: 'text', folderBehind: true, folderSession: 3 }
  it.each<[string, Navigation, Navigation, Navigation]>([
    ['Back from the text view to its folder view keeps that view', textOverFolder, { view: 'dir', folderBehind: false, folderSession: 3 }, { view: 'dir', folderBehind: false, folderSession: 3 }],
    ['Forward from the folder view to the file pair keeps it behind', { view: 'dir', folderBehind: false, folderSession: 3 }, textOverFolder, textOverFolder],
    ['a folder view left earlier starts afresh', { view: 'home', folderBehind: false, folderSession: 3 }, { view: 'dir', folderBehind: false, folderSession: 1 }, { view: 'dir', folderBehind: false, folderSession: 4 }],
    ['a view without folder keeps the session count', textOverFolder, { view: 'home', folderBehind: false, folderSession: 0 }, { view: 'home', folderBehind: false, folderSession: 3 }],
  ])('%s', (_name, current, saved, want) => {
    expect(restoreNavigation(current, saved)).toEqual(want)
  })
})
