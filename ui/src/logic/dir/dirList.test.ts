import { describe, expect, it } from 'vitest'
import type { DirDiffEntry, DirStatus } from '../../api/types'
import { indentPx, indexEntries, lastPart, openPaths, rowLook, sideText, sideTitle, visibleRows, type ListFilter } from './dirList'

const file = (rel_path: string, size = 10, mtime_ms = 0) => ({ rel_path, is_dir: false, size, mtime_ms })
const folder = (rel_path: string) => ({ rel_path, is_dir: true, size: 0, mtime_ms: 0 })

// An entry from a compact form: "d" folder or "f" file on each side present.
function entry(rel_path: string, status: DirStatus, kinds: string): DirDiffEntry {
  const side = (k: string) => (k === 'd' ? folder(rel_path) : k === 'f' ? file(rel_path) : null)
  return { rel_path, status, left: side(kinds[0]), right: side(kinds[1]) }
}

// In byte order, as the back end sends them: "a b.txt" and "a.txt" sort
// between the folder a and its children.
const ENTRIES: DirDiffEntry[] = [
  entry('a', 'same', 'dd'),
  entry('a b.txt', 'changed', 'ff'),
  entry('a.txt', 'same', 'ff'),
  entry('a/new', 'added', '-d'),
  entry('a/new/deep.txt', 'added', '-f'),
  entry('a/x.txt', 'changed', 'ff'),
  entry('lib', 'same', 'dd'),
  entry('lib/Src', 'same', 'dd'),
  entry('lib/Src/a.txt', 'removed', 'f-'),
  entry('swap', 'type_changed', 'fd'),
  entry('swap/inner.txt', 'added', '-f'),
]

// The rows as paths, a context row (shown only for what lies below it) in
// brackets.
const shown = (filter: Partial<ListFilter>, entries = ENTRIES) => {
  const rows = visibleRows(indexEntries(entries), { differencesOnly: false, text: '', collapsed: new Set(), ...filter })
  return Array.from(rows.entries, (i, r) => (rows.context[r] ? `[${entries[i].rel_path}]` : entries[i].rel_path))
}

const TREE = [
  'a', 'a/new', 'a/new/deep.txt', 'a/x.txt', 'a b.txt', 'a.txt',
  'lib', 'lib/Src', 'lib/Src/a.txt', 'swap', 'swap/inner.txt',
]

describe('visibleRows', () => {
  it.each<[string, Partial<ListFilter>, string[]]>([
    ['everything with the switch off, each folder followed by its contents', {}, TREE],
    [
      'differences only keeps the folders above each difference as context',
      { differencesOnly: true },
      ['[a]', 'a/new', 'a/new/deep.txt', 'a/x.txt', 'a b.txt', '[lib]', '[lib/Src]', 'lib/Src/a.txt', 'swap', 'swap/inner.txt'],
    ],
    ['the filter is case-insensitive on the whole path', { text: 'SRC' }, ['[lib]', 'lib/Src', 'lib/Src/a.txt']],
    ['regular-expression characters are plain text: a dot is a dot', { text: 'a.' }, ['a.txt', '[lib]', '[lib/Src]', 'lib/Src/a.txt']],
    ['a space matches itself', { text: 'a b' }, ['a b.txt']],
    ['a filter that matches nothing', { text: '*' }, []],
    [
      'a collapsed folder hides everything below it, not its neighbours',
      { collapsed: new Set(['a']) },
      ['a', 'a b.txt', 'a.txt', 'lib', 'lib/Src', 'lib/Src/a.txt', 'swap', 'swap/inner.txt'],
    ],
    [
      'a nested collapsed folder hides only its own contents',
      { collapsed: new Set(['a/new']) },
      ['a', 'a/new', 'a/x.txt', 'a b.txt', 'a.txt', 'lib', 'lib/Src', 'lib/Src/a.txt', 'swap', 'swap/inner.txt'],
    ],
    [
      'a collapsed context folder hides its contents',
      { differencesOnly: true, collapsed: new Set(['a', 'lib']) },
      ['[a]', 'a b.txt', '[lib]', 'swap', 'swap/inner.txt'],
    ],
    [
      'a file on the left cannot be collapsed even when it is a folder on the right',
      { collapsed: new Set(['swap']) },
      TREE,
    ],
  ])('%s', (_name, filter, want) => {
    expect(shown(filter)).toEqual(want)
  })

  it('lists a folder\'s contents right under it, before names that sort between them', () => {
    const entries = [
      entry('fp', 'same', 'dd'),
      entry('fp.js', 'changed', 'ff'),
      entry('fp/a.js', 'changed', 'ff'),
      entry('fp/b', 'same', 'dd'),
      entry('fp/b/c.js', 'same', 'ff'),
      entry('fpz', 'same', 'ff'),
    ]
    expect(shown({}, entries)).toEqual(['fp', 'fp/a.js', 'fp/b', 'fp/b/c.js', 'fp.js', 'fpz'])
    expect(shown({ differencesOnly: true }, entries)).toEqual(['[fp]', 'fp/a.js', 'fp.js'])
  })

  it('reaches past a folder left out of the result to the next one up', () => {
    // "a/build" was removed by an ignore pattern; its contents were not.
    const entries = [entry('a', 'same', 'dd'), entry('a/build/out.o', 'changed', 'ff'), entry('b', 'added', '-f')]
    expect(indexEntries(entries).parent).toEqual(Int32Array.from([-1, 0, -1]))
    expect(shown({ collapsed: new Set(['a']) }, entries)).toEqual(['a', 'b'])
    expect(shown({ differencesOnly: true }, entries)).toEqual(['[a]', 'a/build/out.o', 'b'])
  })
})

describe('differsBelow', () => {
  it('marks every folder above a difference, and only those', () => {
    const index = indexEntries([
      ...ENTRIES,
      entry('same', 'same', 'dd'),
      entry('same/x.txt', 'same', 'ff'),
    ])
    const marked = index.entries.filter((_e, i) => index.differsBelow[i] === 1).map((e) => e.rel_path)
    // "swap" is a file on the left: nothing lies below it.
    expect(marked).toEqual(['a', 'a/new', 'lib', 'lib/Src'])
  })
})

describe('rows', () => {
  it.each([
    ['top', 10, 'top'],
    ['a/b', 24, 'b'],
    ['a/b/c.txt', 38, 'c.txt'],
    ['名字/100% #1.txt', 24, '100% #1.txt'],
  ])('%s is indented %d px and named %s', (path, px, name) => {
    expect(indentPx(path)).toBe(px)
    expect(lastPart(path)).toBe(name)
  })

  it.each([
    ['missing side', null, '—'],
    ['unknown time: size alone', file('x', 512, 0), '512B'],
    ['size and local date', file('x', 1_048_576, new Date(2024, 2, 15, 12).getTime()), '1.0MB 240315'],
  ])('side cell: %s', (_name, meta, want) => expect(sideText(meta)).toBe(want))

  it.each([
    ['missing side', null, ''],
    ['unknown time', file('x', 1, 0), ''],
    ['local date and time', file('x', 1, new Date(2024, 2, 5, 9, 4, 7).getTime()), '2024-03-05 09:04:07'],
  ])('side tooltip: %s', (_name, meta, want) => expect(sideTitle(meta)).toBe(want))

  it.each<[string, DirStatus, boolean, boolean, string, string[]]>([
    ['a folder with differences below', 'same', true, true, '◆', ['dirtree-row', 'dirtree-row--below']],
    ['a context row without differences below', 'same', false, true, '·', ['dirtree-row', 'dirtree-row--context']],
    ['an added folder keeps its own status', 'added', true, false, '+', ['dirtree-row', 'dirtree-row--added']],
    ['a type change', 'type_changed', false, false, '≠', ['dirtree-row', 'dirtree-row--changed']],
  ])('row look: %s', (_name, status, below, context, mark, classes) => {
    expect(rowLook(entry('d', status, 'dd'), below, context)).toEqual({ mark, classes })
  })
})

describe('openPaths', () => {
  it.each<[string, DirDiffEntry, string, { left: string; right: string } | null]>([
    ['a changed file', entry('sub/x.txt', 'changed', 'ff'), '/l', { left: '/l/sub/x.txt', right: '/r/sub/x.txt' }],
    ['an added file: an empty left side', entry('n.txt', 'added', '-f'), '/l', { left: '', right: '/r/n.txt' }],
    ['a removed file: an empty right side', entry('o.txt', 'removed', 'f-'), '/l', { left: '/l/o.txt', right: '' }],
    ['a root ending in a slash is not doubled', entry('x', 'same', 'ff'), '/', { left: '/x', right: '/r/x' }],
    ['names are kept as they are', entry('a b/100%#.txt', 'same', 'ff'), '/l', { left: '/l/a b/100%#.txt', right: '/r/a b/100%#.txt' }],
    ['a folder opens nothing', entry('sub', 'same', 'dd'), '/l', null],
    ['an added folder opens nothing', entry('sub', 'added', '-d'), '/l', null],
    [
      'a name that is not UTF-8: each side opens its own bytes, not the text shown',
      { rel_path: 'h\ufffd.txt', status: 'changed', left: file('h\udce9.txt'), right: file('h\udce8.txt') },
      '/l',
      { left: '/l/h\udce9.txt', right: '/r/h\udce8.txt' },
    ],
  ])('%s', (_name, e, leftRoot, want) => {
    expect(openPaths(leftRoot, '/r', e)).toEqual(want)
  })
})
