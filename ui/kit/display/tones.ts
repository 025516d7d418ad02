/** Status tones shared by the display components. "neutral" reads as "off". */
export type YStatusTone = 'ok' | 'active' | 'warn' | 'alert' | 'off'
export type YBadgeTone = 'neutral' | 'accent' | 'ok' | 'active' | 'warn' | 'alert'
export type YFillTone = 'accent' | 'ok' | 'warn' | 'alert'
