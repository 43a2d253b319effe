// The one way a view runs long commands: a TaskTracker whose state drives
// the view's TaskProgressBar, cancelled when the view goes away.
import { onBeforeUnmount, shallowRef } from 'vue'
import { cancelTask, taskProgress } from '../api/commands'
import { TaskTracker, idleTask, type RunOptions, type TaskState } from '../logic/taskRun'

export function useTask() {
  const state = shallowRef<TaskState>(idleTask())
  const tracker = new TaskTracker({ taskProgress, cancelTask: async (id) => void (await cancelTask(id)) }, (next) => {
    state.value = next
  })
  onBeforeUnmount(() => tracker.dispose())
  return {
    state,
    run: <T>(prefix: string, work: (taskId: string) => Promise<T>, options?: RunOptions) =>
      tracker.run(prefix, work, options),
    cancel: () => tracker.cancel(),
  }
}
