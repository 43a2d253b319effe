// Reply and argument records of the back end, with its own field names.

export interface IgnoreOptions {
  ignore_case?: boolean
  ignore_all_whitespace?: boolean
  ignore_ws_change?: boolean
  ignore_line_patterns?: string[]
  normalize_patterns?: string[]
}

export interface TextDocumentInfo {
  path: string
  size: number
  encoding: string
  had_bom: boolean
  line_count: number
  eol: string
  replacement_chars: number
}

export interface Segment {
  text: string
  changed: boolean
}

export interface InlinePair {
  a_line: number
  b_line: number
  a_segs: Segment[]
  b_segs: Segment[]
}

export interface Hunk {
  kind: 'insert' | 'delete' | 'replace'
  a_start: number
  a_count: number
  b_start: number
  b_count: number
  inline: InlinePair[]
}

export interface DiffTextResult {
  left: TextDocumentInfo
  right: TextDocumentInfo
  left_lines: string[]
  right_lines: string[]
  hunks: Hunk[]
  hunk_count: number
  left_binary: boolean
  right_binary: boolean
  degraded: string | null
}

export interface DiffTextArgs {
  left_path: string
  right_path: string
  options?: IgnoreOptions
}

// Folder comparison: one row per relative path found under either root.
export interface DirFileMeta {
  rel_path: string
  is_dir: boolean
  size: number
  mtime_ms: number
}

export type DirStatus = 'same' | 'changed' | 'added' | 'removed' | 'type_changed'

export interface DirDiffEntry {
  rel_path: string
  status: DirStatus
  left: DirFileMeta | null
  right: DirFileMeta | null
}

export interface DirDiffCounts {
  same: number
  changed: number
  added: number
  removed: number
  total_compared: number
}

export interface DirDiffResult {
  entries: DirDiffEntry[]
  left_root: string
  right_root: string
  counts: DirDiffCounts
  warning: string | null
}

export interface DirDiffOptions {
  size_tolerance: number
  ignore_patterns: string[]
}

export interface DirDiffArgs {
  left_path: string
  right_path: string
  options?: DirDiffOptions
}

export interface MergeThreeArgs {
  base_path: string
  left_path: string
  right_path: string
}

export type RegionKind = 'same' | 'auto_left' | 'auto_right' | 'auto_both' | 'conflict'

export interface MergeRegion {
  kind: RegionKind
  base_start: number
  base_count: number
  left_start: number
  left_count: number
  right_start: number
  right_count: number
  base_lines: string[]
  left_lines: string[]
  right_lines: string[]
}

export interface MergeResult {
  regions: MergeRegion[]
  base_count: number
  left_count: number
  right_count: number
  conflict_count: number
  auto_count: number
}

// The form a text file is stored in: what saving needs to write it back alike.
export interface TextForm {
  encoding: string
  had_bom: boolean
  eol: string
}

export interface SaveMergedArgs {
  path: string
  lines: string[]
  encoding: string
  had_bom: boolean
  eol: string
}

export interface GeneralPrefs {
  theme: string
  locale: string | null
  autoStart: boolean
}

export interface RecentPair {
  left: string
  right: string
  ts: number
}

export interface WindowState {
  width: number
  height: number
  maximized: boolean
}

export interface AppConfig {
  configVersion: number
  general: GeneralPrefs
  recent: RecentPair[]
  window: WindowState
}

// Something the start-up set aside or had to do without, told once per run:
// "config_reset" (path: where the damaged config.json went),
// "config_unwritable" (path: the configuration folder; detail: the cause),
// "single_instance_off" (path: the single-instance folder; detail: the cause).
export interface StartupNotice {
  kind: string
  path: string
  detail: string
}

export interface RuleSet {
  id: number
  name: string
  opts_json: string
}

export interface HistoryEntry {
  id: number
  kind: string
  left_path: string
  right_path: string
  result: string
  ts: number
}

export interface SaveDialogOptions {
  title: string
  defaultPath?: string
  filters?: { name: string; extensions: string[] }[]
}

// diff_big takes the same two paths and options as diff_text.
export type BigDiffArgs = DiffTextArgs

// The large-file comparison (diff_big): differing stretches as hunks with
// the lines delivered; a coarse hunk (too large to compare line by line)
// carries no lines.
export interface BigHunk {
  kind: 'insert' | 'delete' | 'replace'
  a_start: number
  a_count: number
  b_start: number
  b_count: number
  a_lines: string[]
  b_lines: string[]
  inline: boolean
}

export interface LineRange {
  a_start: number
  a_count: number
  b_start: number
  b_count: number
}

export interface BigDiffResult {
  hunks: BigHunk[]
  same_ranges: LineRange[]
  left_lines: number
  right_lines: number
  left_size: number
  right_size: number
  left_encoding: string
  right_encoding: string
  warning: string | null
}

// The byte comparison (diff_binary).
export interface ByteRegion {
  a_start: number
  a_end: number
  b_start: number
  b_end: number
  a_preview: string
  b_preview: string
}

export interface BinaryDiffResult {
  regions: ByteRegion[]
  same_ranges: [number, number, number, number][]
  left_size: number
  right_size: number
}

// A window of lines of one file (fetch_range).
export interface FetchRangeArgs {
  path: string
  start_line: number
  count: number
}

export interface LineWindow {
  start_line: number
  lines: string[]
}

// A window of bytes of one file (fetch_bytes); at most 65536 bytes a call.
export interface FetchBytesArgs {
  path: string
  offset: number
  length: number
}

export interface ByteWindow {
  offset: number
  length: number // 0 at or past the end of the file
  file_size: number
  hex: string // two lowercase hex digits per byte
}

export interface BatchReportArgs {
  pairs: [string, string][]
  output_path: string
}

export interface BatchSummary {
  total_pairs: number
  same_count: number
  diff_count: number
  total_added: number
  total_removed: number
  total_changed: number
  output_path: string
}

// The browser host's folder listing, used by its in-page picker.
export interface FolderEntry {
  name: string
  path: string
  is_dir: boolean
  // false: the real name is not valid UTF-8; name and path only show it
  // (U+FFFD for the bad bytes) and name no file the commands could open.
  openable: boolean
}

export interface FolderListing {
  path: string
  parent: string | null
  entries: FolderEntry[]
}

// What a typed path names, its path made absolute.
export interface PathCheck {
  path: string
  kind: 'folder' | 'file' | 'missing'
}

// A named long run's figures: phase a short key ("walk", "content", "chunks",
// "blocks", "diff", "write", ...), done and total in items or bytes (total
// 0 when not known).
export interface TaskProgress {
  phase: string
  done: number
  total: number
}
