import { describe, expect, it } from 'vitest'
import type { Capability, Grant } from './grantsStore'
import { countModes, displayRoot, groupByTier, searchCapabilities, stripLine } from './permissions'
import { defaultGrant } from './grantsStore'

const cap = (name: string, risk: string, description = ''): Capability => ({
  name, description, risk, enabled: true, disabled_reason: '', safe_retry: true,
})

describe('folders under a home folder', () => {
  it.each([
    ['/Users/ana/Documents', '~/Documents'],
    ['/home/ana', '~'],
    ['/home/ana/', '~/'],
    ['/Users/ana/a/b', '~/a/b'],
    ['/Volumes/Backup/ana', '/Volumes/Backup/ana'],
    ['/Users/', '/Users/'],
    ['/usr/home/ana', '/usr/home/ana'],
  ])('%s reads as %s', (root, shown) => {
    expect(displayRoot(root)).toBe(shown)
  })
})

describe('search', () => {
  const capabilities = [
    cap('fs.read', 'read_sensitive', 'Read files in folders you choose'),
    cap('fs.write', 'mutate', 'Write files'),
    cap('net.fetch', 'read_benign', 'Read a web page'),
    cap('plugin.quillmar.notes', 'mutate', 'Take notes'),
  ]
  const names = (query: string) => searchCapabilities(capabilities, query).map((c) => c.name)

  it.each([
    ['', ['fs.read', 'fs.write', 'net.fetch', 'plugin.quillmar.notes']],
    ['   ', ['fs.read', 'fs.write', 'net.fetch', 'plugin.quillmar.notes']],
    ['read fs', ['fs.read']],
    ['  READ\tFS ', ['fs.read']],
    ['read', ['fs.read', 'net.fetch']],
    ['quillmar', ['plugin.quillmar.notes']],
    ['mutate files', ['fs.write']],
    ['read missing', []],
  ])('%j finds %j', (query, found) => {
    expect(names(query)).toEqual(found)
  })
})

describe('counts and groups', () => {
  const capabilities = [
    cap('a', 'read_benign'), cap('b', 'mutate'), cap('c', 'execute'), cap('d', 'mutate'), cap('e', 'irreversible'),
  ]
  const grants: Record<string, Grant> = {
    a: { capability: 'a', mode: 'allow', paths: null, updated_at_unix: 1 },
    b: { capability: 'b', mode: 'allow-session', paths: null, updated_at_unix: 1 },
    c: { capability: 'c', mode: 'ask', paths: null, updated_at_unix: 1 },
  }
  const grantFor = (name: string) => grants[name] ?? defaultGrant(name)

  it('counts a session grant as allowed and a capability without a grant as denied', () => {
    const counts = countModes(capabilities, grantFor)
    expect(counts).toEqual({ allowed: 2, ask: 1, denied: 2 })
    expect(stripLine(capabilities.length, counts)).toBe('2 allowed · 1 ask · 2 denied')
    expect(stripLine(0, { allowed: 0, ask: 0, denied: 0 })).toBe('')
  })

  it('groups the most dangerous tier first and leaves empty tiers out', () => {
    expect(groupByTier(capabilities).map((g) => [g.risk, g.capabilities.map((c) => c.name)])).toEqual([
      ['execute', ['c']],
      ['irreversible', ['e']],
      ['mutate', ['b', 'd']],
      ['read_benign', ['a']],
    ])
  })
})
