import { describe, expect, it } from 'vitest'
import {
  formatCardMemoryBinary,
  formatDecimalBytes,
  formatGiB,
  formatIdleMinutes,
  formatLastUsedSeconds,
  formatMiBAsMB,
  formatResetInSeconds,
  formatScreenSpeedKiB,
  formatServiceStorageBinary,
  GIB,
  MIB,
} from './format'
import { pullFailureWord, workFailureWord } from './words'

describe('lending words', () => {
  it.each([
    [formatGiB, 7.96 * GIB, '8.0 GiB'],
    [formatGiB, 0, '0.0 GiB'],
    [formatMiBAsMB, 256 * MIB, '256 MB'],
    [formatDecimalBytes, 5_000_000_000, '5 GB'],
    [formatDecimalBytes, 1_500_000, '1.5 MB'],
    [formatDecimalBytes, 100_000_000, '100 MB'],
    [formatDecimalBytes, 999, '999 bytes'],
    [formatScreenSpeedKiB, 1536, '1.5 MB/s'],
    [formatScreenSpeedKiB, 1024, '1 MB/s'],
    [formatScreenSpeedKiB, 896, '896 KB/s'],
    [formatCardMemoryBinary, 1.5 * GIB, '1.5 GB'],
    [formatCardMemoryBinary, 2 * GIB, '2 GB'],
    [formatCardMemoryBinary, 512 * MIB, '512 MB'],
    [formatCardMemoryBinary, 0, 'None'],
    [formatCardMemoryBinary, 1000, 'Less than 1 MB'],
    [formatServiceStorageBinary, 2048, '2.0 KB'],
    [formatServiceStorageBinary, 100, '100 B'],
    [formatServiceStorageBinary, 3 * MIB, '3.0 MB'],
    [formatResetInSeconds, 3660, '1 h 1 min'],
    [formatResetInSeconds, 7200, '2 h'],
    [formatResetInSeconds, 30, '1 min'],
    [formatResetInSeconds, 61, '2 min'],
    [formatIdleMinutes, 1, '1 minute'],
    [formatIdleMinutes, 240, '4 hours'],
    [formatIdleMinutes, 60, '1 hour'],
    [formatIdleMinutes, 2880, '2 days'],
  ] as [(n: number) => string, number, string][])('%o(%d) reads %s', (format, value, words) => {
    expect(format(value)).toBe(words)
  })

  it.each([
    [0, 'never used'],
    [1_000_000 - 600, 'used just now'],
    [1_000_000 - 90 * 60, 'used 1h ago'],
    [1_000_000 - 3 * 86_400, 'used 3d ago'],
  ])('last use at %d reads %s', (at, words) => {
    expect(formatLastUsedSeconds(at, 1_000_000_000)).toBe(words)
  })

  it.each([
    ['model_not_cached', 'the model it needs isn’t on this machine'],
    ['some_new_code', 'some new code'],
    ['', ''],
    ['constructor', 'constructor'],
  ])('work failure %j reads %j', (code, words) => {
    expect(workFailureWord(code)).toBe(words)
  })

  it.each([
    ['digest_mismatch', 'x', "Checksum didn't match the published file. Discarded."],
    ['mystery', 'disk on fire', 'disk on fire'],
    ['mystery', '', 'Download failed.'],
    ['toString', '', 'Download failed.'],
  ])('pull failure %j with %j reads %j', (code, message, words) => {
    expect(pullFailureWord(code, message)).toBe(words)
  })
})
