import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { UpdateProgress } from '@/ipc'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useUpdaterStore } from './updater'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(removeFakeShell)

describe('checkForUpdate', () => {
  it('keeps an offered update with its notes, and reports none as up to date', async () => {
    fake.updater.check = async () => ({ version: '0.6.0', body: 'Faster.\nFixes.' })
    const updater = useUpdaterStore()
    const checking = updater.checkForUpdate()
    expect(updater.state).toBe('checking')
    await checking
    expect([updater.state, updater.version, updater.notes]).toEqual(['available', '0.6.0', 'Faster.\nFixes.'])

    fake.updater.check = async () => null
    await updater.checkForUpdate()
    expect(updater.state).toBe('up-to-date')
  })

  it.each([
    ['the updater is not configured: no endpoint is set', 'unconfigured', null],
    ['the updater is not configured: the public key is missing', 'unconfigured', null],
    // Only the shell's own not-configured failure is one; these words elsewhere are failures.
    ['the update signature does not match the public key', 'error', 'the update signature does not match the public key'],
    ['could not reach the update feed: host missing', 'error', 'could not reach the update feed: host missing'],
    ['the manifest has no endpoint for linux', 'error', 'the manifest has no endpoint for linux'],
    ['could not reach the update feed: Could not resolve host', 'error', 'could not reach the update feed: Could not resolve host'],
  ])('a failure %j reads as %s', async (text, state, error) => {
    fake.updater.check = () => Promise.reject(text)
    const updater = useUpdaterStore()
    await updater.checkForUpdate()
    expect([updater.state, updater.error]).toEqual([state, error])
  })
})

describe('installUpdate', () => {
  function offering(download: (onProgress: (p: UpdateProgress) => void) => Promise<void>) {
    fake.updater.check = async () => ({ version: '0.6.0' })
    fake.updater.download = download
    const installed = vi.fn(async () => {})
    const restarted = vi.fn(async () => {})
    fake.updater.install = installed
    fake.restart = restarted
    return { installed, restarted }
  }

  it('follows the download, installs and restarts', async () => {
    const finish = deferred<void>()
    let report!: (p: UpdateProgress) => void
    const { installed, restarted } = offering((onProgress) => {
      report = onProgress
      return finish.promise
    })
    const updater = useUpdaterStore()
    await updater.checkForUpdate()
    const install = updater.installUpdate()
    expect([updater.state, updater.progress]).toEqual(['downloading', 0])

    report({ event: 'Started', contentLength: 1000 })
    report({ event: 'Progress', chunkLength: 250 })
    expect(updater.progress).toBe(0.25)
    report({ event: 'Progress', chunkLength: 900 })
    expect(updater.progress).toBe(1)
    finish.resolve()
    await install
    expect(updater.state).toBe('ready')
    expect(installed).toHaveBeenCalledOnce()
    expect(restarted).toHaveBeenCalledOnce()
  })

  it('stays at 0 without a content length until the download finishes', async () => {
    const finish = deferred<void>()
    let report!: (p: UpdateProgress) => void
    offering((onProgress) => {
      report = onProgress
      return finish.promise
    })
    const updater = useUpdaterStore()
    await updater.checkForUpdate()
    const install = updater.installUpdate()
    report({ event: 'Started' })
    report({ event: 'Progress', chunkLength: 4096 })
    report({ event: 'Progress', chunkLength: 4096 })
    expect(updater.progress).toBe(0)
    report({ event: 'Finished' })
    expect(updater.progress).toBe(1)
    finish.resolve()
    await install
  })

  it('reports a failed download and restarts nothing; without an offer it does nothing', async () => {
    const { restarted } = offering(() => Promise.reject('the update package failed its signature check'))
    const updater = useUpdaterStore()
    await updater.installUpdate()
    expect(updater.state).toBe('idle')

    await updater.checkForUpdate()
    await updater.installUpdate()
    await flushPromises()
    expect([updater.state, updater.error]).toEqual(['error', 'the update package failed its signature check'])
    expect(restarted).not.toHaveBeenCalled()
  })
})
