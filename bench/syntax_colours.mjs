// The two syntax highlighters weighed for the text view's colours: the
// bundle each adds to the page (minified, then gzip) with the languages
// used, and the time to colour 2,000 rows of C++, TypeScript and Python one
// line at a time, as the view colours the rows it builds (and, for
// reference, as one block). Median of RUNS runs (default 5).
//
// Both packages go into a scratch folder, not the project:
//   npm install --prefix /tmp/hl highlight.js@11 shiki@4
//   node bench/syntax_colours.mjs /tmp/hl
import fs from 'node:fs'
import path from 'node:path'
import { createRequire } from 'node:module'
import { pathToFileURL } from 'node:url'
import zlib from 'node:zlib'

const here = path.dirname(new URL(import.meta.url).pathname)
const scratch = path.resolve(process.argv[2] ?? '/tmp/hl')
const runs = Number(process.env.RUNS ?? 5)
const ROWS = 2000
const fromScratch = createRequire(path.join(scratch, 'package.json'))
const load = (name) => import(pathToFileURL(fromScratch.resolve(name)).href)

// Lines of each language built from a few shapes with changing names and
// numbers, so that no two rows are alike.
const SHAPES = {
  cpp: (i) => [
    `#include <vector>  // row ${i}`,
    `static int count_${i}(const std::vector<int>& v) {`,
    `  auto total = 0; for (int x : v) total += x * ${i % 97};`,
    `  return total > ${i} ? total : -1;  /* clamp */`,
    `}`,
    `std::string name_${i} = "item-${i}"; constexpr double k${i} = ${i}.5e-3;`,
  ],
  typescript: (i) => [
    `import { ref${i} } from './module${i % 13}'`,
    `export function step${i}(rows: readonly number[], at = ${i}): number {`,
    `  const hit = rows.findIndex((r) => r > at) // first above`,
    `  return hit < 0 ? rows.length : hit + ${i % 7}`,
    `}`,
    'const label' + i + ' = `row ${at}: ' + i + '` as const',
  ],
  python: (i) => [
    `def total_${i}(values: list[int], scale: float = ${i}.0) -> float:`,
    `    """Sum of the values, scaled."""`,
    `    result = sum(v * scale for v in values if v > ${i % 50})  # filtered`,
    `    return round(result, ${i % 5})`,
    ``,
    `class Row${i}(Base): name = "row-${i}"; size = 0x${(i * 31).toString(16)}`,
  ],
}

function linesOf(language) {
  const out = []
  for (let i = 0; out.length < ROWS; i++) out.push(...SHAPES[language](i))
  return out.slice(0, ROWS)
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

function timed(fn) {
  const times = []
  for (let r = 0; r < runs; r++) {
    const start = performance.now()
    fn()
    times.push(performance.now() - start)
  }
  return median(times)
}

async function bundleSize(name, source) {
  const { rolldown } = await import(pathToFileURL(path.join(here, '../ui/node_modules/rolldown/dist/index.mjs')).href)
  const entry = path.join(scratch, `entry-${name}.mjs`)
  fs.writeFileSync(entry, source)
  const bundle = await rolldown({ input: entry, logLevel: 'silent' })
  const { output } = await bundle.generate({ format: 'esm', minify: true })
  const code = output.map((o) => o.code ?? '').join('')
  return { minified: code.length, gzip: zlib.gzipSync(code, { level: 9 }).length }
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`
const LANGS = ['cpp', 'typescript', 'python']

// highlight.js: the core and the languages the view registers.
const HLJS_LANGS = ['bash', 'c', 'cmake', 'cpp', 'csharp', 'css', 'go', 'ini', 'java', 'javascript', 'json', 'kotlin',
  'markdown', 'php', 'python', 'ruby', 'rust', 'sql', 'swift', 'typescript', 'xml', 'yaml']
const hljsSource = (langs) =>
  `import hljs from 'highlight.js/lib/core'\n` +
  langs.map((l, i) => `import l${i} from 'highlight.js/lib/languages/${l}'\nhljs.registerLanguage('${l}', l${i})\n`).join('') +
  `export default hljs\n`

// Shiki: the core with its JavaScript regular-expression engine (no
// WebAssembly) and the same three languages, one theme.
const shikiSource = (langs) =>
  `import { createHighlighterCore } from 'shiki/core'\n` +
  `import { createJavaScriptRegexEngine } from 'shiki/engine/javascript'\n` +
  langs.map((l, i) => `import l${i} from '@shikijs/langs/${l}'\n`).join('') +
  `import theme from '@shikijs/themes/github-dark'\n` +
  `export default () => createHighlighterCore({ themes: [theme], langs: [${langs.map((_, i) => `l${i}`).join(', ')}], engine: createJavaScriptRegexEngine() })\n`

const hljs = (await load('highlight.js/lib/core')).default
for (const l of LANGS) hljs.registerLanguage(l, (await load(`highlight.js/lib/languages/${l}`)).default)
const { createHighlighterCore } = await load('shiki/core')
const { createJavaScriptRegexEngine } = await load('shiki/engine/javascript')
const shiki = await createHighlighterCore({
  themes: [(await load('@shikijs/themes/github-dark')).default],
  langs: await Promise.all(LANGS.map(async (l) => (await load(`@shikijs/langs/${l}`)).default)),
  engine: createJavaScriptRegexEngine(),
})

console.log(`| Measure | highlight.js ${fromScratch('highlight.js/package.json').version} | shiki ${fromScratch('shiki/package.json').version} |`)
console.log('|---|---|---|')
const small = [await bundleSize('hljs3', hljsSource(LANGS)), await bundleSize('shiki3', shikiSource(LANGS))]
console.log(`| bundle, C++ + TypeScript + Python, minified / gzip | ${kib(small[0].minified)} / ${kib(small[0].gzip)} | ${kib(small[1].minified)} / ${kib(small[1].gzip)} |`)
const wide = await bundleSize('hljs-all', hljsSource(HLJS_LANGS))
console.log(`| bundle, the view's ${HLJS_LANGS.length} languages, minified / gzip | ${kib(wide.minified)} / ${kib(wide.gzip)} | – |`)
for (const lang of LANGS) {
  const lines = linesOf(lang)
  const perLineH = timed(() => {
    for (const line of lines) hljs.highlight(line, { language: lang, ignoreIllegals: true })
  })
  const perLineS = timed(() => {
    for (const line of lines) shiki.codeToTokensBase(line, { lang, theme: 'github-dark' })
  })
  const block = lines.join('\n')
  const blockH = timed(() => hljs.highlight(block, { language: lang, ignoreIllegals: true }))
  const blockS = timed(() => shiki.codeToTokensBase(block, { lang, theme: 'github-dark' }))
  console.log(`| ${ROWS} rows of ${lang}, line by line / as one block | ${perLineH.toFixed(1)} / ${blockH.toFixed(1)} ms | ${perLineS.toFixed(1)} / ${blockS.toFixed(1)} ms |`)
}
