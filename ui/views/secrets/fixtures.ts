// Replies of the fake service that the secrets tests share.

export const OVERVIEW = {
  store: { sentence: 'Kept in the login keyring.', security_code: '4F2A-19C0', state: 'ok', problem: '', can_start_over: false },
  machines: [
    {
      service_id: 'svc-aaaa1111-2222',
      label: 'Build box',
      programs: [
        { program: 'cat-signer', name: 'Signer', local: false, kept: [{ name: 'api-token', set_unix_ms: 1, set_from: 'app' }], asked: ['deploy-key'] },
        { program: 'local brackwel', name: 'brackwel', local: true, kept: [] },
      ],
    },
  ],
  gone: [
    { service_id: 'b7c8d9e0f1a2b3c4', programs: [{ program: 'p', name: 'Old tool', kept: [{ name: 'token', set_unix_ms: 1 }] }] },
  ],
  oxq: { programs: [{ program: 'local mytool', name: 'mytool', kept: [{ name: 'key', set_unix_ms: 1, set_from: 'cli' }] }] },
}

export const NOW = Date.UTC(2026, 0, 10, 12)

export const KEEPER_STATE = {
  enabled: true,
  keys: [{ name: 'release-signing', kind: 'ed25519', created_unix_ms: NOW - 30_000 }],
  grants: [
    { id: 'g-1', program: 'local brackwel', machine_label: 'Laptop', op: 'sign', key: 'release-signing', once: true, until_unix_ms: 0 },
    { id: 'g-2', program: 'cat signer', machine_label: 'Studio', op: 'mac', key: 'hmac-1', once: false, until_unix_ms: NOW + 90_000 },
  ],
  stopped: [{ program: 'local noisy', machine: 'm-9', machine_label: 'Old box' }],
}

export const KEEPER_AUDIT = {
  lines: [
    {
      handle: 'h-1', verdict: 'keeper_denied', program_name: 'brackwel', machine_label: 'Laptop', machine_persona: 'you',
      machine: 'm-1', op: 'sign', key: 'release-signing', at_unix_ms: NOW - 120_000, can_allow: true,
      allow: { title: 'Let <b>brackwel</b> sign?', body: 'It asked at 10:02.', reassurance: 'You can take it back.', unstops: ['It will be asked about again.'] },
    },
    { handle: '', reason: 'many', said: 'Refused 40 times.', verdict: 'keeper_denied', can_allow: true, allow: { title: 't' }, at_unix_ms: NOW },
  ],
}

export const VAULT_KEPT = {
  kept: [
    { program: 'cat signer', name: 'signing-key', requesters: ['this computer', 'Build box', 'studio-mac'] },
    { program: 'cat other', name: 'gone-key', requesters: [], reported_deleted_unix_ms: NOW - 86_400_000 },
  ],
}

export const VAULT_RUNS = {
  runs: [
    { at_unix_ms: NOW, verdict: 'ok', program: 'signer', machine: 'Build box', used: ['signing-key'] },
    { at_unix_ms: NOW, verdict: 'denied', program: 'signer', machine: '', used: [] },
  ],
}

export const HEX64 = 'ab'.repeat(32)
