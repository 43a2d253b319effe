import { afterEach, describe, expect, it } from 'vitest'
import { AppError } from '../api/errors'
import { errorText } from './errorText'
import { setLocale } from './index'

// An error record as the back end sends it.
function record(kind: string, message: string, params: Record<string, string> = {}) {
  return { code: 'INTERNAL', message, feature: '', kind, params }
}

const CJK = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/

describe('errorText', () => {
  afterEach(() => setLocale('zh-CN'))

  // The Chinese wording is the back end's own message, so that nothing a
  // Chinese user reads changes; the English one is worded from the parameters.
  it.each<[string, ReturnType<typeof record>, string]>([
    ['binary file', record('binary_file', '/d/a.bin 是二进制文件，请使用文件夹对比或大文件字节对比', { path: '/d/a.bin' }),
      '/d/a.bin is a binary file: compare it in a folder comparison or byte by byte as a large file'],
    ['missing left file', record('not_found', '无法访问左侧文件 /d/x: No such file or directory',
      { path: '/d/x', side: 'left', cause: 'No such file or directory' }), 'The left file /d/x does not exist'],
    ['missing right file', record('not_found', '无法访问右侧文件 /d/x: No such file or directory',
      { path: '/d/x', side: 'right', cause: 'No such file or directory' }), 'The right file /d/x does not exist'],
    ['unreadable left file', record('cannot_read', '无法访问左侧文件 /d/x: Permission denied',
      { path: '/d/x', side: 'left', cause: 'Permission denied' }), 'Cannot access the left file /d/x: Permission denied'],
    ['unreadable file', record('cannot_read', '无法读取 /d/x：Is a directory', { path: '/d/x', cause: 'Is a directory' }),
      'Cannot read /d/x: Is a directory'],
    ['right side a folder', record('not_a_file', '右侧不是文件：/d', { path: '/d', side: 'right' }),
      'The right side is not a file: /d'],
    ['not a file', record('not_a_file', '不是文件：/dev/null', { path: '/dev/null' }), 'Not a file: /dev/null'],
    ['left side not a folder', record('not_a_folder', '左侧不是目录：/d/a.txt', { path: '/d/a.txt', side: 'left' }),
      'The left side is not a folder: /d/a.txt'],
    ['ignore-line pattern', record('bad_pattern', '忽略规则正则无效 `(`: missing ): (',
      { rule: 'ignore_line', pattern: '(', cause: 'missing ): (' }), 'Invalid ignore-line pattern `(`: missing ): ('],
    ['tolerance pattern', record('bad_pattern', '容差规则正则无效 `[`: missing ]: [',
      { rule: 'normalize', pattern: '[', cause: 'missing ]: [' }), 'Invalid tolerance pattern `[`: missing ]: ['],
    ['ignore glob', record('bad_pattern', "忽略模式无效 `[x`: error parsing glob '[x': unclosed",
      { rule: 'ignore_glob', pattern: '[x', cause: "error parsing glob '[x': unclosed" }),
      "Invalid ignore pattern `[x`: error parsing glob '[x': unclosed"],
    ['missing folder in the picker', record('not_found', '找不到文件夹：/d/x', { path: '/d/x', target: 'folder' }),
      'Folder not found: /d/x'],
    ['unlistable folder', record('cannot_read', '无法打开文件夹 /d/x: Permission denied',
      { path: '/d/x', target: 'folder', cause: 'Permission denied' }), 'Cannot open the folder /d/x: Permission denied'],
    ['a file to list', record('not_a_folder', '不是文件夹：/d/a.txt', { path: '/d/a.txt' }), 'Not a folder: /d/a.txt'],
    ['cancelled', record('cancelled', '已取消'), 'Cancelled'],
    ['task running', record('task_running', '任务 dirs-1 正在运行', { task_id: 'dirs-1' }), 'Task dirs-1 is already running'],
    ['save failed', record('cannot_write', '保存失败 /d/m.txt: Permission denied',
      { path: '/d/m.txt', cause: 'Permission denied' }), 'Could not save /d/m.txt: Permission denied'],
    ['file changed', record('file_changed', '内存映射失败 /d/big.log: 文件在对比过程中被修改', { path: '/d/big.log' }),
      '/d/big.log changed while it was being compared'],
    ['store unavailable', record('store_unavailable', '规则/历史不可用（数据库打开失败: disk I/O error）',
      { cause: 'disk I/O error' }), 'Rule sets and history are unavailable (the database did not open: disk I/O error)'],
    ['opener', record('open_failed', '打开失败: No such file or directory', { cause: 'No such file or directory' }),
      'Could not open: No such file or directory'],
    ['dialog', record('dialog_closed', '对话框通道关闭'), 'The dialog closed without an answer'],
    ['task failed', record('task_failed', 'diff 任务失败: boom', { command: 'diff_text', cause: 'boom' }),
      'The comparison failed: boom'],
  ])('%s', (_name, failure, english) => {
    expect(errorText(failure)).toBe(failure.message)
    setLocale('en')
    expect(errorText(failure)).toBe(english)
    expect(english).not.toMatch(CJK)
  })

  it.each<[string, unknown, string]>([
    ['a kind the interface does not know', record('new_kind', '新的失败'), '新的失败'],
    ['an internal failure', record('internal', 'thread start failed', { cause: 'x' }), 'thread start failed'],
    ['a record without its parameters', record('binary_file', '/d/a.bin 是二进制文件'), '/d/a.bin 是二进制文件'],
    ['a task failure of an unknown command', record('task_failed', 'x 失败: boom', { command: 'x', cause: 'boom' }),
      'x 失败: boom'],
    ['a shell failure (a plain string)', 'Command nope not found', 'Command nope not found'],
    ['an AppError made in the page', new AppError('INTERNAL', 'fetch failed'), 'fetch failed'],
    ['an Error', new TypeError('Failed to fetch'), 'Failed to fetch'],
  ])('%s keeps the message it came with, in every language', (_name, failure, shown) => {
    expect(errorText(failure)).toBe(shown)
    setLocale('en')
    expect(errorText(failure)).toBe(shown)
  })
})
