// The two folder trees of about 200,000 entries that the large folder tests
// compare, written once beside the build output and reused.
import fs from 'node:fs'
import path from 'node:path'
import { outputDir } from './serve'

const FOLDERS = 400
const FILES_PER_FOLDER = 500
// The trees take a while to write, so they are kept beside the build output
// and reused while this version marker matches.
const TREE_VERSION = 'dirs-200k-v2'
const cacheRoot = path.resolve(outputDir, '..', 'e2e-cache', TREE_VERSION)
export const leftRoot = path.join(cacheRoot, 'left')
export const rightRoot = path.join(cacheRoot, 'right')

const folderName = (d: number) => `d${String(d).padStart(3, '0')}`
const fileName = (f: number) => `f${String(f).padStart(3, '0')}.txt`

// Left: 400 folders of 500 empty files, 200,400 entries, more than one side
// may hold, so its walk is cut short. Right: every tenth file one byte long
// (changed), one in fifty missing (removed), one in a hundred with a new
// neighbour (added); 198,400 entries. Empty files take no data blocks, so
// the trees need little more than their 400,000 inodes.
function writeTrees() {
  // earlier versions of the trees go too
  const cache = path.dirname(cacheRoot)
  if (fs.existsSync(cache))
    for (const old of fs.readdirSync(cache))
      if (old.startsWith('dirs-200k')) fs.rmSync(path.join(cache, old), { recursive: true, force: true })
  for (let d = 0; d < FOLDERS; d++) {
    const l = path.join(leftRoot, folderName(d))
    const r = path.join(rightRoot, folderName(d))
    fs.mkdirSync(l, { recursive: true })
    fs.mkdirSync(r, { recursive: true })
    for (let f = 0; f < FILES_PER_FOLDER; f++) {
      const i = d * FILES_PER_FOLDER + f
      fs.writeFileSync(path.join(l, fileName(f)), '')
      if (i % 50 !== 1) fs.writeFileSync(path.join(r, fileName(f)), i % 10 === 0 ? 'x' : '')
      if (i % 100 === 2) fs.writeFileSync(path.join(r, `g${String(f).padStart(3, '0')}.txt`), '')
    }
  }
  fs.writeFileSync(path.join(cacheRoot, 'complete'), TREE_VERSION)
}

// Writes the trees unless they are there already; the milliseconds it took.
export function ensureLargeTrees(): number {
  const started = Date.now()
  if (!fs.existsSync(path.join(cacheRoot, 'complete'))) writeTrees()
  return Date.now() - started
}
