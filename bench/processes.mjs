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
