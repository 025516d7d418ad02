// What the benches read about the program's processes from /proc.
import fs from 'node:fs'

/** Resident memory of a process in MiB; 0 once it is gone. */
export function rssOf(pid) {
  try {
    const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'))
    return line ? Number(line.split(/\s+/)[1]) / 1024 : 0
  } catch {
    return 0
  }
}

/** CPU time a process has used so far (user and system), in seconds; 0 once it is gone. */
export function cpuSecondsOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    // utime and stime, in clock ticks of 1/100 s.
    return (Number(fields[11]) + Number(fields[12])) / 100
  } catch {
    return 0
  }
}

/** Every process's children, by parent id, as /proc shows them now. */
export function childrenByParent() {
  const children = new Map()
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!children.has(ppid)) children.set(ppid, [])
      children.get(ppid).push(Number(entry))
    } catch {
      // Gone meanwhile.
    }
  }
  return children
}

// The kinds of anonymous memory bench/web-memory tells apart, by mapping.
const KINDS = {
  engine: 'engine allocator',
  cHeap: 'C heap',
  jit: 'JIT code',
  other: 'other anonymous',
  relocations: 'library relocations',
}

function kindOf(name, perms, flags) {
  if (name === '[heap]') return KINDS.cHeap
  if (name.startsWith('/') && !name.startsWith('/memfd:')) return KINDS.relocations
  if (name) return KINDS.other
  if (perms.includes('x')) return KINDS.jit
  // libpas reserves its regions without swap reservation (MAP_NORESERVE).
  return flags.split(/\s+/).includes('nr') ? KINDS.engine : KINDS.other
}

/** A process's anonymous memory in MiB by kind of mapping (see bench/web-memory); empty once it is gone. */
export function anonymousByKind(pid) {
  const totals = {}
  let text
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8')
  } catch {
    return totals
  }
  let name = ''
  let perms = ''
  let anonymous = 0
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \d+\s*(.*)$/.exec(line)
    if (head) {
      ;[, perms, name] = head
      name = name.trim()
      anonymous = 0
    } else if (line.startsWith('Anonymous:')) {
      anonymous = Number(line.split(/\s+/)[1]) / 1024
    } else if (line.startsWith('VmFlags:')) {
      const kind = kindOf(name, perms, line.slice('VmFlags:'.length))
      totals[kind] = (totals[kind] ?? 0) + anonymous
    }
  }
  return totals
}
