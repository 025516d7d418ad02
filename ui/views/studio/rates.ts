// Token rates from token times and step durations (all in ms).

export function recentTokenRate(times: readonly number[], window = 16): number {
  const n = Math.min(times.length, Math.max(2, window))
  if (n < 2) return 0
  const span = times[times.length - 1] - times[times.length - n]
  return span > 0 ? ((n - 1) * 1000) / span : 0
}

export function overallTokenRate(times: readonly number[]): number {
  if (times.length < 2) return 0
  const span = times[times.length - 1] - times[0]
  return span > 0 ? ((times.length - 1) * 1000) / span : 0
}

export function rateSeriesFromTimes(times: readonly number[], k = 8): number[] {
  const series: number[] = []
  for (let i = k; i < times.length; i++) {
    const span = times[i] - times[i - k]
    if (span > 0) series.push((k * 1000) / span)
  }
  if (series.length === 0 && times.length >= 2) {
    const span = times[times.length - 1] - times[0]
    if (span > 0) series.push(overallTokenRate(times))
  }
  return series
}

export function rateSeriesFromDurations(durations: readonly number[], k = 8): number[] {
  const clean = durations.map((d) => (Number.isFinite(d) && d > 0 ? d : 0))
  const series: number[] = []
  let sum = 0
  const first = Math.min(k, clean.length)
  for (let i = 0; i < clean.length; i++) {
    sum += clean[i]
    if (i >= k) sum -= clean[i - k]
    if (i + 1 >= first && sum > 0) series.push((Math.min(i + 1, k) * 1000) / sum)
  }
  return series
}
