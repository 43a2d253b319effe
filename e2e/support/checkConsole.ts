// Set up for every browser test file: after all of its tests and hooks, no
// page may have logged an error (hooks run in reverse order, so this one runs
// after the file's own clean-up).
import { afterAll, expect } from 'vitest'
import { allConsoleErrors } from './consoleErrors'

afterAll(() => {
  expect(allConsoleErrors(), 'errors in the page console').toEqual([])
})
