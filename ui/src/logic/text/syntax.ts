// Syntax colours for the text view: a language chosen by the file's
// extension, each line split into coloured tokens (one line at a time, only
// for the rows that are built, each line once), and the size above which a
// pair is shown plain.
//
// Lines are coloured one by one, so a comment or string that spans lines is
// coloured on the line where it starts and read as code on the lines after.
import hljs from 'highlight.js/lib/core'
import bash from 'highlight.js/lib/languages/bash'
import c from 'highlight.js/lib/languages/c'
import cmake from 'highlight.js/lib/languages/cmake'
import cpp from 'highlight.js/lib/languages/cpp'
import csharp from 'highlight.js/lib/languages/csharp'
import css from 'highlight.js/lib/languages/css'
import go from 'highlight.js/lib/languages/go'
import ini from 'highlight.js/lib/languages/ini'
import java from 'highlight.js/lib/languages/java'
import javascript from 'highlight.js/lib/languages/javascript'
import json from 'highlight.js/lib/languages/json'
import kotlin from 'highlight.js/lib/languages/kotlin'
import markdown from 'highlight.js/lib/languages/markdown'
import php from 'highlight.js/lib/languages/php'
import python from 'highlight.js/lib/languages/python'
import ruby from 'highlight.js/lib/languages/ruby'
import rust from 'highlight.js/lib/languages/rust'
import sql from 'highlight.js/lib/languages/sql'
import swift from 'highlight.js/lib/languages/swift'
import typescript from 'highlight.js/lib/languages/typescript'
import xml from 'highlight.js/lib/languages/xml'
import yaml from 'highlight.js/lib/languages/yaml'

const LANGUAGES = {
  bash,
  c,
  cmake,
  cpp,
  csharp,
  css,
  go,
  ini,
  java,
  javascript,
  json,
  kotlin,
  markdown,
  php,
  python,
  ruby,
  rust,
  sql,
  swift,
  typescript,
  xml,
  yaml,
}
export type Language = keyof typeof LANGUAGES

for (const [name, grammar] of Object.entries(LANGUAGES)) hljs.registerLanguage(name, grammar)

const BY_EXTENSION: Record<string, Language> = {
  c: 'c',
  h: 'cpp',
  cc: 'cpp',
  cpp: 'cpp',
  cxx: 'cpp',
  hh: 'cpp',
  hpp: 'cpp',
  hxx: 'cpp',
  ipp: 'cpp',
  inl: 'cpp',
  cs: 'csharp',
  java: 'java',
  kt: 'kotlin',
  kts: 'kotlin',
  go: 'go',
  rs: 'rust',
  swift: 'swift',
  py: 'python',
  pyw: 'python',
  pyi: 'python',
  rb: 'ruby',
  php: 'php',
  js: 'javascript',
  mjs: 'javascript',
  cjs: 'javascript',
  jsx: 'javascript',
  ts: 'typescript',
  mts: 'typescript',
  cts: 'typescript',
  tsx: 'typescript',
  json: 'json',
  html: 'xml',
  htm: 'xml',
  xml: 'xml',
  svg: 'xml',
  vue: 'xml',
  xaml: 'xml',
  css: 'css',
  sh: 'bash',
  bash: 'bash',
  zsh: 'bash',
  sql: 'sql',
  yml: 'yaml',
  yaml: 'yaml',
  ini: 'ini',
  cfg: 'ini',
  toml: 'ini',
  md: 'markdown',
  cmake: 'cmake',
}

// Whole file names that say their language without an extension.
const BY_NAME: Record<string, Language> = {
  'cmakelists.txt': 'cmake',
}

// The language of a path by its extension (case-blind); null for anything
// else, which is shown plain.
export function languageFor(path: string): Language | null {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).toLowerCase()
  if (BY_NAME[name]) return BY_NAME[name]
  const dot = name.lastIndexOf('.')
  if (dot <= 0) return null
  return BY_EXTENSION[name.slice(dot + 1)] ?? null
}

// Above this many lines on either side the pair is shown plain: the cache
// would hold an entry for every line scrolled past.
export const MAX_COLOURED_LINES = 50_000
// A line longer than this (minified code, data) is shown plain: colouring
// it would cost more than building its row.
export const MAX_COLOURED_LINE_LENGTH = 1_000

export function colourAllowed(leftLineCount: number, rightLineCount: number): boolean {
  return Math.max(leftLineCount, rightLineCount) <= MAX_COLOURED_LINES
}

// A stretch of a line and its tone: a class name suffix ('' for plain text).
export interface Token {
  text: string
  tone: string
}

// The highlighter's classes, folded into the few tones the palettes colour.
const TONES: Record<string, string> = {
  keyword: 'keyword',
  built_in: 'builtin',
  type: 'type',
  literal: 'literal',
  number: 'number',
  string: 'string',
  regexp: 'string',
  char: 'string',
  subst: '',
  comment: 'comment',
  doctag: 'comment',
  quote: 'comment',
  meta: 'meta',
  title: 'title',
  section: 'title',
  name: 'keyword',
  tag: 'keyword',
  attr: 'attr',
  attribute: 'attr',
  property: 'attr',
  symbol: 'literal',
  variable: 'attr',
  'template-variable': 'attr',
  selector: 'title',
  bullet: 'meta',
  link: 'string',
  params: '',
  punctuation: '',
  operator: '',
}

// "hljs-title class_" -> "title"; the first word names the class, the rest
// refine it.
function toneOf(className: string): string {
  const first = className.split(/\s+/)[0].replace(/^hljs-/, '')
  return TONES[first] ?? ''
}

const ENTITIES: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#x27;': "'", '&#39;': "'" }

function unescapeHtml(html: string): string {
  return html.replace(/&(?:amp|lt|gt|quot|#x27|#39);/g, (m) => ENTITIES[m])
}

// The highlighter's markup holds only <span class="…">, </span> and escaped
// text: it is read back into tokens, an inner span's tone winning over its
// outer one's.
export function tokensFromMarkup(html: string): Token[] {
  const tokens: Token[] = []
  const stack: string[] = []
  const tag = /<span class="([^"]*)">|<\/span>/g
  let at = 0
  const push = (raw: string) => {
    if (!raw) return
    const text = unescapeHtml(raw)
    let tone = ''
    for (const outer of stack) tone = outer || tone
    const last = tokens[tokens.length - 1]
    if (last && last.tone === tone) last.text += text
    else tokens.push({ text, tone })
  }
  for (let m = tag.exec(html); m; m = tag.exec(html)) {
    push(html.slice(at, m.index))
    if (m[1] !== undefined) stack.push(toneOf(m[1]))
    else stack.pop()
    at = m.index + m[0].length
  }
  push(html.slice(at))
  return tokens
}

// One line's tokens; a line too long to colour is one plain token.
export function colourLine(language: Language, line: string): Token[] {
  if (line.length > MAX_COLOURED_LINE_LENGTH || line.length === 0) return [{ text: line, tone: '' }]
  return tokensFromMarkup(hljs.highlight(line, { language, ignoreIllegals: true }).value)
}

// Colours lines on demand and keeps each line's tokens, keyed by whatever
// names the line (side and index); a new comparison takes a new cache.
export class LineColours {
  private readonly cache = new Map<string, Token[]>()
  constructor(readonly language: Language) {}

  tokens(key: string, line: string): Token[] {
    let tokens = this.cache.get(key)
    if (!tokens) {
      tokens = colourLine(this.language, line)
      this.cache.set(key, tokens)
    }
    return tokens
  }

  get size(): number {
    return this.cache.size
  }
}

// Splits pieces (inline changes, search hits) where tokens begin and end, so
// that each piece keeps its own marks and takes the tone of its token.
export function paintPieces<P extends { text: string }>(pieces: readonly P[], tokens: readonly Token[]): (P & { tone: string })[] {
  const out: (P & { tone: string })[] = []
  let t = -1
  let tokenLeft = 0
  for (const piece of pieces) {
    let rest = piece.text
    while (rest.length > 0) {
      // Text past the last token (tokens of another text) stays plain.
      while (tokenLeft === 0) tokenLeft = ++t < tokens.length ? tokens[t].text.length : Infinity
      const take = Math.min(rest.length, tokenLeft)
      out.push({ ...piece, text: rest.slice(0, take), tone: tokens[t]?.tone ?? '' })
      rest = rest.slice(take)
      tokenLeft -= take
    }
  }
  return out
}

// The toolbar switch, kept for the session like the view's other options:
// a comparison opened later starts the way the last one was left.
let coloursOnNow = true

export function coloursWanted(): boolean {
  return coloursOnNow
}

export function wantColours(on: boolean): void {
  coloursOnNow = on
}
