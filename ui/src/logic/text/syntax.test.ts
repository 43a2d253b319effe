import { describe, expect, it } from 'vitest'
import {
  colourAllowed,
  colourLine,
  languageFor,
  LineColours,
  MAX_COLOURED_LINE_LENGTH,
  MAX_COLOURED_LINES,
  paintPieces,
  tokensFromMarkup,
} from './syntax'

describe('languageFor', () => {
  it.each([
    ['/src/main.cpp', 'cpp'],
    ['/src/A.HPP', 'cpp'],
    ['/src/x.h', 'cpp'],
    ['/src/x.c', 'c'],
    ['C:\\work\\app.ts', 'typescript'],
    ['view.tsx', 'typescript'],
    ['tool.py', 'python'],
    ['page.vue', 'xml'],
    ['/repo/CMakeLists.txt', 'cmake'],
    ['notes.txt', null],
    ['/a.b/Makefile', null],
    ['/home/u/.bashrc', null],
    ['archive.tar.gz', null],
  ])('%s -> %s', (path, language) => {
    expect(languageFor(path)).toBe(language)
  })
})

describe('tokensFromMarkup', () => {
  it('reads nested spans, the inner tone winning, and unescapes text', () => {
    const html =
      '<span class="hljs-keyword">if</span> (a &lt; b &amp;&amp; s == <span class="hljs-string">&quot;x&#x27;<span class="hljs-subst">y</span>&quot;</span>)' +
      '<span class="hljs-title function_">f</span><span class="hljs-params">(<span class="hljs-number">1</span>)</span>'
    expect(tokensFromMarkup(html)).toEqual([
      { text: 'if', tone: 'keyword' },
      { text: ' (a < b && s == ', tone: '' },
      { text: `"x'y"`, tone: 'string' },
      { text: ')', tone: '' },
      { text: 'f', tone: 'title' },
      { text: '(', tone: '' },
      { text: '1', tone: 'number' },
      { text: ')', tone: '' },
    ])
  })
})

describe('colourLine', () => {
  it('colours a C++ line and keeps its text whole', () => {
    const line = 'int main() { return 42; } // done'
    const tokens = colourLine('cpp', line)
    expect(tokens.map((t) => t.text).join('')).toBe(line)
    expect(tokens).toContainEqual({ text: 'int', tone: 'type' })
    expect(tokens).toContainEqual({ text: 'return', tone: 'keyword' })
    expect(tokens).toContainEqual({ text: '42', tone: 'number' })
    expect(tokens).toContainEqual({ text: '// done', tone: 'comment' })
  })

  it('leaves a line over the length limit plain', () => {
    const line = 'x = 1; '.repeat(MAX_COLOURED_LINE_LENGTH)
    expect(colourLine('cpp', line)).toEqual([{ text: line, tone: '' }])
  })
})

describe('LineColours', () => {
  it('colours each line once and hands back the kept tokens', () => {
    const colours = new LineColours('python')
    const first = colours.tokens('left:3', 'def f(): pass')
    expect(colours.tokens('left:3', 'def f(): pass')).toBe(first)
    colours.tokens('right:3', 'def f(): pass')
    expect(colours.size).toBe(2)
  })
})

describe('colourAllowed', () => {
  it.each([
    [10, 10, true],
    [MAX_COLOURED_LINES, 0, true],
    [0, MAX_COLOURED_LINES + 1, false],
  ])('%i and %i lines -> %s', (left, right, allowed) => {
    expect(colourAllowed(left, right)).toBe(allowed)
  })
})

describe('paintPieces', () => {
  it('splits pieces at token edges and keeps each piece its marks', () => {
    const pieces = [
      { text: 'int x', changed: false },
      { text: ' = 42', changed: true },
    ]
    const tokens = [
      { text: 'int', tone: 'type' },
      { text: ' x = ', tone: '' },
      { text: '42', tone: 'number' },
    ]
    expect(paintPieces(pieces, tokens)).toEqual([
      { text: 'int', changed: false, tone: 'type' },
      { text: ' x', changed: false, tone: '' },
      { text: ' = ', changed: true, tone: '' },
      { text: '42', changed: true, tone: 'number' },
    ])
  })

  it('leaves text past the last token plain', () => {
    expect(paintPieces([{ text: 'abcd' }], [{ text: 'ab', tone: 'keyword' }])).toEqual([
      { text: 'ab', tone: 'keyword' },
      { text: 'cd', tone: '' },
    ])
  })
})
