// The browser host's pickers: `sidelane serve` has no native dialogs, so
// pick_file, pick_folder and the save dialog are answered by an in-page modal
// that lists folders through the host's list_folder command.
import { shallowRef } from 'vue'
import { answerLocally } from '../api/transport'
import type { PathCheck, SaveDialogOptions } from '../api/types'

export type PickerMode = 'file' | 'folder' | 'save'

export interface PickerRequest {
  mode: PickerMode
  title: string
  // A path to start from or to propose (the save dialog's defaultPath).
  initialPath: string
}

interface OpenPicker {
  request: PickerRequest
  resolve: (path: string | null) => void
}

export const openPickerState = shallowRef<OpenPicker | null>(null)

// The folder the last picker ended in: the next one starts there.
let lastFolder = ''

export function rememberFolder(path: string): void {
  lastFolder = path
}

export function openPicker(request: PickerRequest): Promise<string | null> {
  // One modal at a time: a new request cancels the one still open.
  openPickerState.value?.resolve(null)
  return new Promise((resolve) => {
    const entry: OpenPicker = {
      request,
      resolve: (path) => {
        if (openPickerState.value === entry) openPickerState.value = null
        resolve(path)
      },
    }
    openPickerState.value = entry
  })
}

// The folder part of a path: "/a/b.txt" -> "/a", "/b.txt" -> "/", "b.txt" -> "".
export function parentFolder(path: string): string {
  const at = path.lastIndexOf('/')
  return at < 0 ? '' : at === 0 ? '/' : path.slice(0, at)
}

// A typed path that is not absolute names an entry of the folder shown, as
// the save dialog's proposed "name.html" does.
export function resolveTyped(typed: string, folder: string | undefined): string {
  if (!typed || typed.startsWith('/') || !folder) return typed
  return folder.endsWith('/') ? folder + typed : `${folder}/${typed}`
}

// The first of the paths that names a folder, as the host spells it; '' (the
// home folder) when none does. The check answers for a file or a missing
// path as well, so trying a typed path produces no failing request.
export async function firstFolder(paths: readonly string[], check: (path: string) => Promise<PathCheck>): Promise<string> {
  for (const path of paths) {
    if (!path) continue
    const found = await check(path)
    if (found.kind === 'folder') return found.path
  }
  return ''
}

const text = (v: unknown) => (typeof v === 'string' ? v : '')

export function installBrowserPickers(): void {
  // A start folder asked for wins over the folder the last picker ended in.
  const opener = (mode: PickerMode) => (args: unknown) => {
    const { title, startFolder } = args as { title?: unknown; startFolder?: unknown }
    return openPicker({ mode, title: text(title), initialPath: text(startFolder) || lastFolder })
  }
  answerLocally('pick_file', opener('file'))
  answerLocally('pick_folder', opener('folder'))
  answerLocally('plugin:dialog|save', (args) => {
    const options = ((args as { options?: SaveDialogOptions }).options ?? {}) as Partial<SaveDialogOptions>
    return openPicker({ mode: 'save', title: text(options.title), initialPath: text(options.defaultPath) || lastFolder })
  })
}
