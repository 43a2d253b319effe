// Reply and argument records of the back end, with its own field names.

export interface IgnoreOptions {
  ignore_case?: boolean
  ignore_all_whitespace?: boolean
  ignore_ws_change?: boolean
  ignore_line_patterns?: string[]
  normalize_patterns?: string[]
}

export interface TextDocumentInfo {
  readonly path: string
  readonly size: number
  readonly encoding: string
  readonly had_bom: boolean
  readonly line_count: number
  readonly eol: string
  readonly replacement_chars: number
}

export interface Segment {
  readonly text: string
  readonly changed: boolean
}

export interface InlinePair {
  readonly a_line: number
  readonly b_line: number
  readonly a_segs: readonly Segment[]
  readonly b_segs: readonly Segment[]
}

export interface Hunk {
  readonly kind: 'insert' | 'delete' | 'replace'
  readonly a_start: number
  readonly a_count: number
  readonly b_start: number
  readonly b_count: number
  readonly inline: readonly InlinePair[]
  // Only when pair_similar_lines was asked: "position" (same line count on
  // both sides, line i with line i), "similarity" (different counts: similar
  // lines, in order, each in at most one pair) or "none" (no detail).
  readonly pairing?: InlinePairing
}

export type InlinePairing = 'position' | 'similarity' | 'none'

export interface DiffTextResult {
  readonly left: TextDocumentInfo
  readonly right: TextDocumentInfo
  readonly left_lines: readonly string[]
  readonly right_lines: readonly string[]
  readonly hunks: readonly Hunk[]
  readonly hunk_count: number
  readonly left_binary: boolean
  readonly right_binary: boolean
  readonly degraded: string | null
}

export interface DiffTextArgs {
  left_path: string
  right_path: string
  options?: IgnoreOptions
  // Pairs similar lines in blocks of unequal length (off: the reply as always).
  pair_similar_lines?: boolean
}

// One side of diff_texts and make_patch: a file, or the text itself (an
// edited side, pasted text), whose summary shows name as its path.
export type TextSide = { path: string } | { text: string; name?: string }

export interface DiffTextsArgs {
  left: TextSide
  right: TextSide
  options?: IgnoreOptions
  pair_similar_lines?: boolean
}

// context: 0 to 20 lines (3 when absent); the names after a/ and b/ default
// to the files' names without their folders, a text's name, or "untitled".
export interface MakePatchArgs {
  left: TextSide
  right: TextSide
  options?: IgnoreOptions
  context?: number
  left_name?: string
  right_name?: string
}

// exact: applying patch to the left side gives the right side byte for byte
// (false with ignore options, or a side that is not UTF-8 as written).
export interface UnifiedPatch {
  readonly patch: string
  readonly exact: boolean
}

// Folder comparison: one row per relative path found under either root.
export interface DirFileMeta {
  readonly rel_path: string
  readonly is_dir: boolean
  readonly size: number
  readonly mtime_ms: number
}

export type DirStatus = 'same' | 'changed' | 'added' | 'removed' | 'type_changed'

export interface DirDiffEntry {
  readonly rel_path: string
  readonly status: DirStatus
  readonly left: DirFileMeta | null
  readonly right: DirFileMeta | null
}

export interface DirDiffCounts {
  readonly same: number
  readonly changed: number
  readonly added: number
  readonly removed: number
  readonly total_compared: number
}

export interface DirDiffResult {
  readonly entries: readonly DirDiffEntry[]
  readonly left_root: string
  readonly right_root: string
  readonly counts: DirDiffCounts
  readonly warning: string | null
}

export interface DirDiffOptions {
  size_tolerance: number
  ignore_patterns: string[]
  /** Lines written as in a .gitignore; absent or empty leaves nothing out. */
  ignore_lines?: string[]
  /** Leave out what git ignores on either side (.gitignore files, .git/info/exclude, .git). */
  use_gitignore?: boolean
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
  readonly kind: RegionKind
  readonly base_start: number
  readonly base_count: number
  readonly left_start: number
  readonly left_count: number
  readonly right_start: number
  readonly right_count: number
  readonly base_lines: readonly string[]
  readonly left_lines: readonly string[]
  readonly right_lines: readonly string[]
}

export interface MergeResult {
  readonly regions: readonly MergeRegion[]
  readonly base_count: number
  readonly left_count: number
  readonly right_count: number
  readonly conflict_count: number
  readonly auto_count: number
}

// The form a text file is stored in: what saving needs to write it back alike.
export interface TextForm {
  readonly encoding: string
  readonly had_bom: boolean
  readonly eol: string
}

export interface SaveMergedArgs {
  path: string
  lines: string[]
  encoding: string
  had_bom: boolean
  eol: string
}

export interface GeneralPrefs {
  readonly theme: string
  readonly locale: string | null
  readonly autoStart: boolean
}

export interface RecentPair {
  readonly left: string
  readonly right: string
  readonly ts: number
}

export interface WindowState {
  readonly width: number
  readonly height: number
  readonly maximized: boolean
}

export interface AppConfig {
  readonly configVersion: number
  readonly general: GeneralPrefs
  readonly recent: readonly RecentPair[]
  readonly window: WindowState
}

// Something the start-up set aside or had to do without, told once per run:
// "config_reset" (path: where the damaged config.json went),
// "config_unwritable" (path: the configuration folder; detail: the cause),
// "single_instance_off" (path: the single-instance folder; detail: the cause).
export interface StartupNotice {
  readonly kind: string
  readonly path: string
  readonly detail: string
}

export interface RuleSet {
  readonly id: number
  readonly name: string
  readonly opts_json: string
}

export interface HistoryEntry {
  readonly id: number
  readonly kind: string
  readonly left_path: string
  readonly right_path: string
  readonly result: string
  readonly ts: number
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
  readonly kind: 'insert' | 'delete' | 'replace'
  readonly a_start: number
  readonly a_count: number
  readonly b_start: number
  readonly b_count: number
  readonly a_lines: readonly string[]
  readonly b_lines: readonly string[]
  readonly inline: boolean
}

export interface LineRange {
  readonly a_start: number
  readonly a_count: number
  readonly b_start: number
  readonly b_count: number
}

export interface BigDiffResult {
  readonly hunks: readonly BigHunk[]
  readonly same_ranges: readonly LineRange[]
  readonly left_lines: number
  readonly right_lines: number
  readonly left_size: number
  readonly right_size: number
  readonly left_encoding: string
  readonly right_encoding: string
  readonly warning: string | null
}

// The byte comparison (diff_binary).
export interface ByteRegion {
  readonly a_start: number
  readonly a_end: number
  readonly b_start: number
  readonly b_end: number
  readonly a_preview: string
  readonly b_preview: string
}

export interface BinaryDiffResult {
  readonly regions: readonly ByteRegion[]
  readonly same_ranges: readonly (readonly [number, number, number, number])[]
  readonly left_size: number
  readonly right_size: number
}

// A window of lines of one file (fetch_range).
export interface FetchRangeArgs {
  path: string
  start_line: number
  count: number
}

export interface LineWindow {
  readonly start_line: number
  readonly lines: readonly string[]
}

// A window of bytes of one file (fetch_bytes); at most 65536 bytes a call.
export interface FetchBytesArgs {
  path: string
  offset: number
  length: number
}

export interface ByteWindow {
  readonly offset: number
  readonly length: number // 0 at or past the end of the file
  readonly file_size: number
  readonly hex: string // two lowercase hex digits per byte
}

// The language of the report's own words; absent means Chinese.
export type ReportLocale = 'zh' | 'zh-CN' | 'en'

export interface BatchReportArgs {
  pairs: [string, string][]
  output_path: string
  locale?: ReportLocale
}

export interface BatchSummary {
  readonly total_pairs: number
  readonly same_count: number
  readonly diff_count: number
  readonly total_added: number
  readonly total_removed: number
  readonly total_changed: number
  readonly output_path: string
}

// Copying a folder comparison's entries (files, or folders with everything
// below) from one root to the other; overwrite only after the user agreed.
export interface CopyEntriesArgs {
  from_root: string
  to_root: string
  entries: { rel_path: string; overwrite?: boolean }[]
}

export type CopyOutcome = 'copied' | 'exists' | 'failed'

export interface CopyEntryResult {
  readonly rel_path: string
  readonly outcome: CopyOutcome
  readonly files_copied: number
  // Files that were there already and stayed, overwrite not given.
  readonly existing: readonly string[]
  readonly error: EntryFailure | null
}

export interface CopyEntriesReply {
  readonly results: readonly CopyEntryResult[]
  readonly cancelled: boolean
}

// Moving a folder comparison's entries (paths relative to root, as a row
// side's rel_path) into the desktop's trash.
export interface TrashEntriesArgs {
  root: string
  entries: string[]
}

// Why one entry stayed where it was.
export interface EntryFailure {
  readonly kind: string
  readonly message: string
  readonly params: Readonly<Record<string, string>>
}

export interface TrashEntryResult {
  readonly rel_path: string
  readonly ok: boolean
  // The item's name in the trash's files folder.
  readonly trashed_as: string | null
  readonly error: EntryFailure | null
}

// One result per entry tried, in order; a cancelled run stops between entries.
export interface TrashEntriesReply {
  readonly results: readonly TrashEntryResult[]
  readonly cancelled: boolean
}

// The browser host's folder listing, used by its in-page picker.
export interface FolderEntry {
  readonly name: string
  readonly path: string
  readonly is_dir: boolean
  // false: the real name is not valid UTF-8; name and path only show it
  // (U+FFFD for the bad bytes) and name no file the commands could open.
  readonly openable: boolean
}

export interface FolderListing {
  readonly path: string
  readonly parent: string | null
  readonly entries: readonly FolderEntry[]
}

// What a typed path names, its path made absolute.
export interface PathCheck {
  readonly path: string
  readonly kind: 'folder' | 'file' | 'missing'
}

// A named long run's figures: phase a short key ("walk", "content", "chunks",
// "blocks", "diff", "write", ...), done and total in items or bytes (total
// 0 when not known).
export interface TaskProgress {
  readonly phase: string
  readonly done: number
  readonly total: number
}

// What a failed command answers instead of a reply: a plain message (its
// arguments were refused, or no such command) or an error record. kind names
// the failure and params hold the values its message was made from, so the
// interface can word it itself; records from before kinds carry neither.
export type CommandFailure =
  | string
  | {
      readonly code: string
      readonly message: string
      readonly feature: string
      readonly kind?: string
      readonly params?: Readonly<Record<string, string>>
    }
