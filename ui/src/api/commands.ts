// The typed command layer: call<K>() and one wrapper per command the views
// use. Replies keep the back end's field names.
import { t } from '../i18n'
import { toAppError } from './errors'
import { invoke } from './transport'
import type {
  AppConfig,
  DirDiffArgs,
  DirDiffResult,
  BatchReportArgs,
  BatchSummary,
  CopyEntriesArgs,
  CopyEntriesReply,
  TrashEntriesArgs,
  TrashEntriesReply,
  BigDiffArgs,
  BigDiffResult,
  BinaryDiffResult,
  ByteWindow,
  FetchBytesArgs,
  FetchRangeArgs,
  LineWindow,
  DiffTextArgs,
  DiffTextResult,
  DiffTextsArgs,
  MakePatchArgs,
  UnifiedPatch,
  FolderListing,
  PathCheck,
  HistoryEntry,
  MergeResult,
  MergeThreeArgs,
  RuleSet,
  SaveDialogOptions,
  SaveMergedArgs,
  StartupNotice,
  TaskProgress,
  TextForm,
} from './types'

type NoArgs = Record<string, never>

export interface Commands {
  diff_text: { args: { args: DiffTextArgs; task_id?: string }; reply: DiffTextResult }
  // diff_text with each side a file or the text itself.
  diff_texts: { args: { args: DiffTextsArgs; task_id?: string }; reply: DiffTextResult }
  // The unified patch that takes the left side to the right one.
  make_patch: { args: { args: MakePatchArgs; task_id?: string }; reply: UnifiedPatch }
  diff_dirs: { args: { args: DirDiffArgs; task_id?: string }; reply: DirDiffResult }
  diff_big: { args: { args: BigDiffArgs; task_id?: string }; reply: BigDiffResult }
  diff_binary: { args: { leftPath: string; rightPath: string; task_id?: string }; reply: BinaryDiffResult }
  fetch_range: { args: { args: FetchRangeArgs }; reply: LineWindow }
  fetch_bytes: { args: { args: FetchBytesArgs }; reply: ByteWindow }
  batch_report: { args: { args: BatchReportArgs; task_id?: string }; reply: BatchSummary }
  copy_entries: { args: { args: CopyEntriesArgs; task_id?: string }; reply: CopyEntriesReply }
  trash_entries: { args: { args: TrashEntriesArgs; task_id?: string }; reply: TrashEntriesReply }
  save_merged: { args: { args: SaveMergedArgs }; reply: string }
  merge_three: { args: { args: MergeThreeArgs; task_id?: string }; reply: MergeResult }
  probe_text: { args: { path: string }; reply: TextForm }
  // Whether the text loader would refuse the file as binary (its first bytes only).
  looks_binary: { args: { path: string }; reply: boolean }
  get_config: { args: NoArgs; reply: AppConfig }
  save_general: { args: { theme: string; locale: string; autoStart: boolean }; reply: AppConfig }
  add_recent: { args: { left: string; right: string }; reply: AppConfig }
  startup_notices: { args: NoArgs; reply: readonly StartupNotice[] }
  save_rule_set: { args: { name: string; optsJson: string }; reply: RuleSet }
  list_rule_sets: { args: NoArgs; reply: readonly RuleSet[] }
  delete_rule_set: { args: { id: number }; reply: null }
  add_history: { args: { kind: string; left: string; right: string; result: string }; reply: null }
  list_history: { args: { limit: number }; reply: readonly HistoryEntry[] }
  // startFolder: where the dialog opens ('' or absent: its own choice).
  pick_file: { args: { title: string; filterName: string; filterExt: string[]; startFolder?: string }; reply: string | null }
  pick_folder: { args: { title: string; startFolder?: string }; reply: string | null }
  'plugin:dialog|save': { args: { options: SaveDialogOptions }; reply: string | null }
  is_portable: { args: NoArgs; reply: boolean }
  open_path: { args: { path: string }; reply: null }
  // How far a named long run is (null once it has finished), and stopping it.
  task_progress: { args: { task_id: string }; reply: TaskProgress | null }
  cancel_task: { args: { task_id: string }; reply: null }
  // Only in `sidelane serve`: the in-page picker's folder listing.
  list_folder: { args: { path: string }; reply: FolderListing }
  path_kind: { args: { path: string }; reply: PathCheck }
  // Only in the desktop program: how a launch that waits for its view ended.
  launch_outcome: { args: { launchId: number; outcome: LaunchOutcome }; reply: null }
  // Only in the desktop program: quits as the tray's quit does, once the
  // user agreed to lose unsaved work.
  close_window: { args: NoArgs; reply: null }
}

// "saved": the merge was written to the launch's output file; "left": the
// user moved from the launch's view to another one. Closing the window is
// the host's to report.
export type LaunchOutcome = 'saved' | 'left'

export type CommandName = keyof Commands

export async function call<K extends CommandName>(name: K, args: Commands[K]['args']): Promise<Commands[K]['reply']> {
  try {
    return (await invoke(name, args)) as Commands[K]['reply']
  } catch (failure) {
    throw toAppError(failure)
  }
}

export const DEFAULT_HISTORY_LIMIT = 50

// taskId names the run for task_progress and cancel_task.
export const diffText = (args: DiffTextArgs, taskId?: string) => call('diff_text', { args, task_id: taskId })
export const diffDirs = (args: DirDiffArgs, taskId?: string) => call('diff_dirs', { args, task_id: taskId })
export const diffBig = (args: BigDiffArgs, taskId?: string) => call('diff_big', { args, task_id: taskId })
export const diffBinary = (leftPath: string, rightPath: string, taskId?: string) =>
  call('diff_binary', { leftPath, rightPath, task_id: taskId })
export const fetchRange = (args: FetchRangeArgs) => call('fetch_range', { args })
export const fetchBytes = (args: FetchBytesArgs) => call('fetch_bytes', { args })
export const batchReport = (args: BatchReportArgs, taskId?: string) =>
  call('batch_report', { args, task_id: taskId })
export const copyEntries = (args: CopyEntriesArgs, taskId?: string) =>
  call('copy_entries', { args, task_id: taskId })
export const trashEntries = (args: TrashEntriesArgs, taskId?: string) =>
  call('trash_entries', { args, task_id: taskId })
export const saveMerged = (args: SaveMergedArgs) => call('save_merged', { args })
export const mergeThree = (args: MergeThreeArgs, taskId?: string) => call('merge_three', { args, task_id: taskId })
export const taskProgress = (taskId: string) => call('task_progress', { task_id: taskId })
export const cancelTask = (taskId: string) => call('cancel_task', { task_id: taskId })
export const probeText = (path: string) => call('probe_text', { path })
export const looksBinary = (path: string) => call('looks_binary', { path })
export const launchOutcome = (launchId: number, outcome: LaunchOutcome) =>
  call('launch_outcome', { launchId, outcome })
export const closeWindow = () => call('close_window', {})
export const getConfig = () => call('get_config', {})
export const saveGeneral = (theme: string, locale: string, autoStart: boolean) =>
  call('save_general', { theme, locale, autoStart })
export const addRecent = (left: string, right: string) => call('add_recent', { left, right })
export const startupNotices = () => call('startup_notices', {})
export const saveRuleSet = (name: string, optsJson: string) => call('save_rule_set', { name, optsJson })
export const listRuleSets = () => call('list_rule_sets', {})
export const deleteRuleSet = (id: number) => call('delete_rule_set', { id })
export const addHistory = (kind: string, left: string, right: string, result: string) =>
  call('add_history', { kind, left, right, result })
export const listHistory = (limit: number = DEFAULT_HISTORY_LIMIT) => call('list_history', { limit })
export const pickFile = (
  title: string,
  startFolder = '',
  filterName: string = t('allFiles'),
  filterExt: string[] = ['*'],
) => call('pick_file', { title, filterName, filterExt, startFolder })
export const pickFolder = (title: string, startFolder = '') => call('pick_folder', { title, startFolder })
export const saveDialog = (options: SaveDialogOptions) => call('plugin:dialog|save', { options })
export const isPortable = () => call('is_portable', {})
export const openPath = (path: string) => call('open_path', { path })
export const listFolder = (path: string) => call('list_folder', { path })
export const pathKind = (path: string) => call('path_kind', { path })
