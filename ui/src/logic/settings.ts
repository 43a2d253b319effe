// Storing one general preference: the other two keep their stored values.
import type { AppConfig } from '../api/types'

export interface GeneralChange {
  theme?: string
  locale?: string
  autoStart?: boolean
}

export interface GeneralValues {
  theme: string
  locale: string
  autoStart: boolean
}

export function generalToStore(config: AppConfig | null, change: GeneralChange): GeneralValues {
  const g = config?.general
  return {
    theme: change.theme ?? (g?.theme || 'dark'),
    locale: change.locale ?? (g?.locale || 'zh-CN'),
    autoStart: change.autoStart ?? g?.autoStart ?? false,
  }
}
