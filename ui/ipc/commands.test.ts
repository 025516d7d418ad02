import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import * as ipc from './index'
import { installFakeShell, removeFakeShell, type FakeShell } from './testing'

let fake: FakeShell
beforeEach(() => {
  fake = installFakeShell()
})
afterEach(removeFakeShell)

async function sent(run: () => Promise<unknown>) {
  fake.calls.length = 0
  await run().catch(() => {})
  expect(fake.calls).toHaveLength(1)
  return fake.calls[0]
}

describe('command wrappers', () => {
  it('invoke a command without arguments with no argument object', async () => {
    fake.reply('get_bridge_state', { state: 'connected' })
    await expect(ipc.getBridgeState()).resolves.toEqual({ state: 'connected' })
    expect(fake.calls).toEqual([{ cmd: 'get_bridge_state', args: undefined }])
  })

  it.each([
    ['set_grant without paths', () => ipc.setGrant('fs.read', 'allow'), { capability: 'fs.read', mode: 'allow', paths: null }],
    ['pool_plan without headroom', () => ipc.poolPlan({ digest: 'd' }, ['a']), { model: { digest: 'd' }, devices: ['a'], kvHeadroomBytes: null }],
    ['vault_runs without a limit', () => ipc.vaultRuns(), { limit: null }],
    ['machine_console_input without a size', () => ipc.machineConsoleInput('c1', 'YQ=='), { console: 'c1', b64: 'YQ==', cols: null, rows: null }],
    ['respond_host_action without a note', () => ipc.respondHostAction('r1', 'accept', 'update_agent'), { requestId: 'r1', response: 'accept', action: 'update_agent', note: null }],
    ['respond_sign_in without a number', () => ipc.respondSignIn('s1', false), { signInId: 's1', approve: false, chosenNumber: null }],
    ['secrets_put for a secret of no machine', () => ipc.secretsPut({ target: 'oxq', program: 'p', name: 'n' }, 'dg=='), { target: 'oxq', serviceId: null, program: 'p', name: 'n', valueB64: 'dg==' }],
  ])('send an absent optional argument as null: %s', async (_, run, args) => {
    expect((await sent(run)).args).toEqual(args)
  })

  it('send a settings patch as every settable key, null where the patch lacks it', async () => {
    const call = await sent(() => ipc.meshSet({ enabled: false, use_exit: '', mesh_dns: 0 as unknown as boolean, stray: 1 } as ipc.MeshSettingsPatch))
    expect(call.args).toEqual({ enabled: false, exitNode: null, useExit: '', clearExit: null, meshDns: 0 })
  })

  it('send every hosting setting in camelCase', async () => {
    const call = await sent(() => ipc.serveSet({ machine_bandwidth_bytes_per_second: 5, disabled_services: [] }))
    expect(Object.keys(call.args!)).toHaveLength(18)
    expect(call.args).toMatchObject({ machineBandwidthBytesPerSecond: 5, disabledServices: [], enabled: null })
  })

  it.each([
    ['auto', { path: '/d.jsonl' }],
    [undefined, { path: '/d.jsonl' }],
    ['chatml', { path: '/d.jsonl', format: 'chatml' }],
  ])('send the inspection format only when it is not automatic (%s)', async (format, params) => {
    expect((await sent(() => ipc.trainInspect('/d.jsonl', format))).args).toEqual({ params })
  })

  it.each([
    ['models_available', () => ipc.modelsAvailable('llama'), { filter: 'llama', pageToken: '', pageSize: 0 }],
    ['models_prune', () => ipc.modelsPrune(true), { olderThanSecs: 0, dryRun: true }],
  ])('fill their own defaults: %s', async (_, run, args) => {
    expect((await sent(run)).args).toEqual(args)
  })

  it('send an empty vision digest for a model without one', async () => {
    const entry = {
      digest: 'sha', signature: 'sig', signing_kid: 'k', name: 'm', size_bytes: 10, format: 'gguf',
      family: 'f', quantization: 'q4', context_len: 4096, license: 'mit',
    }
    expect((await sent(() => ipc.modelsPull(entry))).args).toEqual({
      digest: 'sha', signature: 'sig', signingKid: 'k', name: 'm', sizeBytes: 10, format: 'gguf',
      family: 'f', quantization: 'q4', contextLen: 4096, license: 'mit', mmprojDigest: '',
    })
  })

  it('resolve to nothing where callers need no result', async () => {
    fake.reply('revoke_grant', { ignored: true })
    await expect(ipc.revokeGrant('fs.read')).resolves.toBeUndefined()
  })

  it('reject with the failure unchanged', async () => {
    fake.fail('list_grants', { code: 'bridge_timeout', message: 'late' })
    await expect(ipc.listGrants()).rejects.toEqual({ code: 'bridge_timeout', message: 'late' })
  })
})

describe('event subscriptions', () => {
  it('hand the session-state handler the state text alone', async () => {
    const states: string[] = []
    await ipc.onSessionState((s) => states.push(s))
    fake.emit('kestrune://session-state', { state: 'revoked' })
    fake.emit('kestrune://session-state', null)
    expect(states).toEqual(['revoked'])
  })

  it('stopping one subscriber leaves the others of that event', async () => {
    const a: unknown[] = []
    const b: unknown[] = []
    const stopA = await ipc.onApprovalResolved((p) => a.push(p.invocation_id))
    await ipc.onApprovalResolved((p) => b.push(p.invocation_id))
    fake.emit('kestrune://approval-resolved', { invocation_id: 'i1' })
    stopA()
    stopA() // a second call must not remove another listener
    fake.emit('kestrune://approval-resolved', { invocation_id: 'i2' })
    expect(a).toEqual(['i1'])
    expect(b).toEqual(['i1', 'i2'])
    expect(fake.listenerCount('kestrune://approval-resolved')).toBe(1)
  })
})

describe('getVersion', () => {
  it('answers the shell version and rejects when it cannot', async () => {
    fake.setVersion('0.5.15')
    await expect(ipc.getVersion()).resolves.toBe('0.5.15')
    fake.setVersion(new Error('no app'))
    await expect(ipc.getVersion()).rejects.toThrow('no app')
  })
})
