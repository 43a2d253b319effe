// Checks JSON values against the interface's own TypeScript types with the
// TypeScript checker itself: each value is written out as an object literal
// assigned to a constant of the named type, in a file beside the command
// layer, and the checker's complaints about that file are the disagreements.
// A literal is checked for missing fields, wrong types and (being a fresh
// literal) fields its type does not declare, at every depth. So every reply
// record is closed; a type opens itself only where it says so (an optional
// field, or an index signature such as a failure's params).
//
// The checker rather than a schema generated from the types: nothing stands
// between the types the views compile against and the check, no second
// reading of TypeScript that could differ on tuples, readonly or literal
// unions, and no package beyond the compiler the build already has.
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import ts from 'typescript'

const apiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..')
const uiDir = path.resolve(apiDir, '../..')
// Lives beside commands.ts so that its imports read as the views' do.
const samplesFile = path.join(apiDir, '__wire_samples__.ts')

export interface Sample {
  readonly label: string
  // A type expression over `Commands` (commands.ts) and `Wire` (types.ts),
  // e.g. "Commands['diff_text']['reply']" or "Wire.CommandFailure".
  readonly type: string
  readonly value: unknown
}

export interface Disagreement {
  readonly label: string
  readonly problem: string
}

function compilerOptions(): ts.CompilerOptions {
  const configPath = path.join(uiDir, 'tsconfig.json')
  const { config, error } = ts.readConfigFile(configPath, ts.sys.readFile)
  if (error) throw new Error(ts.flattenDiagnosticMessageText(error.messageText, '\n'))
  const parsed = ts.parseJsonConfigFileContent(config, ts.sys, uiDir)
  return { ...parsed.options, noEmit: true, noUnusedLocals: false }
}

function program(text: string): ts.Program {
  const options = compilerOptions()
  const host = ts.createCompilerHost(options)
  const { getSourceFile, fileExists, readFile } = host
  host.getSourceFile = (name, language, ...rest) =>
    path.resolve(name) === samplesFile
      ? ts.createSourceFile(name, text, language)
      : getSourceFile.call(host, name, language, ...rest)
  host.fileExists = (name) => path.resolve(name) === samplesFile || fileExists.call(host, name)
  host.readFile = (name) => (path.resolve(name) === samplesFile ? text : readFile.call(host, name))
  // The previous program lends its unchanged files (the libraries, the
  // interface's modules): only the samples are parsed anew.
  previous = ts.createProgram([samplesFile], options, host, previous)
  return previous
}

let previous: ts.Program | undefined

const HEADER = [
  "import type { Commands } from './commands'",
  "import type * as Wire from './types'",
]

// Every way the samples disagree with their types, by sample; none when all fit.
export function disagreements(samples: readonly Sample[]): Disagreement[] {
  // One sample a line (JSON.stringify writes no line breaks), so a complaint's
  // line tells its sample.
  const lines = samples.map((s, i) => `export const sample${i}: ${s.type} = ${JSON.stringify(s.value)}`)
  const text = [...HEADER, ...lines].join('\n')
  const checked = program(text)
  const file = checked.getSourceFile(samplesFile)
  if (!file) throw new Error('the samples file was not compiled')
  const found = [...checked.getSyntacticDiagnostics(file), ...checked.getSemanticDiagnostics(file)]
  return found.map((d) => {
    const at = d.start ?? 0
    const line = file.getLineAndCharacterOfPosition(at).line - HEADER.length
    const sample = samples[line]
    const near = text.slice(at, at + 80)
    return {
      label: sample?.label ?? '(header)',
      problem: `${ts.flattenDiagnosticMessageText(d.messageText, '\n')}\n    at: ${near}`,
    }
  })
}

// The command names `Commands` in commands.ts declares, read by the checker.
export function declaredCommands(): string[] {
  const checked = program(HEADER.join('\n'))
  const file = checked.getSourceFile(path.join(apiDir, 'commands.ts'))
  const declaration = file?.statements.find(
    (s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === 'Commands',
  )
  if (!declaration) throw new Error('commands.ts declares no interface Commands')
  const type = checked.getTypeChecker().getTypeAtLocation(declaration.name)
  return type.getProperties().map((p) => p.name)
}
