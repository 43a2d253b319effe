// Storing one general preference: the other two keep their stored values.
import type { AppConfig } from '../../api/types'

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

// save_general answers with what config.json holds after the save: a save
// that could not be written answers the older values (or the defaults).
export function storedAsSent(sent: GeneralValues, reply: AppConfig): boolean {
  const g = reply.general
  return g.theme === sent.theme && (g.locale ?? '') === sent.locale && g.autoStart === sent.autoStart
}
