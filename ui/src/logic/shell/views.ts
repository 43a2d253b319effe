// The shell's views and what each is opened with. The shell holds one
// argument record per view (the last it was opened with, kept so that a
// folder view behind a text view and a browser history entry can show it
// again) and opens every view the same way: the view's new arguments, then
// the move (see navigation.ts).
import type { LaunchRequest } from '../../api/launch'
import type { PathPair } from '../record'
import type { ViewName } from './navigation'

// A path the program was opened with on its own ("Open with" one file), for
// the home page; a new object each time, so opening the same path again counts.
export interface OpenedPath {
  path: string
}

type NoArgs = Record<string, never>

export interface ViewArgs {
  home: { opened: OpenedPath | null }
  text: PathPair
  dir: PathPair
  // output: the file a waiting merge launch saves into ('' for none).
  three: { base: string; left: string; right: string; output: string }
  // binary: compare byte by byte whatever the file names say.
  big: { left: string; right: string; binary: boolean }
  batch: NoArgs
  settings: NoArgs
}

export type AllViewArgs = { readonly [V in ViewName]: Readonly<ViewArgs[V]> }

// One view with its arguments.
export type ViewTarget = { [V in ViewName]: { view: V; args: ViewArgs[V] } }[ViewName]

interface ViewEntry<V extends ViewName> {
  // The arguments before the view is first opened.
  initial: ViewArgs[V]
  // A new view each time it is opened, even over one already shown (the
  // merge view: its save target and form follow the launch that opened it).
  freshEachOpen?: boolean
  // The arguments a browser history entry brings back; the same ones unless
  // given.
  restored?: (saved: ViewArgs[V]) => ViewArgs[V]
}

const NONE: NoArgs = {}

export const VIEWS: { readonly [V in ViewName]: ViewEntry<V> } = {
  // A path opened with the program was taken up when it came; going back to
  // that page does not fill it in again.
  home: { initial: { opened: null }, restored: () => ({ opened: null }) },
  text: { initial: { left: '', right: '' } },
  dir: { initial: { left: '', right: '' } },
  three: { initial: { base: '', left: '', right: '', output: '' }, freshEachOpen: true },
  big: { initial: { left: '', right: '', binary: false } },
  batch: { initial: NONE },
  settings: { initial: NONE },
}

const viewNames = Object.keys(VIEWS) as ViewName[]

export function initialViewArgs(): AllViewArgs {
  return Object.fromEntries(viewNames.map((v) => [v, VIEWS[v].initial])) as unknown as AllViewArgs
}

// The record with one view's arguments replaced.
export function withViewArgs<V extends ViewName>(all: AllViewArgs, view: V, args: ViewArgs[V]): AllViewArgs {
  return { ...all, [view]: { ...args } }
}

// The record a browser history entry saved, made current again.
export function restoredViewArgs(saved: AllViewArgs): AllViewArgs {
  const restore = <V extends ViewName>(v: V) => {
    const entry: ViewEntry<V> = VIEWS[v]
    const args = saved[v] as ViewArgs[V]
    return entry.restored ? entry.restored(args) : args
  }
  return Object.fromEntries(viewNames.map((v) => [v, restore(v)])) as unknown as AllViewArgs
}

// The view a launch of the program asks for.
export function launchTarget({ kind, paths, output }: LaunchRequest): ViewTarget {
  switch (kind) {
    case 'pick':
      return { view: 'home', args: { opened: { path: paths[0] } } }
    case 'three':
      return { view: 'three', args: { base: paths[0], left: paths[1], right: paths[2], output: output ?? '' } }
    case 'dir':
      return { view: 'dir', args: { left: paths[0], right: paths[1] } }
    default:
      return { view: 'text', args: { left: paths[0], right: paths[1] } }
  }
}
