// Performance marks for the browser benchmarks: `endMark` is set once the
// screen after the current change has been painted, and `measure` spans from
// `startMark` to it.
import { nextTick } from 'vue'

export function measureToPaint(startMark: string, endMark: string, measure: string): void {
  void nextTick(() =>
    requestAnimationFrame(() =>
      setTimeout(() => {
        performance.mark(endMark)
        performance.measure(measure, startMark, endMark)
      }),
    ),
  )
}
