import { readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import ts from 'typescript'
import { describe, expect, it } from 'vitest'
import contract from './contract.json'
import { EVENTS } from './events'

describe('the contract with the native side', () => {
  it('gives the pages a subscription for every event the native side sends', () => {
    const sent = [...Object.values(contract.serviceEvents), ...Object.values(contract.appEvents)]
    expect(new Set(Object.values(EVENTS))).toEqual(new Set(sent))
  })
})

const here = dirname(fileURLToPath(import.meta.url))

// Calls as a page could write them, and whether they type-check.
const calls: [string, string, boolean][] = [
  ['the listed keys', `call('train_rm', { jobId: 'j', deleteFiles: true })`, true],
  ['an optional key as null', `call('vault_runs', { limit: null })`, true],
  ['no object for a command without arguments', `call('get_status')`, true],
  [
    'a settings list that names every setting',
    `call('mesh_set', patchArgs({}, ['enabled', 'exit_node', 'use_exit', 'clear_exit', 'mesh_dns']))`,
    true,
  ],
  ['a misspelt key', `call('train_rm', { jobId: 'j', deletefiles: true })`, false],
  ['a missing key', `call('respond_host_action', { requestId: 'r', response: 'accept', action: 'a' })`, false],
  ['a key the command does not read', `call('keeper_set', { enabled: true, once: true })`, false],
  ['an object for a command without arguments', `call('get_status', {})`, false],
  ['no object for a command with arguments', `call('train_rm')`, false],
  [
    'a misspelt setting',
    `call('mesh_set', patchArgs({}, ['enabled', 'exit_node', 'use_exit', 'clear_exit', 'mesh_dnss']))`,
    false,
  ],
  [
    'a misspelt key through invoke',
    `invoke('enroll_device', { hubRootDomain: 'h', pairingCode: 'c', displayname: 'd' })`,
    false,
  ],
  ['an unknown command', `invoke('train_remove', { jobId: 'j' })`, false],
]

const probePath = join(here, 'contract-probe.ts')
const probeHead = [`import { call, patchArgs } from './commands/call'`, `import { invoke } from './shell'`]
const probe = [...probeHead, ...calls.map(([, code], i) => `export const call${i} = () => ${code}`)].join('\n')

// The command layer's own files, with the probe beside them, under the pages'
// compiler options: the texts of the errors in the layer, and the probe lines
// that have one.
function typeCheck() {
  const config = ts.readConfigFile(join(here, '..', 'tsconfig.json'), ts.sys.readFile)
  const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, join(here, '..'))
  const layer = readdirSync(here, { recursive: true, encoding: 'utf8' })
    .filter((name) => name.endsWith('.ts') && !name.endsWith('.test.ts'))
    .map((name) => join(here, name))
  const host = ts.createCompilerHost(options)
  const getSourceFile = host.getSourceFile
  host.getSourceFile = (name, language, ...rest) =>
    name === probePath ? ts.createSourceFile(name, probe, language) : getSourceFile(name, language, ...rest)
  const fileExists = host.fileExists
  host.fileExists = (name) => name === probePath || fileExists(name)
  const program = ts.createProgram([...layer, probePath], options, host)

  const layerErrors: string[] = []
  const probeLines = new Set<number>()
  for (const diagnostic of ts.getPreEmitDiagnostics(program)) {
    if (diagnostic.file?.fileName === probePath && diagnostic.start !== undefined) {
      probeLines.add(diagnostic.file.getLineAndCharacterOfPosition(diagnostic.start).line)
    } else {
      layerErrors.push(ts.flattenDiagnosticMessageText(diagnostic.messageText, '\n'))
    }
  }
  return { layerErrors, probeLines }
}

let checked: ReturnType<typeof typeCheck> | undefined
const result = () => (checked ??= typeCheck())

describe('command argument types', () => {
  it('hold every wrapper of the layer to the keys the contract lists', () => {
    expect(result().layerErrors).toEqual([])
  })

  it.each(calls.map(([what, , fine], i) => [what, fine, i] as const))('%s type-checks: %s', (_, fine, i) => {
    expect(result().probeLines.has(probeHead.length + i)).toBe(!fine)
  })
})
