const SHARES = /^\s*(\d*\.?\d+)\s*fr\s*$/

/** The flex rule of a rail segment's width: none is an equal share, "<n>fr" n shares, anything else a fixed size. */
export function segmentFlex(width: string | undefined): string {
  if (width === undefined || width.trim() === '') return '1 1 0%'
  const shares = SHARES.exec(width)
  if (shares) return `${Number(shares[1])} 1 0%`
  return `0 0 ${width}`
}
