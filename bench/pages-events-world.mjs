// A busy service, simulated: what `dazaduroz` streams and answers while an
// agent works this computer hard, for the page-events bench. The world is
// deterministic for a seed: every figure comes from its own small generator
// and from the time it has been stepped through, never from the wall clock's
// jitter, so two runs send the same events in the same order.
//
//   const world = new ServiceWorld(1, { scale: 1 })
//   world.step(100)   // the event lines of the next 100 ms, in order
//   world.replies()   // { op: result } as the service would answer now
//   world.waiting()   // the requests still open, as the approval window lists them
//
// Everything the events announce is in the replies: an added audit record,
// a finished download, a training step, a published model, the live figures
// of the last state event. Settings never change. `scale` runs the world that
// many times faster, so every kind of event comes that many times as often.
import { deflateSync } from 'node:zlib'

const MiB = 1_048_576
const GiB = 1_073_741_824
const GB = 1_000_000_000

// ---- timing of the streams (ms at scale 1) -----------------------------------

const STATE_EVERY = {
  'serve.state': [90, 110],
  'net.state': [90, 110],
  'model.state': [90, 110],
  'pool.state': [160, 240],
  'mesh.state': [220, 280],
}
const INVOCATION_EVERY = [20, 80]
const REQUEST_EVERY = { approval: [800, 2000], host_action: [1000, 3000], keeper: [1000, 2400], sign_in: [1000, 3000] }
const RESOLVED_AFTER = [1000, 3000]
const SESSION_BLIP_FIRST = [5000, 30000]
const SESSION_BLIP_EVERY = [40000, 90000]
const DOWNLOAD_GAP = [1500, 4000]
const MODEL_USED_EVERY = [20000, 50000]

const CHAT_LANES = 3
const CHAT_TOKENS = [120, 360]
const CHAT_TOKENS_PER_SECOND = [32, 42]
const CHAT_GAP = [400, 2000]
const CHAT_QUEUED = [150, 400]
const CHAT_PREFILL = [200, 900]
const CHAT_LOAD = [1500, 4000]
const CHAT_OTHER_MODEL = 0.15
const CHAT_STOPPED = 0.05

const PICTURE_FIRST = [8000, 16000]
const PICTURE_GAP = [60000, 120000]
const PICTURE_STEPS = [20, 30]
const PICTURE_STEP_MS = [250, 400]
const PICTURE_PREVIEW_EVERY = 5
const DECIDE_FIRST = [20000, 35000]
const DECIDE_GAP = [30000, 70000]

const TRAIN_STEP_MS = [140, 200]
const TRAIN_STATE_EVERY = 1000
const TRAIN_LOG_EVERY_STEPS = 10
const TRAIN_EVAL_EVERY_STEPS = 50
const TRAIN_STEPS = [400, 900]
const TRAIN_GAP = [6000, 15000]

const PUBLISH_STATE_EVERY = [450, 550]
const PUBLISH_GAP = [5000, 15000]

const AUDIT_KEPT = 100
const ENDED_RUNS_KEPT = 20

const mean = ([lo, hi]) => (lo + hi) / 2
const perSecond = (range) => 1000 / mean(range)

// ---- rates at scale 1, for the bench to print --------------------------------

function chatRates() {
  // One lane's cycle: a gap, its place in the queue, now and then a model to
  // load, reading the prompt, then the tokens.
  const tokens = mean(CHAT_TOKENS) + 12
  const writing = tokens * 1000 * mean([1 / CHAT_TOKENS_PER_SECOND[1], 1 / CHAT_TOKENS_PER_SECOND[0]])
  const cycle = mean(CHAT_GAP) + mean(CHAT_QUEUED) + CHAT_OTHER_MODEL * mean(CHAT_LOAD) + mean(CHAT_PREFILL) + writing
  const runs = (CHAT_LANES * 1000) / cycle
  return { runs, tokens: runs * tokens * (1 - CHAT_STOPPED / 2), runEvents: runs * (3 + CHAT_OTHER_MODEL) }
}

function pictureRates() {
  const steps = mean(PICTURE_STEPS)
  const cycle = mean(PICTURE_GAP) + 3500 + steps * mean(PICTURE_STEP_MS)
  const runs = 1000 / cycle
  return { runs, progress: runs * (steps + 5), previews: (runs * steps) / PICTURE_PREVIEW_EVERY, runEvents: runs * 4 }
}

function trainingRates() {
  const steps = mean(TRAIN_STEPS) * 5 / 6 + mean(TRAIN_STEPS) / 12 // a sixth of the jobs fail half-way
  // Queued, the base's download, reading the data, saving and adding the model.
  const around = 33000
  const cycle = steps * mean(TRAIN_STEP_MS) + around + mean(TRAIN_GAP)
  return {
    metric: (steps * 1000) / cycle,
    eval: ((steps / TRAIN_EVAL_EVERY_STEPS) * 1000) / cycle,
    log: ((steps / TRAIN_LOG_EVERY_STEPS + steps / 100 + 4) * 1000) / cycle,
    state: ((cycle - mean(TRAIN_GAP)) / TRAIN_STATE_EVERY + 7) / (cycle / 1000),
  }
}

const chat = chatRates()
const picture = pictureRates()
const decideRuns = 1000 / (mean(DECIDE_GAP) + 700)
const training = trainingRates()
const requests = Object.fromEntries(Object.entries(REQUEST_EVERY).map(([kind, range]) => [kind, perSecond(range)]))

export const EVENT_RATES = Object.freeze({
  'serve.state': perSecond(STATE_EVERY['serve.state']),
  'net.state': perSecond(STATE_EVERY['net.state']),
  'model.state': perSecond(STATE_EVERY['model.state']) * 0.97,
  'pool.state': perSecond(STATE_EVERY['pool.state']),
  'mesh.state': perSecond(STATE_EVERY['mesh.state']),
  'session.state': 2000 / mean(SESSION_BLIP_EVERY),
  'invocation.finished': perSecond(INVOCATION_EVERY) + requests.approval,
  'approval.request': requests.approval,
  'approval.resolved': requests.approval,
  'host_action.request': requests.host_action,
  'host_action.resolved': requests.host_action,
  'keeper.request': requests.keeper,
  'keeper.resolved': requests.keeper,
  'sign_in.request': requests.sign_in,
  'sign_in.resolved': requests.sign_in,
  'studio.run': chat.runEvents + picture.runEvents + decideRuns,
  'studio.prefill': chat.runs,
  'studio.token': chat.tokens,
  'studio.image.progress': picture.progress,
  'studio.image.preview': picture.previews,
  'studio.done': chat.runs * (1 - CHAT_STOPPED) + picture.runs + decideRuns,
  'studio.failed': chat.runs * CHAT_STOPPED,
  'train.state': training.state,
  'train.metric': training.metric,
  'train.eval': training.eval,
  'train.log': training.log,
  'publish.state': perSecond(PUBLISH_STATE_EVERY) * 0.93,
})

// ---- randomness and time ---------------------------------------------------

class Dice {
  constructor(seed) {
    let a = (Math.imul(seed >>> 0, 2654435761) ^ 0x9e3779b9) >>> 0
    this.next = () => {
      a = (a + 0x6d2b79f5) >>> 0
      let t = a
      t = Math.imul(t ^ (t >>> 15), t | 1)
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296
    }
  }
  real(lo, hi) {
    return lo + (hi - lo) * this.next()
  }
  within([lo, hi]) {
    return this.real(lo, hi)
  }
  int(lo, hi) {
    return lo + Math.floor(this.next() * (hi - lo + 1))
  }
  chance(p) {
    return this.next() < p
  }
  pick(list) {
    return list[Math.floor(this.next() * list.length)]
  }
  /** One of [weight, value] pairs, by weight. */
  weighted(pairs) {
    let at = this.next() * pairs.reduce((sum, [w]) => sum + w, 0)
    for (const [w, value] of pairs) if ((at -= w) < 0) return value
    return pairs[pairs.length - 1][1]
  }
  hex(n) {
    let text = ''
    for (let i = 0; i < n; i++) text += '0123456789abcdef'[Math.floor(this.next() * 16)]
    return text
  }
  base64(bytes) {
    const out = Buffer.alloc(bytes)
    for (let i = 0; i < bytes; i++) out[i] = Math.floor(this.next() * 256)
    return out.toString('base64')
  }
}

/** Jobs by time, ties in the order they were scheduled. */
class Timeline {
  constructor() {
    this.items = []
    this.count = 0
  }
  get size() {
    return this.items.length
  }
  peek() {
    return this.items[0]
  }
  before(a, b) {
    return a.t < b.t || (a.t === b.t && a.n < b.n)
  }
  push(t, fn) {
    const items = this.items
    items.push({ t, n: this.count++, fn })
    for (let i = items.length - 1; i > 0; ) {
      const up = (i - 1) >> 1
      if (!this.before(items[i], items[up])) break
      ;[items[i], items[up]] = [items[up], items[i]]
      i = up
    }
  }
  pop() {
    const items = this.items
    const top = items[0]
    const last = items.pop()
    if (items.length) {
      items[0] = last
      for (let i = 0; ; ) {
        const l = 2 * i + 1
        const r = l + 1
        let best = i
        if (l < items.length && this.before(items[l], items[best])) best = l
        if (r < items.length && this.before(items[r], items[best])) best = r
        if (best === i) break
        ;[items[i], items[best]] = [items[best], items[i]]
        i = best
      }
    }
    return top
  }
}

// ---- pictures --------------------------------------------------------------

const CRC_TABLE = (() => {
  const table = new Uint32Array(256)
  for (let n = 0; n < 256; n++) {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    table[n] = c >>> 0
  }
  return table
})()

function crc32(bytes) {
  let c = 0xffffffff
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function pngChunk(type, data) {
  const out = Buffer.alloc(12 + data.length)
  out.writeUInt32BE(data.length, 0)
  out.write(type, 4, 'ascii')
  data.copy(out, 8)
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length)
  return out
}

/**
 * A real PNG of a dusk landscape with grain, as base64. The grain gives it
 * the size of a drawn picture (a plain gradient would shrink to nothing).
 */
function landscapePng(side, grain, dice) {
  const raw = Buffer.alloc((side * 3 + 1) * side)
  for (let y = 0; y < side; y++) {
    const row = y * (side * 3 + 1)
    raw[row] = 0
    const v = y / side
    for (let x = 0; x < side; x++) {
      const u = x / side
      const sun = Math.max(0, 1 - Math.hypot(u - 0.68, v - 0.42) * 7)
      const hill = v > 0.62 + 0.06 * Math.sin(u * 9)
      let r = hill ? 40 + 30 * v : 250 - 120 * v + 60 * sun
      let g = hill ? 70 + 40 * v : 150 - 60 * v + 80 * sun
      let b = hill ? 50 : 120 + 90 * (1 - v) + 20 * sun
      const n = () => (dice.next() - 0.5) * 2 * grain
      raw[row + 1 + x * 3] = Math.max(0, Math.min(255, Math.round(r + n())))
      raw[row + 2 + x * 3] = Math.max(0, Math.min(255, Math.round(g + n())))
      raw[row + 3 + x * 3] = Math.max(0, Math.min(255, Math.round(b + n())))
    }
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(side, 0)
  header.writeUInt32BE(side, 4)
  header[8] = 8 // bits per channel
  header[9] = 2 // RGB
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])
  return Buffer.concat([signature, pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]).toString('base64')
}

// ---- what this computer and its user are -------------------------------------

const USER = 'mira'
const HOME = `/home/${USER}`
const HUB = 'fake.kelmar.test'
const THIS_COMPUTER = 'atlas'
const MESH_ADDRESS = '100.71.14.3'

// Every operation the service serves, so no page takes it for an old build.
const OPS = [
  'status', 'grants.list', 'grants.set', 'grants.revoke', 'grants.reset', 'audit.recent', 'audit.verify',
  'killswitch.set', 'net.get', 'net.set', 'mesh.get', 'mesh.set', 'pool.get', 'pool.set', 'pool.plan', 'pool.up',
  'pool.down', 'pool.status', 'pool.rm', 'serve.get', 'serve.set', 'models.list', 'models.available', 'models.pull',
  'models.rm', 'models.prune', 'models.config.set', 'approval.respond', 'host_action.respond', 'sign_in.respond',
  'sign_in.pending', 'front_end.identify', 'capabilities.list', 'plugins.list', 'plugins.set_enabled',
  'plugins.configure', 'session.reconnect', 'diagnostics', 'enroll', 'deenroll', 'shutdown', 'studio.models',
  'studio.engine', 'studio.chat', 'studio.image', 'studio.decide', 'studio.cancel', 'models.pictures', 'studio.runs',
  'train.bases', 'train.inspect', 'train.start', 'train.list', 'train.get', 'train.stop', 'train.resume', 'train.rm',
  'publish.start', 'publish.list', 'publish.cancel', 'publish.visibility', 'publish.withdraw', 'machines.list',
  'machines.console.open', 'machines.console.input', 'machines.console.poll', 'machines.console.close',
  'secrets.overview', 'secrets.put', 'secrets.remove', 'secrets.retry', 'secrets.start_over', 'secrets.forget',
  'keeper.state', 'keeper.set', 'keeper.key_create', 'keeper.key_remove', 'keeper.audit', 'keeper.allow',
  'keeper.revoke', 'keeper.unstop', 'keeper.respond', 'vault.status', 'vault.runs', 'vault.kept', 'vault.key',
  'vault.put', 'vault.allow', 'vault.preview',
]

// [name, risk, description, enabled, disabled_reason, safe_retry]
const CAPABILITIES = [
  ['fs.list', 'read_benign', 'List the files in a folder'],
  ['fs.stat', 'read_benign', 'Read a file’s size and dates'],
  ['fs.search', 'read_benign', 'Search file names under a folder'],
  ['system.info', 'read_benign', 'Read the computer’s name, system and free space'],
  ['apps.list', 'read_benign', 'List the installed applications'],
  ['display.list', 'read_benign', 'List the screens and their sizes'],
  ['net.status', 'read_benign', 'Tell whether the computer is online'],
  ['power.status', 'read_benign', 'Read the battery level and the power source'],
  ['fs.read', 'read_sensitive', 'Read the contents of a file'],
  ['clipboard.read', 'read_sensitive', 'Read what is on the clipboard'],
  ['screen.capture', 'read_sensitive', 'Take a picture of the screen'],
  ['calendar.read', 'read_sensitive', 'Read your calendar events'],
  ['contacts.read', 'read_sensitive', 'Read your contacts'],
  ['mail.read', 'read_sensitive', 'Read your mail'],
  ['browser.history', 'read_sensitive', 'Read the browser’s history'],
  ['location.read', 'read_sensitive', 'Read the computer’s approximate location', false, 'Location services are off on this computer.'],
  ['git.log', 'read_sensitive', 'Read a repository’s history and changes'],
  ['fs.write', 'mutate', 'Create or change a file'],
  ['fs.move', 'mutate', 'Move or rename a file'],
  ['fs.mkdir', 'mutate', 'Create a folder'],
  ['clipboard.write', 'mutate', 'Put text on the clipboard'],
  ['notify.send', 'mutate', 'Show a notification', true, '', true],
  ['calendar.write', 'mutate', 'Add or change calendar events'],
  ['apps.open', 'mutate', 'Open an application or a document', true, '', true],
  ['browser.open', 'mutate', 'Open a web page in the browser', true, '', true],
  ['git.commit', 'mutate', 'Commit changes in a repository'],
  ['audio.volume', 'mutate', 'Change the sound volume', true, '', true],
  ['fs.delete', 'irreversible', 'Delete a file or folder'],
  ['mail.send', 'irreversible', 'Send mail from your account'],
  ['git.push', 'irreversible', 'Push commits to a remote repository'],
  ['process.kill', 'irreversible', 'Stop a running program'],
  ['fs.empty_trash', 'irreversible', 'Empty the trash'],
  ['shell.exec', 'execute', 'Run a command in a shell'],
  ['script.run', 'execute', 'Run a script file'],
  ['package.install', 'execute', 'Install a software package', false, 'The package manager needs an administrator here.'],
  ['plugin.quillmar.search_notes', 'read_sensitive', 'Search your notes'],
  ['plugin.quillmar.append_note', 'mutate', 'Add text to the end of a note'],
  ['plugin.ferrowind.review_diff', 'read_sensitive', 'Read a change and comment on it'],
  ['plugin.tallyhoop.find_free_time', 'read_sensitive', 'Find free time in the calendars you share'],
  ['plugin.tallyhoop.book_room', 'mutate', 'Book a meeting room'],
  ['plugin.pellucid.ocr.page', 'read_benign', 'Read the text in a scanned page'],
  ['plugin.gleaner.clip_page', 'mutate', 'Save a web page to your reading list'],
]

const SCOPED_READS = { roots: [`${HOME}/Documents`, `${HOME}/projects`, `${HOME}/notes`], deny_globs: ['**/*.key', '**/.env', '**/id_*'] }

// [capability, mode, paths]
const GRANTS = [
  ['fs.list', 'allow', { roots: [HOME], deny_globs: ['**/.ssh/**'] }],
  ['fs.stat', 'allow', { roots: [HOME], deny_globs: [] }],
  ['fs.search', 'allow', { roots: [`${HOME}/Documents`, `${HOME}/projects`], deny_globs: [] }],
  ['system.info', 'allow'],
  ['power.status', 'allow'],
  ['fs.read', 'allow', SCOPED_READS],
  ['fs.write', 'ask', { roots: [`${HOME}/projects`, `${HOME}/notes`], deny_globs: ['**/.git/**'] }],
  ['clipboard.read', 'allow-session'],
  ['calendar.read', 'allow'],
  ['notify.send', 'allow'],
  ['git.log', 'allow'],
  ['git.commit', 'ask'],
  ['mail.read', 'deny'],
  ['plugin.quillmar.search_notes', 'allow'],
]

const AGENTS = [
  { origin: 'agent', actor_name: 'Orla', surface: 'chat' },
  { origin: 'agent', actor_name: 'Beck', surface: 'editor' },
  { origin: 'agent', actor_name: 'Ledger helper', surface: 'scheduler' },
  { origin: 'agent', actor_name: 'Marlow', surface: 'terminal' },
  { origin: 'user', actor_name: 'Mira Halloran', surface: 'web' },
]

const FILES = [
  '~/Documents/taxes/2024-summary.pdf', '~/projects/ledger/src/main.rs', '~/notes/standup.md',
  '~/Downloads/invoice-0931.pdf', '~/projects/kestrel-site/index.html', '~/Pictures/holiday/IMG_4412.jpg',
  '~/Documents/lease-renewal.docx', '~/projects/ledger/Cargo.toml', '~/notes/reading-list.md',
  '~/projects/garden-planner/README.md', '~/Documents/recipes/sourdough.txt', '~/projects/ledger/tests/import.rs',
]

const REASONS = [
  'to summarise the week’s notes for you', 'to fix the failing import test', 'to file the invoice with last month’s',
  'to check the build before pushing', 'you asked for a tidy Downloads folder', 'to draft the reply you asked for',
  'to update the site’s front page', 'to find the lease dates', 'to keep the reading list in order',
]

const COMMANDS = [
  'cargo test -p ledger --quiet', 'git -C ~/projects/ledger pull --rebase', 'du -sh ~/Downloads', 'npm run build',
  'python3 scripts/rename_photos.py --dry-run', 'make -C ~/projects/kestrel-site deploy', 'ls -la ~/projects',
]

function paramsSummary(capability, dice) {
  if (capability === 'shell.exec' || capability === 'script.run') return dice.pick(COMMANDS)
  if (capability === 'mail.send') return `To: ${dice.pick(['dana', 'theo', 'office', 'priya'])}@example.org · Subject: ${dice.pick(['Minutes from Tuesday', 'Invoice 0931', 'Lease renewal', 'Re: garden plans'])}`
  if (capability === 'git.push') return `ledger → origin/main (${dice.int(1, 6)} commits)`
  if (capability === 'git.commit') return `ledger: ${dice.int(1, 9)} files, “${dice.pick(['Fix the CSV import', 'Tidy the tests', 'Bump the version'])}”`
  if (capability === 'process.kill') return `${dice.pick(['chromium', 'node', 'python3', 'ledger-sync'])} (pid ${dice.int(2000, 90000)})`
  if (capability === 'fs.move') return `${dice.pick(FILES)} → ~/Documents/archive/`
  if (capability === 'calendar.write') return `${dice.pick(['Dentist', 'Standup', 'Call with Dana', 'Garden club'])}, ${dice.pick(['Mon', 'Tue', 'Thu', 'Fri'])} ${dice.int(8, 17)}:00`
  if (capability.startsWith('fs.') || capability.startsWith('plugin.quillmar')) return dice.pick(FILES)
  return `${dice.int(1, 3)} parameters`
}

// ---- models --------------------------------------------------------------------

const LICENSES = ['apache-2.0', 'mit', 'llama3', 'gemma-terms']
const FAMILIES = ['brindle', 'sorrel', 'larkspur', 'tamarind', 'oxbow', 'wren', 'halyard', 'quillfeather']
const SIZES = [
  ['0.5b', 0.5, 24, 896], ['1.5b', 1.5, 28, 1536], ['3b', 3.1, 36, 2048], ['7b', 7.6, 28, 3584],
  ['8b', 8.0, 32, 4096], ['14b', 14.7, 48, 5120],
]
const QUANTS = [['q4_k_m', 4.8], ['q5_k_m', 5.7], ['q8_0', 8.5]]

function makeCatalog(dice) {
  const refs = []
  for (const family of FAMILIES) {
    for (const [tag, billions, layers, hidden] of dice.chance(0.5) ? SIZES.slice(0, 4) : SIZES.slice(2)) {
      if (refs.length >= 38) break
      const [quantization, bits] = dice.pick(QUANTS)
      const chat = dice.chance(0.75)
      const size = Math.round(billions * 1e9 * (bits / 8) * 1.04)
      refs.push({
        digest: `sha256:${dice.hex(64)}`,
        name: `${family}-${tag}${chat ? '-instruct' : ''}`,
        size_bytes: size,
        quantization,
        family,
        license: dice.pick(LICENSES),
        visibility: dice.weighted([[6, 'public'], [2, 'kelmar'], [1, 'private']]),
        yours: dice.chance(0.15),
        signature: dice.base64(64),
        signing_kid: 'kelmar-models-2025-1',
        format: 'gguf',
        context_len: dice.pick([8192, 32768, 131072]),
        mmproj_digest: '',
        has_chunk_manifest: size > 4 * GB,
        // Not sent: what the engine reports once the model is loaded.
        _layers: layers,
        _hidden: hidden,
      })
    }
  }
  // A model that sees pictures, and its vision file.
  const vision = { digest: `sha256:${dice.hex(64)}`, name: 'wren-3b-vision-mmproj', size_bytes: 812_000_000, quantization: 'f16', family: 'wren', license: 'apache-2.0', visibility: 'public', yours: false, signature: dice.base64(64), signing_kid: 'kelmar-models-2025-1', format: 'gguf', context_len: 0, mmproj_digest: '', has_chunk_manifest: false, _layers: 0, _hidden: 0 }
  refs.push(vision, { ...refs.find((r) => r.family === 'wren'), digest: `sha256:${dice.hex(64)}`, name: 'wren-3b-vision', mmproj_digest: vision.digest, size_bytes: 2_260_000_000, quantization: 'q5_k_m' })
  return refs
}

const publicRef = (ref) => Object.fromEntries(Object.entries(ref).filter(([key]) => !key.startsWith('_')))

const PICTURE_MODELS = [
  { name: 'fennel-xl', license: 'openrail', license_terms: { name: 'OpenRAIL-M', summary: 'Free to use and share, with limits on harmful uses.', url: `https://models.${HUB}/licenses/openrail-m`, requires_acknowledgement: true, commercial_use: true }, acknowledged: true, complete: true, missing: [], ready_for_owner: true, size_bytes: 6_940_000_000, catalog_verified: true },
  { name: 'pipit-turbo', license: 'pipit-community', license_terms: { name: 'Pipit Community License', summary: 'Non-commercial use only.', url: `https://models.${HUB}/licenses/pipit-community`, requires_acknowledgement: true, commercial_use: false }, acknowledged: false, complete: false, missing: ['decoder'], ready_for_owner: false, size_bytes: 3_310_000_000, catalog_verified: false },
]

const TRAINING_BASES = [
  { repo: 'brindle-ai/brindle-1.5b-instruct', name: 'Brindle 1.5B Instruct', size_bytes: 3_090_000_000, license: 'apache-2.0', gated: false, note: 'Small and quick; good for short replies.' },
  { repo: 'sorrel-labs/sorrel-3b-instruct', name: 'Sorrel 3B Instruct', size_bytes: 6_170_000_000, license: 'mit', gated: false, note: 'Follows instructions well for its size.' },
  { repo: 'larkspur/larkspur-7b-chat', name: 'Larkspur 7B Chat', size_bytes: 15_200_000_000, license: 'llama3', gated: true, note: 'Needs the licence accepted on its page first.' },
  { repo: 'oxbow-models/oxbow-0.5b', name: 'Oxbow 0.5B', size_bytes: 988_000_000, license: 'apache-2.0', gated: false, note: 'Tiny; for trying things out.' },
  { repo: 'tamarind/tamarind-8b-instruct', name: 'Tamarind 8B Instruct', size_bytes: 16_100_000_000, license: 'gemma-terms', gated: true, note: 'Strong, but slow to train on this computer.' },
]

const TRAINING_PLANS = [
  { name: 'support-replies', kind: 'finetune', data: `${HOME}/datasets/support-replies.jsonl`, rows: 4210 },
  { name: 'ledger-commit-messages', kind: 'finetune', data: `${HOME}/datasets/commit-messages.jsonl`, rows: 12880 },
  { name: 'garden-notes-qa', kind: 'distill', data: `${HOME}/datasets/garden-questions.txt`, rows: 1640 },
  { name: 'recipe-steps', kind: 'finetune', data: `${HOME}/datasets/recipes-chatml.jsonl`, rows: 2975 },
  { name: 'meeting-minutes', kind: 'distill', data: `${HOME}/datasets/minutes-prompts.txt`, rows: 880 },
]

// The answers agents get from the chat models, a sentence at a time.
const SENTENCES = [
  'Here is a short summary of the three notes you pointed me to.',
  'The import fails because the date column uses day-first order while the parser expects month-first.',
  'Switching the parser to the ISO format and normalising the input beforehand fixes both cases.',
  'I left the original file untouched and wrote the corrected copy next to it.',
  'Your lease renews automatically on the first of March unless either side gives sixty days’ notice.',
  'The rent rises by 2.5 percent, which comes to about 31 a month.',
  'Tomatoes want at least six hours of direct sun, so the south bed is the better spot.',
  'Water deeply twice a week rather than a little every day; the roots grow further down that way.',
  'The build passed on all three targets, and the only warning is an unused import in the tests.',
  'I can push the branch now, or wait until you have looked at the diff.',
  'There are four invoices from the same supplier this quarter, and one of them is a duplicate.',
  'The duplicate has the same amount and date but a different reference number, 0931 instead of 0913.',
  'For the sourdough, feed the starter the evening before and let the dough rise for about five hours.',
  'A cooler kitchen slows the rise; in winter it may need seven or eight hours.',
  'The site’s front page loads in 1.2 seconds; most of that is the large header picture.',
  'Compressing it to WebP at quality 80 would cut it from 1.4 MB to about 210 KB.',
  'Dana asked to move Thursday’s call to Friday at ten, and that slot is free in your calendar.',
  'Here are the steps, in order:',
  '1. Stop the sync service so nothing writes while we work.',
  '2. Copy the database to a safe place.',
  '3. Run the migration with the --dry-run flag first and read its report.',
  '4. If the report looks right, run it again without the flag.',
  'Nothing in your Downloads folder is newer than two months except the two invoices.',
  'I would keep the photos and the tax documents and move everything else to the archive.',
  'The reading list has eleven articles; five of them are about soil health.',
  'The function returns early when the list is empty, so the total stays at zero as expected.',
  'If you want, I can write a test that covers the empty case as well.',
  'The meeting notes mention two decisions and three open questions.',
  'The first open question is who owns the budget spreadsheet after April.',
  'Let me know if you would like the summary shorter or in bullet points.',
]

// ---- the world -----------------------------------------------------------------

export class ServiceWorld {
  constructor(seed = 1, { scale = 1, startMs = Date.now(), version = null } = {}) {
    if (!(scale > 0)) throw new RangeError('scale must be above 0')
    this.dice = new Dice(seed)
    this.scale = scale
    this.startMs = startMs
    this.version = version
    // World time runs `scale` times as fast as the caller's steps.
    this.simMs = 0
    this.timeline = new Timeline()
    this.out = null
    this.pictures = null

    this.session = 'connected'
    this.attachedClients = 3
    this.open = { approval: new Map(), host_action: new Map(), keeper: new Map(), sign_in: new Map() }

    this.setUpTrust()
    this.setUpLending()
    this.setUpModels()
    this.setUpPoolAndMesh()
    this.setUpMachinesAndSecrets()
    this.setUpStudio()
    this.setUpTraining()
    this.setUpPublishing()

    this.startStreams()
  }

  // ---- driving ----

  /** Advances the world by `ms` of the caller's time; the event lines sent meanwhile, in order. */
  step(ms) {
    if (!(ms >= 0)) throw new RangeError('step takes a duration of 0 ms or more')
    const end = this.simMs + ms * this.scale
    const out = (this.out = [])
    while (this.timeline.size && this.timeline.peek().t <= end) {
      const job = this.timeline.pop()
      this.simMs = job.t
      job.fn()
    }
    this.simMs = end
    this.out = null
    return out
  }

  /** The requests still waiting for an answer, by kind, as their request events carried them. */
  waiting() {
    const list = (kind) => [...this.open[kind].values()].map((entry) => structuredClone(entry.record))
    return { approvals: list('approval'), host_actions: list('host_action'), keeper_requests: list('keeper'), sign_ins: this.pendingSignIns() }
  }

  emit(event) {
    this.out.push(event)
  }

  after(ms, fn) {
    this.timeline.push(this.simMs + ms, fn)
  }

  /** Runs `fn` after `first` ms and then after each delay it returns, until it returns nothing. */
  loop(first, fn) {
    const tick = () => {
      const next = fn()
      if (typeof next === 'number') this.after(next, tick)
    }
    this.after(first, tick)
  }

  /** The wall clock the world stands at, in ms since 1970. */
  get wallMs() {
    return Math.round(this.startMs + this.simMs / this.scale)
  }

  get unix() {
    return Math.floor(this.wallMs / 1000)
  }

  startStreams() {
    const d = this.dice
    this.loop(d.within(SESSION_BLIP_FIRST), () => this.sessionBlip())
    this.loop(d.within(INVOCATION_EVERY), () => this.agentInvocation())
    this.loop(d.within(REQUEST_EVERY.approval), () => this.approvalRequest())
    this.loop(d.within(REQUEST_EVERY.host_action), () => this.hostActionRequest())
    this.loop(d.within(REQUEST_EVERY.keeper), () => this.keeperRequest())
    this.loop(d.within(REQUEST_EVERY.sign_in), () => this.signInRequest())
    this.loop(d.within(STATE_EVERY['net.state']), () => this.netTick())
    this.loop(d.within(STATE_EVERY['serve.state']), () => this.serveTick())
    this.loop(d.within(STATE_EVERY['model.state']), () => this.modelTick())
    this.loop(d.within(MODEL_USED_EVERY), () => this.modelUsed())
    this.loop(d.within(STATE_EVERY['pool.state']), () => this.poolTick())
    this.loop(d.within(STATE_EVERY['mesh.state']), () => this.meshTick())
    for (let lane = 0; lane < CHAT_LANES; lane++) this.after(d.real(0, 1500), () => this.chatRun(lane))
    this.after(d.within(PICTURE_FIRST), () => this.pictureRun())
    this.after(d.within(DECIDE_FIRST), () => this.decideRun())
    this.trainingStep()
    this.loop(0, () => this.trainingStateTick())
    this.loop(d.within(PUBLISH_STATE_EVERY), () => this.publishTick())
    this.loop(60000, () => this.slowChanges())
  }

  // ---- session, audit, grants -----------------------------------------------------

  setUpTrust() {
    const d = this.dice
    this.deviceId = `dev_${d.hex(24)}`
    this.capabilities = CAPABILITIES.map(([name, risk, description, enabled = true, reason = '', safeRetry]) => ({
      name,
      description,
      risk,
      enabled,
      disabled_reason: reason,
      safe_retry: safeRetry ?? (risk === 'read_benign' || risk === 'read_sensitive'),
    }))
    const since = Math.floor(this.startMs / 1000) - 86400 * 40
    this.grants = GRANTS.map(([capability, mode, paths = null]) => ({ capability, mode, paths, updated_at_unix: since + d.int(0, 86400 * 39) }))
    const modeOf = new Map(this.grants.map((g) => [g.capability, g.mode]))
    const usable = this.capabilities.filter((c) => c.enabled)
    // What agents call: mostly what they may, now and then what they may not.
    this.allowedCalls = usable.filter((c) => ['allow', 'allow-session'].includes(modeOf.get(c.name)))
    this.refusedCalls = usable.filter((c) => !modeOf.has(c.name) || modeOf.get(c.name) === 'deny')
    this.askedCalls = usable.filter((c) => modeOf.get(c.name) === 'ask' || c.risk === 'irreversible' || c.risk === 'execute')
    this.auditSeq = 48_000 + d.int(0, 2000)
    this.audit = []
    let at = this.unix - 3600 * 5
    for (let i = 0; i < AUDIT_KEPT; i++) {
      at += d.int(30, 300)
      this.audit.unshift(this.auditRecord(d.pick(this.allowedCalls).name, false, 'ok', '', at))
    }
  }

  auditRecord(capability, promptedUser, outcome, reasonCode, at = this.unix) {
    return { seq: ++this.auditSeq, recorded_at_unix: at, capability, prompted_user: promptedUser, outcome, reason_code: reasonCode }
  }

  /** A finished capability call: its event, and its record at the top of the audit. */
  finishInvocation(id, capability, outcome, reasonCode, promptedUser) {
    this.emit({ event: 'invocation.finished', invocation_id: id, capability, outcome, prompted_user: promptedUser })
    this.audit.unshift(this.auditRecord(capability, promptedUser, outcome, reasonCode))
    if (this.audit.length > AUDIT_KEPT) this.audit.length = AUDIT_KEPT
  }

  agentInvocation() {
    const d = this.dice
    const refused = d.chance(0.1)
    const capability = d.pick(refused ? this.refusedCalls : this.allowedCalls).name
    let outcome = 'ok'
    let reason = ''
    if (refused) {
      outcome = 'denied'
      reason = 'no_grant'
    } else {
      outcome = d.weighted([[92, 'ok'], [5, 'failed'], [2, 'timed_out'], [1, 'cancelled']])
      if (outcome === 'failed') reason = d.pick(['io_error: No such file or directory (os error 2)', 'path_outside_scope', 'io_error: Permission denied (os error 13)', 'plugin_error: the notes index is being rebuilt'])
      if (outcome === 'timed_out') reason = 'deadline_exceeded'
      if (outcome === 'cancelled') reason = 'caller_went_away'
    }
    this.finishInvocation(`inv-${d.hex(16)}`, capability, outcome, reason, false)
    return d.within(INVOCATION_EVERY)
  }

  sessionBlip() {
    this.session = 'connecting'
    this.emit({ event: 'session.state', state: 'connecting' })
    this.after(this.dice.real(800, 2500), () => {
      this.session = 'connected'
      this.emit({ event: 'session.state', state: 'connected' })
    })
    return this.dice.within(SESSION_BLIP_EVERY)
  }

  // ---- the four requests that wait for a person --------------------------------

  /** Sends a request, keeps it open, and settles it 1 to 3 s later. */
  request(kind, idKey, record, settle) {
    this.emit({ event: `${kind}.request`, ...record })
    this.open[kind].set(record[idKey], { record, at: this.wallMs })
    this.after(this.dice.within(RESOLVED_AFTER), () => {
      this.open[kind].delete(record[idKey])
      settle()
    })
  }

  approvalRequest() {
    const d = this.dice
    const capability = d.pick(this.askedCalls)
    const agent = d.pick(AGENTS)
    const id = `inv-${d.hex(16)}`
    const record = {
      invocation_id: id,
      capability: capability.name,
      description: capability.description,
      risk: capability.risk,
      params_summary: paramsSummary(capability.name, d),
      attribution: { ...agent, stated_reason: d.pick(REASONS) },
      allow_remember: ['read_benign', 'read_sensitive', 'mutate'].includes(capability.risk),
      prompt_timeout_seconds: 60,
    }
    this.request('approval', 'invocation_id', record, () => {
      this.emit({ event: 'approval.resolved', invocation_id: id })
      const outcome = d.weighted([[70, 'ok'], [25, 'denied'], [5, 'timed_out']])
      const reason = { ok: '', denied: 'user_denied', timed_out: 'prompt_timeout' }[outcome]
      this.finishInvocation(id, capability.name, outcome, reason, true)
    })
    return d.within(REQUEST_EVERY.approval)
  }

  hostActionRequest() {
    const d = this.dice
    const id = `ha-${d.hex(12)}`
    const freeSpace = d.chance(0.6)
    const wanted = d.pick(this.catalog)
    const record = {
      request_id: id,
      action: freeSpace ? 'free_model_space' : 'update_agent',
      note: freeSpace
        ? `Your Kelmar wants room for ${wanted.name} (${(wanted.size_bytes / GB).toFixed(1)} GB); the space for models has ${((this.models.budget - this.residentBytes()) / GB).toFixed(1)} GB left.`
        : 'Version 0.5.16 of the background service is ready. Installing it restarts the service; nothing you keep is lost.',
      requested_at_unix_ms: this.wallMs,
      prompt_timeout_seconds: 300,
    }
    this.request('host_action', 'request_id', record, () => {
      this.emit({ event: 'host_action.resolved', request_id: id, outcome: d.weighted([[5, 'accepted'], [3, 'declined'], [1, 'expired']]) })
    })
    return d.within(REQUEST_EVERY.host_action)
  }

  keeperRequest() {
    const d = this.dice
    const id = `kp-${d.hex(12)}`
    const key = d.pick(this.keeper.keys)
    const signing = key.kind === 'ed25519' || key.kind === 'p256'
    const op = signing && d.chance(0.15) ? 'public-key' : { ed25519: 'sign', p256: 'sign', hmac: 'mac', xwing: 'open' }[key.kind]
    const program = d.pick(KEEPER_PROGRAMS)
    const machine = d.pick(this.keeperMachines)
    const bytes = op === 'public-key' ? 0 : op === 'open' ? d.int(64, 2048) : d.int(180, 6000)
    const phrase = opPhrase(op, key.name)
    const record = {
      id,
      title: `Let ${shortProgram(program)} ${phrase}?`,
      body: `${shortProgram(program)} on ${machine.label} asks to ${phrase}: ${bytes} bytes.`,
      reassurance: 'The key stays on this computer; only the answer goes back.',
      show_label: 'Show what it sends',
      preview: op === 'sign' ? `tree ${d.hex(40)}\nparent ${d.hex(40)}\nauthor Mira Halloran <mira@example.org>\n\n${d.pick(['Fix the CSV import', 'Release 2.4.1', 'Tidy the tests'])}` : `${d.base64(48)}…`,
      stop_label: `Stop asking about ${shortProgram(program)}`,
      program_name: shortProgram(program),
      machine_label: machine.label,
      machine_persona: machine.persona,
      key: key.name,
      op,
      bytes,
      timeout_seconds: 60,
    }
    this.request('keeper', 'id', record, () => {
      const answer = d.weighted([[4, 'allow_once'], [2, 'allow_30_days'], [2, 'decline'], [1, 'stop_asking'], [1, 'timed_out']])
      this.emit({ event: 'keeper.resolved', id, answer })
      this.keeperAnswered(record, program, machine, answer)
    })
    return d.within(REQUEST_EVERY.keeper)
  }

  signInRequest() {
    const d = this.dice
    const id = `si-${d.hex(12)}`
    const choices = []
    while (choices.length < 3) {
      const n = d.int(10, 99)
      if (!choices.includes(n)) choices.push(n)
    }
    const lifetime = 120_000
    const record = {
      sign_in_id: id,
      choices,
      browser: d.pick(['Firefox 128 on Linux', 'Chromium 126 on Linux', 'Safari 17 on an iPhone', 'Edge 126 on Windows']),
      ip_address: `203.0.113.${d.int(2, 250)}`,
      signing_in_to: d.pick([HUB, `app.${HUB}`, `files.${HUB}`]),
      requested_at_unix_ms: this.wallMs,
      expires_at_unix_ms: this.wallMs + lifetime,
      expires_in_ms: lifetime,
    }
    this.request('sign_in', 'sign_in_id', record, () => {
      this.emit({ event: 'sign_in.resolved', sign_in_id: id, outcome: d.weighted([[6, 'approved'], [2, 'denied'], [1, 'wrong_number'], [1, 'expired']]) })
    })
    return d.within(REQUEST_EVERY.sign_in)
  }

  /** The open sign-ins with the time each has left now. */
  pendingSignIns() {
    const now = this.wallMs
    return [...this.open.sign_in.values()]
      .map(({ record }) => ({ ...record, choices: [...record.choices], expires_in_ms: Math.max(0, record.expires_at_unix_ms - now) }))
      .filter((record) => record.expires_in_ms > 0)
  }

  // ---- lending and hosting -------------------------------------------------------

  setUpLending() {
    const d = this.dice
    this.net = {
      config: { enabled: true, paused: false, cpu_cores: 6, memory_bytes: 12 * GiB, max_concurrent: 2, gpu_allowed: true, pause_on_battery: true, train_allowed: false },
      running: [],
      recent: [],
      cacheBytes: 3_412_000_000,
    }
    let at = this.unix - 7200
    for (let i = 0; i < 15; i++) {
      at += d.int(120, 500)
      this.net.recent.unshift(this.netRun(at))
    }
    this.serve = {
      config: {
        enabled: true, paused: false, max_concurrent_requests: 8, max_services: 4, kv_quota_bytes: 2 * GiB, pause_on_battery: true,
        disabled_services: ['svc-77aa0c19'], egress_bytes_per_day: 1 * GB, max_resident_machines: 2, machine_idle_park_ms: 1_800_000,
        machine_memory_bytes: 512 * MiB, unattended_tick_ms: 1000, machine_bandwidth_bytes_per_second: 2_000_000,
        bandwidth_bytes_per_second: 6_000_000, machine_gpu: true, machine_gpu_on_battery: false,
        machine_gpu_memory_bytes: 1 * GiB, machine_gpu_total_bytes: 2 * GiB,
      },
      services: [
        { service_id: 'svc-3f9a2c71', service_slug: 'family-notes-search', version: '1.8.2', state: 'active', reason_code: '', requests: 42, in_flight: 0, kv_bytes: 388 * MiB, kv_quota_bytes: 512 * MiB, attribution: { origin: 'user', actor_name: 'Mira Halloran', surface: 'web', stated_reason: 'search across the family’s shared notes' } },
        { service_id: 'svc-b21d07e4', service_slug: 'photo-dedupe', version: '0.4.0', state: 'active', reason_code: '', requests: 7, in_flight: 0, kv_bytes: 612 * MiB, kv_quota_bytes: 0, attribution: { origin: 'agent', actor_name: 'Orla', surface: 'chat', stated_reason: 'find duplicate photos across your computers' } },
        { service_id: 'svc-77aa0c19', service_slug: 'feed-reader', version: '2.1.0', state: 'disabled', reason_code: '', requests: 0, in_flight: 0, kv_bytes: 41 * MiB, kv_quota_bytes: 256 * MiB, attribution: null },
      ],
      egressToday: 184_000_000,
    }
  }

  netRun(at) {
    const d = this.dice
    const outcome = d.weighted([[85, 'ok'], [6, 'failed'], [4, 'timed_out'], [3, 'denied'], [2, 'cancelled']])
    const reason = { ok: '', failed: d.pick(['fuel_exhausted', 'input_fetch_failed', 'output_upload_failed']), timed_out: 'timeout', denied: 'over_budget', cancelled: '' }[outcome]
    return {
      attempt_id: `att-${d.hex(20)}`,
      completed_at_unix: at,
      module_digest: `sha256:${d.hex(64)}`,
      outcome,
      reason_code: reason,
      attribution: d.chance(0.8) ? { origin: 'system', actor_name: 'Kelmar scheduler', surface: 'network', stated_reason: d.pick(['embedding a batch of documents', 'resizing shared photos', 'transcribing a voice note', 'checking a build']) } : null,
    }
  }

  netTick() {
    const d = this.dice
    const net = this.net
    net.running = net.running.filter((run) => {
      if (run.endsAt > this.simMs) return true
      net.recent.unshift(this.netRun(this.unix))
      net.cacheBytes += d.int(0, 4) * MiB
      return false
    })
    if (net.recent.length > 25) net.recent.length = 25
    if (net.running.length < net.config.max_concurrent && d.chance(0.03)) net.running.push({ endsAt: this.simMs + d.real(2000, 15000) })
    const c = net.config
    this.emit({
      event: 'net.state', enabled: c.enabled, paused: c.paused, cpu_cores: c.cpu_cores, memory_bytes: c.memory_bytes,
      max_concurrent: c.max_concurrent, gpu_allowed: c.gpu_allowed, train_allowed: c.train_allowed,
      pause_on_battery: c.pause_on_battery, on_battery: false, auto_paused: false, kill_switch_engaged: false,
      running_attempts: net.running.length,
    })
    return d.within(STATE_EVERY['net.state'])
  }

  serveTick() {
    const d = this.dice
    const active = this.serve.services.filter((s) => s.state === 'active')
    for (const service of active) {
      service.in_flight = Math.max(0, Math.min(1, service.in_flight + d.pick([-1, 0, 0, 0, 1])))
      // About a megabyte either way a tick, the quota permitting.
      const cap = service.kv_quota_bytes || 4 * GiB
      service.kv_bytes = Math.max(64 * MiB, Math.min(cap - MiB, service.kv_bytes + Math.round(d.real(-1.05, 1.1) * MiB)))
      service.requests = Math.max(0, service.requests + d.pick([-1, 0, 0, 1]))
    }
    this.serve.egressToday += d.int(0, 40_000)
    const c = this.serve.config
    this.emit({
      event: 'serve.state', enabled: c.enabled, paused: c.paused, max_concurrent_requests: c.max_concurrent_requests,
      max_services: c.max_services, kv_quota_bytes: c.kv_quota_bytes, pause_on_battery: c.pause_on_battery,
      on_battery: false, auto_paused: false, kill_switch_engaged: false, channel: 'open',
      in_flight: this.serveInFlight(), active_services: active.length, kv_bytes_used: this.serveKvUsed(),
    })
    return d.within(STATE_EVERY['serve.state'])
  }

  serveInFlight() {
    return this.serve.services.reduce((sum, s) => sum + s.in_flight, 0)
  }

  serveKvUsed() {
    return this.serve.services.reduce((sum, s) => sum + s.kv_bytes, 0)
  }

  // ---- the model store ------------------------------------------------------------

  setUpModels() {
    const d = this.dice
    this.catalog = makeCatalog(d)
    const byName = (name) => this.catalog.find((r) => r.name === name)
    const chatRefs = this.catalog.filter((r) => r.context_len > 0 && r.size_bytes < 7 * GB)
    const kept = [byName('wren-3b-vision-mmproj'), byName('wren-3b-vision')]
    while (kept.length < 6) {
      const ref = d.pick(chatRefs)
      if (!kept.includes(ref)) kept.push(ref)
    }
    this.models = {
      // About ten models fit; a download past that removes the one used longest ago.
      budget: 32 * GiB,
      resident: kept.map((ref) => ({ ref, last_used_unix: this.unix - d.int(0, 86400 * 9) })),
      pull: null,
      recent: [],
      lastProgress: 0,
    }
    this.models.recent.push(
      { digest: kept[2].digest, name: kept[2].name, ok: true, code: '', message: '', finished_at_unix: this.unix - 86400 * 2 },
      { digest: chatRefs[chatRefs.length - 1].digest, name: chatRefs[chatRefs.length - 1].name, ok: false, code: 'model_fetch_failed', message: 'connection reset by peer after 1.9 GB', finished_at_unix: this.unix - 86400 },
    )
    this.startPull(d.real(0.25, 0.6))
  }

  residentBytes() {
    return this.models.resident.reduce((sum, m) => sum + m.ref.size_bytes, 0)
  }

  /** The next download: a catalog model not kept here, `done` of it already fetched. */
  startPull(done = 0) {
    const d = this.dice
    const candidates = this.catalog.filter((r) => r.context_len > 0 && !this.models.resident.some((m) => m.ref === r))
    const ref = d.pick(candidates)
    this.models.pull = { ref, have: Math.round(ref.size_bytes * done), speed: d.real(30, 60) * 1e6, failsAt: d.chance(0.1) ? d.real(0.2, 0.9) : null }
    this.models.lastProgress = this.simMs
  }

  modelStateEvent(reason) {
    const pull = this.models.pull
    return {
      event: 'model.state', disk_budget_bytes: this.models.budget, auto_evict: true,
      resident_count: this.models.resident.length, resident_bytes: this.residentBytes(),
      in_flight: pull ? [{ digest: pull.ref.digest, name: pull.ref.name, have_bytes: pull.have, total_bytes: pull.ref.size_bytes }] : [],
      kill_switch_engaged: false, reason,
    }
  }

  modelTick() {
    const d = this.dice
    const next = d.within(STATE_EVERY['model.state'])
    const models = this.models
    const pull = models.pull
    if (!pull) return next
    const seconds = (this.simMs - models.lastProgress) / 1000
    models.lastProgress = this.simMs
    pull.speed = Math.max(12e6, Math.min(80e6, pull.speed + d.real(-2e6, 2e6)))
    pull.have = Math.min(pull.ref.size_bytes, Math.round(pull.have + pull.speed * seconds))
    if (pull.failsAt !== null && pull.have >= pull.ref.size_bytes * pull.failsAt) {
      models.pull = null
      this.noteRecent(pull.ref, false, 'model_fetch_failed', `connection reset by peer after ${(pull.have / GB).toFixed(1)} GB`)
      this.emit(this.modelStateEvent('pull_failed'))
      this.after(d.within(DOWNLOAD_GAP), () => this.resumePulls())
    } else if (pull.have >= pull.ref.size_bytes) {
      models.pull = null
      models.resident.push({ ref: pull.ref, last_used_unix: 0 })
      this.noteRecent(pull.ref, true, '', '')
      this.emit(this.modelStateEvent('pull_done'))
      // Room is made by removing what was used longest ago.
      while (this.residentBytes() > models.budget) {
        const oldest = models.resident.filter((m) => m.ref !== pull.ref).sort((a, b) => a.last_used_unix - b.last_used_unix)[0]
        models.resident.splice(models.resident.indexOf(oldest), 1)
        this.emit(this.modelStateEvent('evicted'))
      }
      this.after(d.within(DOWNLOAD_GAP), () => this.resumePulls())
    } else {
      this.emit(this.modelStateEvent('pull_progress'))
    }
    return next
  }

  resumePulls() {
    this.startPull()
    this.emit(this.modelStateEvent('pull_started'))
  }

  noteRecent(ref, ok, code, message) {
    this.models.recent.unshift({ digest: ref.digest, name: ref.name, ok, code, message, finished_at_unix: this.unix })
    if (this.models.recent.length > 10) this.models.recent.length = 10
  }

  modelUsed() {
    const used = this.models.resident.find((m) => m.ref.name === this.engine.loaded.name)
    if (used) {
      used.last_used_unix = this.unix
      this.emit(this.modelStateEvent('model_used'))
    }
    return this.dice.within(MODEL_USED_EVERY)
  }

  /** The chat models on this computer: those kept in the store, then those trained here. */
  chatModels() {
    const kept = this.models.resident
      .filter((m) => m.ref.context_len > 0)
      .map(({ ref }) => ({
        name: ref.name, digest: ref.digest, quantization: ref.quantization, context_len: ref.context_len, size_bytes: ref.size_bytes,
        vision: ref.mmproj_digest !== '', trained: false, locally_imported: false, license: ref.license, family: ref.family,
        architecture: ref.family === 'larkspur' || ref.family === 'tamarind' ? 'llama' : 'qwen2',
      }))
    return [...kept, ...this.trained]
  }

  // ---- pool and mesh ----------------------------------------------------------------

  setUpPoolAndMesh() {
    const d = this.dice
    const peers = [
      { label: 'studio-mac', name: 'studio-mac', address: '100.71.14.9' },
      { label: 'den-pc', name: 'den-pc', address: '100.71.14.12' },
      { label: 'travel-laptop', name: 'travel-laptop', address: '100.71.14.21' },
      { label: null, name: 'garage-nas', address: '100.71.14.30' },
    ]
    this.pool = {
      inUse: 9.1 * GiB,
      thermal: 'nominal',
      holdingForwards: 18_400 + d.int(0, 900),
      plans: [
        { digest: `sha256:${d.hex(64)}`, name: 'halyard-70b-instruct', local_layers: 26, total_layers: 80, ready: true, degraded: false, wanted: true, heal_attempts: 0, summary: 'Split over 3 devices · 41.2 GB in all', state: 'ready', stages: [{ label: THIS_COMPUTER, layers: [0, 25], state: 'serving', error: null }, { label: 'studio-mac', layers: [26, 59], state: 'serving', error: null }, { label: 'den-pc', layers: [60, 79], state: 'serving', error: null }] },
        { digest: `sha256:${d.hex(64)}`, name: 'tamarind-27b', local_layers: 20, total_layers: 46, ready: false, degraded: true, wanted: true, heal_attempts: 3, summary: 'travel-laptop went away; waiting for it or another device', state: 'degraded', stages: [{ label: THIS_COMPUTER, layers: [0, 19], state: 'ready', error: null }, { label: 'travel-laptop', layers: [20, 45], state: 'lost', error: 'no answer for 4 minutes' }] },
      ],
      holding: [{ digest: `sha256:${d.hex(64)}`, name: 'larkspur-34b-code', layers: [30, 47], caller: 'studio-mac', error: null, serving: true }],
      peers: peers.map((p) => ({ label: p.label ?? p.name })),
    }
    this.mesh = {
      peers: peers.map((p, i) => ({
        is_self: false, exit_node: i === 1, public_key: d.base64(32), label: p.label, name: p.name, online: i !== 2,
        handshakeAt: this.startMs - d.int(0, 100_000), via_relay: i === 3, address: p.address,
        tx_bytes: d.int(1e6, 9e8), rx_bytes: d.int(1e6, 2e9),
      })),
      selfKey: d.base64(32),
    }
  }

  poolTick() {
    const d = this.dice
    const pool = this.pool
    pool.inUse = Math.round(Math.max(6 * GiB, Math.min(11.5 * GiB, pool.inUse + d.real(-40, 40) * MiB)))
    pool.holdingForwards += d.int(0, 3)
    if (d.chance(0.01)) pool.thermal = pool.thermal === 'nominal' ? 'fair' : 'nominal'
    this.emit({
      event: 'pool.state', enabled: true, listening: `${MESH_ADDRESS}:47510`, label: THIS_COMPUTER,
      memory_budget_bytes: 12 * GiB, memory_in_use_bytes: pool.inUse, on_battery: false, thermal: pool.thermal,
      plans: pool.plans.length, ready_plans: pool.plans.filter((p) => p.ready).length, holding: pool.holding.length,
      kill_switch_engaged: false, last_error: null,
    })
    return d.within(STATE_EVERY['pool.state'])
  }

  meshTick() {
    const d = this.dice
    for (const peer of this.mesh.peers) {
      if (!peer.online) continue
      peer.tx_bytes += d.int(0, 60_000)
      peer.rx_bytes += d.int(0, 240_000)
      // Tunnels shake hands again every two minutes.
      if (this.wallMs - peer.handshakeAt > 120_000) peer.handshakeAt = this.wallMs - d.int(0, 3000)
    }
    if (d.chance(0.002)) {
      const peer = d.pick(this.mesh.peers)
      peer.online = !peer.online
    }
    this.emit({
      event: 'mesh.state', enabled: true, exit_node: false, use_exit: null, state: 'connected', address: MESH_ADDRESS,
      mesh_name: THIS_COMPUTER, peers_online: this.mesh.peers.filter((p) => p.online).length, helper_connected: true,
      helper_outdated: false, kill_switch_engaged: false, wants_up: true, last_error: null,
    })
    return d.within(STATE_EVERY['mesh.state'])
  }

  // ---- machines, secrets, the keeper and the vault -------------------------------------

  setUpMachinesAndSecrets() {
    const d = this.dice
    this.machines = [
      ['Build box', 'resident', true, 'agent', 'Beck@build'],
      ['Render node', 'resident', true, 'user', ''],
      ['Home lab', 'parked', true, 'user', ''],
      ['CI runner', 'resident', false, 'agent', 'Ledger helper@ci'],
      ['Notes server', 'parked', true, 'agent', 'Orla'],
      ['Scratch VM', 'stopped', false, 'user', ''],
    ].map(([label, state, desktop, kind, runsAs]) => ({ service_id: `svc-${d.hex(8)}-${d.hex(4)}`, label, state, desktop, runs_as_kind: kind, runs_as: runsAs }))
    const kept = (name, daysAgo, from) => ({ name, set_unix_ms: this.wallMs - Math.round(daysAgo * 86_400_000), set_from: from })
    const [build, render, , ci] = this.machines
    this.secrets = {
      machines: [
        { service_id: build.service_id, label: build.label, programs: [
          { program: 'cat-signer', name: 'Signer', local: false, kept: [kept('api-token', 12, 'app'), kept('release-key', 40, 'console')], asked: ['deploy-key'] },
          { program: 'local brackwel', name: 'brackwel', local: true, kept: [kept('registry-password', 3, 'program')] },
        ] },
        { service_id: render.service_id, label: render.label, programs: [
          { program: 'cat-render-farm', name: 'Render farm', local: false, kept: [kept('license-server', 90, 'web'), kept('s3-secret', 20, 'app')] },
        ] },
        { service_id: ci.service_id, label: ci.label, programs: [
          { program: 'cat-ci-agent', name: 'CI agent', local: false, kept: [kept('github-token', 6, 'cli'), kept('npm-token', 6, 'cli'), kept('webhook-secret', 33, 'app')], asked: ['sentry-dsn'] },
        ] },
      ],
      gone: [{ service_id: d.hex(16), programs: [{ program: 'cat-feed-reader', name: 'Feed reader', kept: [kept('miniflux-key', 120, 'app')] }] }],
      oxq: { programs: [
        { program: 'local mytool', name: 'mytool', local: true, kept: [kept('openweather-key', 14, 'cli')] },
        { program: 'local backup-sync', name: 'backup-sync', local: true, kept: [kept('b2-app-key', 61, 'app'), kept('restic-password', 61, 'app')] },
      ] },
    }
    this.keeperMachines = [
      { id: build.service_id, label: build.label, persona: 'you' },
      { id: ci.service_id, label: ci.label, persona: 'you' },
      { id: `pc-${d.hex(8)}`, label: 'studio-mac', persona: 'you' },
      { id: `pc-${d.hex(8)}`, label: 'Dana’s laptop', persona: 'Dana' },
    ]
    this.keeper = {
      keys: [
        { name: 'release-signing', kind: 'ed25519', created_unix_ms: this.wallMs - 86_400_000 * 210 },
        { name: 'git-commits', kind: 'ed25519', created_unix_ms: this.wallMs - 86_400_000 * 95 },
        { name: 'webhook-hmac', kind: 'hmac', created_unix_ms: this.wallMs - 86_400_000 * 30 },
        { name: 'backup-unseal', kind: 'xwing', created_unix_ms: this.wallMs - 86_400_000 * 12 },
      ],
      grants: [{ id: `kg-${d.hex(10)}`, program: 'local brackwel', machine_label: 'Build box', op: 'sign', key: 'git-commits', once: false, until_unix_ms: this.wallMs + 86_400_000 * 21 }],
      stopped: [{ program: 'local noisy-bot', machine: `pc-${d.hex(8)}`, machine_label: 'Old laptop' }],
      audit: [],
    }
    this.vault = {
      kept: [
        { program: 'cat-signer', name: 'signing-key', requesters: ['this computer', 'Build box', 'studio-mac'] },
        { program: 'cat-ci-agent', name: 'deploy-token', requesters: ['CI runner'] },
        { program: 'cat-render-farm', name: 'license-server', requesters: [], reported_deleted_unix_ms: this.wallMs - 86_400_000 * 4 },
      ],
      runs: [],
      checkedAt: this.wallMs - 42_000,
    }
    for (let i = 0; i < 8; i++) this.vault.runs.push(this.vaultRun(this.wallMs - (8 - i) * 900_000))
  }

  vaultRun(at) {
    const d = this.dice
    const ok = d.chance(0.85)
    return {
      at_unix_ms: at,
      verdict: ok ? 'ok' : 'denied',
      program: d.pick(['cat-signer', 'cat-ci-agent']),
      machine: d.pick(['Build box', 'CI runner', '']),
      used: ok ? [d.pick(['signing-key', 'deploy-token'])] : [],
      ...(ok ? {} : { message: 'the machine is not on the secret’s list' }),
    }
  }

  keeperAnswered(record, program, machine, answer) {
    const k = this.keeper
    const verdict = { allow_once: 'ok', allow_30_days: 'ok', decline: 'keeper_denied', stop_asking: 'keeper_denied', timed_out: 'keeper_stale' }[answer]
    const line = {
      handle: record.id, verdict, program_name: record.program_name, machine_label: record.machine_label,
      machine_persona: record.machine_persona, machine: machine.id, op: record.op, key: record.key, at_unix_ms: this.wallMs,
      can_allow: verdict !== 'ok',
    }
    if (verdict !== 'ok') {
      line.allow = { title: `Let ${record.program_name} ${opPhrase(record.op, record.key)}?`, body: `It asked from ${record.machine_label} and was refused.`, reassurance: 'You can take it back under Allowed.' }
    }
    k.audit.unshift(line)
    if (k.audit.length > 100) k.audit.length = 100
    if (answer === 'allow_30_days') {
      k.grants.unshift({ id: `kg-${this.dice.hex(10)}`, program, machine_label: machine.label, op: record.op, key: record.key, once: false, until_unix_ms: this.wallMs + 30 * 86_400_000 })
      if (k.grants.length > 5) k.grants.length = 5
    }
    if (answer === 'stop_asking' && !k.stopped.some((s) => s.program === program && s.machine === machine.id)) {
      k.stopped.unshift({ program, machine: machine.id, machine_label: machine.label })
      if (k.stopped.length > 3) k.stopped.length = 3
    }
  }

  /** What changes with no event: machines waking and sleeping, vault runs, connected apps. */
  slowChanges() {
    const d = this.dice
    const machine = d.pick(this.machines.filter((m) => m.state !== 'stopped'))
    machine.state = machine.state === 'resident' ? 'parked' : 'resident'
    this.vault.runs.unshift(this.vaultRun(this.wallMs))
    this.vault.checkedAt = this.wallMs
    if (this.vault.runs.length > 30) this.vault.runs.length = 30
    this.attachedClients = d.int(2, 4)
    return d.real(45000, 90000)
  }

  // ---- the studio ---------------------------------------------------------------------

  setUpStudio() {
    const d = this.dice
    this.trained = []
    const chat = this.chatModels().filter((m) => !m.vision)
    const loaded = chat.find((m) => m.size_bytes < 6 * GB) ?? chat[0]
    this.engine = {
      uptimeAtStart: d.int(2, 30) * 3_600_000,
      loaded: { name: loaded.name, ref: this.refOf(loaded.name) },
      generations: d.int(300, 2000),
      loads: d.int(5, 40),
      image: null,
      decide: null,
    }
    this.defaultChat = loaded.name
    this.runs = new Map()
  }

  /** What the engine knows of a chat model: from the catalog, or the record of one trained here. */
  refOf(name) {
    const kept = this.catalog.find((r) => r.name === name)
    if (kept) return kept
    const trained = this.trained.find((m) => m.name === name) ?? { size_bytes: 1_650_000_000, context_len: 32768 }
    return { name, size_bytes: trained.size_bytes, context_len: trained.context_len, _layers: 28, _hidden: 1536 }
  }

  engineMs() {
    return Math.round(this.engine.uptimeAtStart + this.simMs)
  }

  modelInfo(ref) {
    return { name: ref.name, layers: ref._layers || 28, layer_kinds: ['attention', 'mlp'], hidden_size: ref._hidden || 2048, context_len: ref.context_len || 32768, supports_layer_trace: true, engine: 'candle' }
  }

  /** Records a run's step and sends it as a `studio.run` event. */
  runPhase(id, kind, phase, model, extra = {}) {
    const t = this.engineMs()
    this.runs.set(id, { run_id: id, kind, phase, model, t_ms: t, message: null })
    this.emit({ event: 'studio.run', run_id: id, kind, phase, model, t_ms: t, message: null, ...extra })
  }

  endRun(id, phase, message = null) {
    const run = this.runs.get(id)
    run.phase = phase
    run.t_ms = this.engineMs()
    run.message = message
    run.ended = this.simMs
    const ended = [...this.runs.values()].filter((r) => r.ended !== undefined)
    if (ended.length > ENDED_RUNS_KEPT) {
      ended.sort((a, b) => a.ended - b.ended)
      for (const old of ended.slice(0, ended.length - ENDED_RUNS_KEPT)) this.runs.delete(old.run_id)
    }
  }

  chatRun(lane) {
    const d = this.dice
    const id = `run-${d.hex(12)}`
    const local = this.chatModels().filter((m) => !m.trained || d.chance(0.5))
    const model = d.chance(CHAT_OTHER_MODEL) ? d.pick(local).name : this.engine.loaded.name
    this.runPhase(id, 'chat', 'queued', model)
    this.after(d.within(CHAT_QUEUED), () => {
      const ref = this.refOf(model)
      if (model === this.engine.loaded.name) return this.chatPrefill(lane, id, model, ref, null)
      this.runPhase(id, 'chat', 'loading', model)
      const loadMs = Math.round(d.within(CHAT_LOAD))
      this.after(loadMs, () => {
        this.engine.loaded = { name: model, ref }
        this.engine.loads++
        this.chatPrefill(lane, id, model, ref, loadMs)
      })
    })
  }

  chatPrefill(lane, id, model, ref, loadMs) {
    const d = this.dice
    const prefillStart = this.engineMs()
    this.runPhase(id, 'chat', 'prefill', model, { model_info: this.modelInfo(ref), ...(loadMs === null ? {} : { load_ms: loadMs }) })
    const promptTokens = d.int(40, 1800)
    this.after(d.within(CHAT_PREFILL), () => {
      this.emit({ event: 'studio.prefill', run_id: id, t_ms: this.engineMs(), prompt_tokens: promptTokens })
      this.runPhase(id, 'chat', 'generating', model)
      const tokens = answerTokens(d, d.int(...CHAT_TOKENS))
      const rate = d.within(CHAT_TOKENS_PER_SECOND)
      const stopAt = d.chance(CHAT_STOPPED) ? d.int(10, tokens.length - 1) : null
      const run = { lane, id, model, ref, tokens, rate, stopAt, seq: 0, text: '', times: [], prefillStart, promptTokens, loadMs, firstAt: null }
      this.after(this.tokenGap(rate), () => this.chatToken(run))
    })
  }

  tokenGap(rate) {
    return (1000 / rate) * this.dice.real(0.8, 1.2)
  }

  chatToken(run) {
    const piece = run.tokens[run.seq]
    const t = this.engineMs()
    this.emit({ event: 'studio.token', run_id: run.id, seq: run.seq, text: piece, t_ms: t })
    run.text += piece
    run.times.push(t)
    run.firstAt ??= t
    run.seq++
    if (run.stopAt !== null && run.seq >= run.stopAt) {
      this.emit({ event: 'studio.failed', run_id: run.id, kind: 'chat', code: 'cancelled', message: 'The program that asked stopped it.' })
      this.endRun(run.id, 'cancelled', 'The program that asked stopped it.')
      return this.nextChat(run.lane)
    }
    if (run.seq < run.tokens.length) return this.after(this.tokenGap(run.rate), () => this.chatToken(run))
    const steps = run.times.slice(1).map((at, i) => at - run.times[i])
    const total = t - run.prefillStart
    const reason = run.tokens.length >= CHAT_TOKENS[1] + 20 ? 'length' : 'stop'
    this.emit({
      event: 'studio.done', run_id: run.id, kind: 'chat',
      result: { message: { role: 'assistant', content: run.text }, done_reason: reason },
      stats: {
        tokens_per_second: +(run.seq / Math.max(0.001, (t - run.firstAt) / 1000)).toFixed(2),
        time_to_first_token_ms: run.firstAt - run.prefillStart,
        prefill_tokens_per_second: +(run.promptTokens / Math.max(0.001, (run.firstAt - run.prefillStart) / 1000)).toFixed(1),
        prompt_tokens: run.promptTokens, generated_tokens: run.seq, reused_tokens: Math.round(run.promptTokens * 0.6),
        reused_model: run.loadMs === null, load_ms: run.loadMs ?? 0, total_ms: total, context_len: run.ref.context_len,
        context_used: run.promptTokens + run.seq, step_ms: steps, engine: 'candle',
      },
    })
    this.endRun(run.id, 'done')
    this.engine.generations++
    this.nextChat(run.lane)
  }

  nextChat(lane) {
    this.after(this.dice.within(CHAT_GAP), () => this.chatRun(lane))
  }

  pictureRun() {
    const d = this.dice
    this.pictures ??= { preview: landscapePng(192, 12, new Dice(d.int(1, 1e9))), result: landscapePng(512, 4, new Dice(d.int(1, 1e9))) }
    const id = `run-${d.hex(12)}`
    const model = PICTURE_MODELS[0].name
    const steps = d.int(...PICTURE_STEPS)
    const seed = d.int(0, 2 ** 32 - 1)
    const guidance = d.pick([3.5, 4, 5, 7])
    const started = this.simMs
    const elapsed = () => Math.round(this.simMs - started)
    const progress = (stage, step) => this.emit({ event: 'studio.image.progress', run_id: id, stage, step, steps, elapsed_ms: elapsed() })
    const timings = {}
    this.runPhase(id, 'image', 'queued', model)
    this.engine.image = model
    this.after(200, () => {
      this.runPhase(id, 'image', 'loading', model)
      progress('loading_text_encoder', 0)
      this.after(d.real(600, 1200), () => {
        progress('encoding_prompt', 0)
        this.after(d.real(200, 400), () => {
          timings.encode_ms = elapsed()
          progress('loading_denoiser', 0)
          this.after(d.real(800, 1500), () => {
            this.runPhase(id, 'image', 'denoising', model)
            const denoiseFrom = this.simMs
            let last = this.simMs
            const denoise = (step) => {
              progress('denoising', step)
              if (step % PICTURE_PREVIEW_EVERY === 0 || step === steps) {
                const left = 1 - step / steps
                this.emit({
                  event: 'studio.image.preview', run_id: id, step, steps, step_ms: Math.round(this.simMs - last),
                  velocity_rms: +(0.4 + 1.6 * left).toFixed(3), change_rms: +(0.02 + 0.3 * left).toFixed(3),
                  png_base64: this.pictures.preview, method: 'decoded', sigma: +left.toFixed(3), width: 192, height: 192,
                })
              }
              last = this.simMs
              if (step < steps) return this.after(d.within(PICTURE_STEP_MS), () => denoise(step + 1))
              timings.denoise_ms = Math.round(this.simMs - denoiseFrom)
              progress('loading_decoder', step)
              this.after(300, () => {
                this.runPhase(id, 'image', 'decoding', model)
                progress('decoding', step)
                this.after(d.real(500, 900), () => {
                  const total = elapsed()
                  this.emit({
                    event: 'studio.done', run_id: id, kind: 'image',
                    result: { png_base64: this.pictures.result, seed, width: 512, height: 512, steps, guidance, model, prompt_tokens: d.int(9, 40), prompt_truncated: 0, evicted: [] },
                    stats: { total_ms: total, timings: { load_ms: 1400, prompt_cached: false, encode_ms: timings.encode_ms, denoise_ms: timings.denoise_ms, decode_ms: 700, steps_per_second: +(steps / (timings.denoise_ms / 1000)).toFixed(2), total_ms: total } },
                  })
                  this.endRun(id, 'done')
                  this.engine.image = null
                  this.after(d.within(PICTURE_GAP), () => this.pictureRun())
                })
              })
            }
            this.after(d.within(PICTURE_STEP_MS), () => denoise(1))
          })
        })
      })
    })
  }

  decideRun() {
    const d = this.dice
    const id = `run-${d.hex(12)}`
    const model = 'wuvo-small'
    const started = this.simMs
    this.engine.decide = model
    this.runPhase(id, 'decide', 'prefill', model)
    this.after(d.real(300, 1100), () => {
      const topic = d.pick(['billing', 'bug', 'feature request', 'account'])
      const others = ['billing', 'bug', 'feature request', 'account'].filter((t) => t !== topic)
      const sure = d.real(0.55, 0.95)
      const spread = (1 - sure) / 3
      const total = Math.round(this.simMs - started)
      this.emit({
        event: 'studio.done', run_id: id, kind: 'decide',
        result: {
          answers: [
            { id: 'topic', type: 'choice', choice: topic, probabilities: [[topic, +sure.toFixed(3)], ...others.map((o) => [o, +spread.toFixed(3)])], confidence: +sure.toFixed(3), act_probability: +(sure * 0.9).toFixed(3), calibration: 'default', tokens: d.int(80, 600), raw_logits: [2.1, -0.4, -1.2, -0.9] },
            { id: 'urgency', type: 'score', score: +d.real(0, 3).toFixed(2), probabilities: [['0', 0.2], ['1', 0.4], ['2', 0.3], ['3', 0.1]], confidence: 0.62, act_probability: 0.7, calibration: 'default', tokens: d.int(80, 600), raw_logits: [0.3, 1.1, 0.6, -0.8] },
            { id: 'needs-a-person', type: 'noul', noul: +d.real(0, 1).toFixed(3), probabilities: [['no', 0.64], ['yes', 0.36]], confidence: 0.64, act_probability: 0.58, calibration: 'default', tokens: d.int(80, 600), raw_logits: [0.58] },
          ],
          multilingual: true,
        },
        stats: { prompt_tokens: d.int(80, 600), decide_ms: Math.max(1, total - 40), load_ms: 0, total_ms: total },
      })
      this.endRun(id, 'done')
      this.after(d.within(DECIDE_GAP), () => this.decideRun())
    })
  }

  // ---- training ----------------------------------------------------------------------

  setUpTraining() {
    const d = this.dice
    this.jobs = []
    const day = 86_400_000
    for (let i = 0; i < 4; i++) {
      const plan = TRAINING_PLANS[(i + 1) % TRAINING_PLANS.length]
      const state = ['done', 'done', 'stopped', 'failed'][i]
      const job = this.newJob(plan, this.wallMs - (4 - i) * day * 2)
      job.state = state
      job.finished_at_ms = job.created_at_ms + 3_600_000
      job.progress.step = state === 'done' ? job.progress.total_steps : Math.round(job.progress.total_steps * 0.4)
      job.progress.loss = +(state === 'done' ? d.real(0.5, 0.9) : d.real(1.1, 1.6)).toFixed(4)
      job.progress.best_loss = job.progress.loss
      job.progress.eta_ms = 0
      if (state === 'done') {
        const digest = `sha256:${d.hex(64)}`
        job.result = { imported: { digest, name: job.name }, quantization: 'q8_0', size_bytes: 1_650_000_000 }
        this.trained.push({ name: job.name, digest, quantization: 'q8_0', context_len: 32768, size_bytes: 1_650_000_000, vision: false, trained: true, locally_imported: true, license: 'apache-2.0', family: 'brindle', architecture: 'qwen2' })
      }
      if (state === 'failed') job.error = { message: 'out of memory on the graphics card at step 212: try a smaller batch or a shorter max_seq_length' }
      this.jobs.push(job)
    }
    // A job already training when the world starts, so its curves move at once.
    const job = this.newJob(TRAINING_PLANS[0], this.wallMs - 180_000)
    job.state = 'training'
    this.jobs.push(job)
    this.active = { job, metrics: [], evals: [], log: [], lastStateAt: -Infinity, failsAt: null, lossFloor: d.real(0.45, 0.8) }
    const steps = d.int(60, 140)
    for (let s = 1; s <= steps; s++) this.recordStep(s, 200)
    this.active.log.push({ level: 'info', message: `training ${job.progress.total_params.toLocaleString('en')} parameters, ${job.progress.trainable_params.toLocaleString('en')} of them trainable` })
  }

  newJob(plan, createdAt) {
    const d = this.dice
    const base = d.pick(TRAINING_BASES.filter((b) => !b.gated))
    const total = d.int(...TRAIN_STEPS)
    const trainExamples = Math.round(plan.rows * 0.95)
    return {
      id: `job-${d.hex(10)}`,
      name: `${plan.name}-v${d.int(2, 9)}`,
      kind: plan.kind,
      state: 'queued',
      created_at_ms: createdAt,
      dry_run: false,
      message: '',
      error: null,
      base: { hf_repo: base.repo },
      dataset: { path: plan.data, rows: plan.rows },
      hyper: { epochs: 3, learning_rate: 0.0002, batch_size: 1, max_seq_length: 2048, gradient_accumulation_steps: 4, warmup_fraction: 0.03, max_grad_norm: 1, lora_rank: 16, lora_alpha: 32, lora_targets: ['q_proj', 'k_proj', 'v_proj', 'o_proj'], checkpoint_interval: 100, eval_interval: TRAIN_EVAL_EVERY_STEPS, seed: 0 },
      progress: { step: 0, total_steps: total, epoch: 0, eta_ms: 0, elapsed_ms: 0, loss: 0, best_loss: 0, tokens_per_second: 0, trainable_params: 9_232_384, total_params: 1_552_946_688, device: 'cuda' },
      dataset_stats: { train_examples: trainExamples, val_examples: plan.rows - trainExamples, trained_tokens: 0, total_tokens: trainExamples * 412, longest: 2048, truncated: d.int(0, 30), skipped: d.int(0, 5) },
      download: null,
      teacher: plan.kind === 'distill' ? { done: plan.rows, total: plan.rows, generated_tokens: plan.rows * 380, tokens_per_second: 41.5 } : null,
      result: null,
    }
  }

  /** One optimiser step of the active job: its metric point and the job's progress. */
  recordStep(step, stepMs) {
    const d = this.dice
    const a = this.active
    const p = a.job.progress
    const loss = a.lossFloor + 1.9 * Math.exp(-step / 140) + d.real(-0.12, 0.12)
    const previous = a.metrics.length ? a.metrics[a.metrics.length - 1][2] : loss
    const ema = previous + 0.1 * (loss - previous)
    const warm = Math.max(1, Math.round(p.total_steps * 0.03))
    const lr = step < warm ? (0.0002 * step) / warm : 0.0002 * 0.5 * (1 + Math.cos((Math.PI * (step - warm)) / (p.total_steps - warm)))
    const tokensPerSecond = d.real(1800, 2300)
    const point = [step, +loss.toFixed(4), +ema.toFixed(4), +lr.toExponential(3), +d.real(0.3, 1.4).toFixed(3), +tokensPerSecond.toFixed(1), Math.round(stepMs)]
    a.metrics.push(point)
    p.step = step
    p.epoch = +((step / p.total_steps) * a.job.hyper.epochs).toFixed(2)
    p.elapsed_ms += Math.round(stepMs)
    p.eta_ms = Math.round((p.total_steps - step) * mean(TRAIN_STEP_MS))
    p.loss = point[1]
    p.best_loss = p.best_loss ? Math.min(p.best_loss, point[1]) : point[1]
    p.tokens_per_second = point[5]
    a.job.dataset_stats.trained_tokens = Math.min(a.job.dataset_stats.total_tokens * 3, a.job.dataset_stats.trained_tokens + Math.round(tokensPerSecond * stepMs / 1000))
    return point
  }

  jobLog(level, message) {
    const a = this.active
    a.log.push({ level, message })
    if (a.log.length > 500) a.log.splice(0, a.log.length - 500)
    this.emit({ event: 'train.log', id: a.job.id, level, message })
  }

  trainState() {
    this.emit({ event: 'train.state', job: structuredClone(this.active.job) })
    this.active.lastStateAt = this.simMs
  }

  /** Sends the active job's state once a second while it moves. */
  trainingStateTick() {
    const a = this.active
    if (a && !['done', 'failed', 'stopped'].includes(a.job.state) && this.simMs - a.lastStateAt >= TRAIN_STATE_EVERY - 1) this.trainState()
    return TRAIN_STATE_EVERY
  }

  /** The active job's next move: a training step, or the next state of its life. */
  trainingStep() {
    const d = this.dice
    const a = this.active
    const job = a.job
    const p = job.progress
    const to = (state, wait, then) => {
      job.state = state
      this.trainState()
      this.after(wait, then)
    }
    switch (job.state) {
      case 'queued':
        return to('downloading', d.real(1000, 3000), () => this.trainingDownload())
      case 'preparing':
        this.jobLog('info', `read ${job.dataset.rows} rows: ${job.dataset_stats.train_examples} to train on, ${job.dataset_stats.val_examples} held back`)
        return to('training', d.real(1500, 3000), () => this.trainingStep())
      case 'training': {
        const stepMs = d.within(TRAIN_STEP_MS)
        this.after(stepMs, () => {
          const step = p.step + 1
          const point = this.recordStep(step, stepMs)
          this.emit({ event: 'train.metric', id: job.id, point: [...point] })
          if (step % TRAIN_EVAL_EVERY_STEPS === 0) {
            const valLoss = +(point[2] + d.real(0.02, 0.15)).toFixed(4)
            a.evals.push([step, valLoss])
            this.emit({ event: 'train.eval', id: job.id, step, val_loss: valLoss })
            this.jobLog('info', `step ${step}: held-back loss ${valLoss}`)
          } else if (step % TRAIN_LOG_EVERY_STEPS === 0) {
            this.jobLog('info', `step ${step}/${p.total_steps} loss ${point[1]} lr ${point[3]} ${Math.round(point[5])} tok/s`)
          }
          if (step % job.hyper.checkpoint_interval === 0) this.jobLog('info', `checkpoint saved at step ${step}`)
          if (a.failsAt !== null && step >= a.failsAt) {
            job.state = 'failed'
            job.finished_at_ms = this.wallMs
            job.error = { message: `out of memory on the graphics card at step ${step}: try a smaller batch or a shorter max_seq_length` }
            p.eta_ms = 0
            this.jobLog('error', job.error.message)
            this.trainState()
            return this.after(d.within(TRAIN_GAP), () => this.nextJob())
          }
          if (step >= p.total_steps) {
            p.eta_ms = 0
            this.jobLog('info', 'training finished; saving the model')
            return to('exporting', d.real(3000, 6000), () => this.trainingStep())
          }
          this.trainingStep()
        })
        return
      }
      case 'exporting':
        this.jobLog('info', `saved as ${job.name} (q8_0)`)
        return to('importing', d.real(2000, 4000), () => this.trainingStep())
      case 'importing': {
        const digest = `sha256:${d.hex(64)}`
        job.state = 'done'
        job.finished_at_ms = this.wallMs
        job.result = { imported: { digest, name: job.name }, quantization: 'q8_0', size_bytes: 1_650_000_000 + d.int(0, 2e8) }
        this.trained.push({ name: job.name, digest, quantization: 'q8_0', context_len: 32768, size_bytes: job.result.size_bytes, vision: false, trained: true, locally_imported: true, license: 'apache-2.0', family: 'brindle', architecture: 'qwen2' })
        if (this.trained.length > 3) this.trained.shift()
        this.jobLog('info', `added ${job.name} to this computer`)
        this.trainState()
        return this.after(d.within(TRAIN_GAP), () => this.nextJob())
      }
    }
  }

  trainingDownload() {
    const d = this.dice
    const job = this.active.job
    const total = d.int(9e8, 3.2e9)
    job.download = { file: 'model.safetensors', have_bytes: 0, total_bytes: total }
    const fetch = () => {
      job.download.have_bytes = Math.min(total, job.download.have_bytes + d.int(40e6, 90e6))
      if (job.download.have_bytes < total) return this.after(500, fetch)
      job.download = null
      job.state = 'preparing'
      this.trainState()
      this.after(d.real(2000, 4000), () => this.trainingStep())
    }
    this.after(500, fetch)
  }

  nextJob() {
    const d = this.dice
    const job = this.newJob(d.pick(TRAINING_PLANS), this.wallMs)
    this.jobs.push(job)
    // The list keeps the newest jobs; older finished ones were removed.
    while (this.jobs.length > 8) this.jobs.shift()
    this.active = { job, metrics: [], evals: [], log: [], lastStateAt: this.simMs, failsAt: d.chance(1 / 6) ? d.int(50, job.progress.total_steps - 10) : null, lossFloor: d.real(0.45, 0.8) }
    this.emit({ event: 'train.state', job: structuredClone(job) })
    this.after(d.real(1500, 3000), () => this.trainingStep())
  }

  // ---- publishing ----------------------------------------------------------------------

  setUpPublishing() {
    const d = this.dice
    const day = 86400
    this.published = this.chatModels().slice(0, 4).map((m, i) => ({
      name: `${m.name}-${USER}`, digest: m.digest, visibility: ['kelmar', 'private', 'public', 'kelmar'][i], family: m.family,
      quantization: m.quantization, license: m.license, description: ['Answers in the family’s house style.', '', 'Tuned for commit messages.', 'Garden questions, answered briefly.'][i],
      size_bytes: m.size_bytes, status: 'published', published_at_unix: this.unix - day * (30 - i * 6), created_at_unix: this.unix - day * (31 - i * 6),
    }))
    this.publishJobs = [
      { id: `pub-${d.hex(10)}`, name: `garden-helper-${USER}`, state: 'failed', visibility: 'kelmar', started_at_ms: this.wallMs - 86_400_000, sent_bytes: 610_000_000, total_bytes: 1_640_000_000, bytes_per_second: 0, eta_ms: 0, error: { message: 'upload interrupted: connection reset by peer' }, model: null },
    ]
    this.publishing = null
    this.after(d.real(500, 3000), () => this.startPublish())
  }

  startPublish() {
    const d = this.dice
    // What people publish is mostly what they trained here, and small.
    const small = this.chatModels().filter((m) => m.size_bytes < 5 * GB)
    const trained = small.filter((m) => m.trained)
    const model = d.pick(trained.length && d.chance(0.6) ? trained : small)
    const job = {
      id: `pub-${d.hex(10)}`, name: `${model.name}-${d.pick(['house', 'family', 'shared', USER])}`, state: 'hashing',
      visibility: d.pick(['private', 'kelmar', 'kelmar', 'public']), started_at_ms: this.wallMs, sent_bytes: 0,
      total_bytes: model.size_bytes, bytes_per_second: 0, eta_ms: 0, error: null, model: null,
    }
    this.publishJobs.push(job)
    while (this.publishJobs.length > 6) this.publishJobs.shift()
    this.publishing = { job, model, hashUntil: this.simMs + d.real(3000, 6000), outcome: d.weighted([[12, 'done'], [1, 'failed'], [1, 'cancelled']]), stepsLeft: 0 }
  }

  publishTick() {
    const d = this.dice
    const next = d.within(PUBLISH_STATE_EVERY)
    const pub = this.publishing
    if (!pub) return next
    const job = pub.job
    if (job.state === 'hashing' && this.simMs >= pub.hashUntil) job.state = 'uploading'
    else if (job.state === 'uploading') {
      job.bytes_per_second = Math.round(d.real(18e6, 34e6))
      job.sent_bytes = Math.min(job.total_bytes, job.sent_bytes + Math.round(job.bytes_per_second * (next / 1000)))
      job.eta_ms = Math.round(((job.total_bytes - job.sent_bytes) / job.bytes_per_second) * 1000)
      if (pub.outcome !== 'done' && job.sent_bytes > job.total_bytes * 0.4) {
        job.state = pub.outcome
        job.bytes_per_second = 0
        job.eta_ms = 0
        if (pub.outcome === 'failed') job.error = { message: 'upload interrupted: connection reset by peer' }
      } else if (job.sent_bytes >= job.total_bytes) {
        job.state = 'completing'
        job.bytes_per_second = 0
        pub.stepsLeft = 4
      }
    } else if (job.state === 'completing' && --pub.stepsLeft <= 0) {
      job.state = 'publishing'
      pub.stepsLeft = 4
    } else if (job.state === 'publishing' && --pub.stepsLeft <= 0) {
      job.state = 'done'
      job.model = {
        name: job.name, digest: pub.model.digest, visibility: job.visibility, family: pub.model.family, quantization: pub.model.quantization,
        license: pub.model.license, description: 'Published from this computer.', size_bytes: job.total_bytes, status: 'published',
        published_at_unix: this.unix, created_at_unix: Math.floor(job.started_at_ms / 1000),
      }
      this.published = [job.model, ...this.published.filter((m) => m.name !== job.name)].slice(0, 10)
    }
    this.emit({ event: 'publish.state', job: structuredClone(job) })
    if (['done', 'failed', 'cancelled'].includes(job.state)) {
      this.publishing = null
      this.after(d.within(PUBLISH_GAP), () => this.startPublish())
    }
    return next
  }

  // ---- replies -------------------------------------------------------------------------

  /** Every reply the pages and the approval window ask for, as the service would answer now. */
  replies() {
    return structuredClone({
      status: this.statusReply(),
      'front_end.identify': {},
      'sign_in.pending': { sign_ins: this.pendingSignIns() },
      'grants.list': { grants: this.grants },
      'capabilities.list': { capabilities: this.capabilities },
      'audit.recent': { records: this.audit },
      'audit.verify': { verified: this.auditSeq },
      'plugins.list': { plugins: PLUGINS },
      diagnostics: this.diagnosticsReply(),
      'net.get': this.netReply(),
      'serve.get': this.serveReply(),
      'models.list': this.modelsReply(),
      'models.available': { refs: this.catalog.map(publicRef), next_page_token: '' },
      'pool.get': this.poolReply(),
      'pool.status': this.poolReply(),
      'mesh.get': this.meshReply(),
      'machines.list': { machines: this.machines, others: 2 },
      'secrets.overview': this.secretsReply(),
      'keeper.state': { enabled: true, persona: 'you', keys: this.keeper.keys, grants: this.keeper.grants, stopped: this.keeper.stopped },
      'keeper.audit': { lines: this.keeper.audit },
      'vault.status': { reachable: true, service: `vault.${HUB}`, measurement: 'b3f1c0de9a7e44d1a0b2', checked_at_unix_ms: this.vault.checkedAt },
      'vault.runs': { runs: this.vault.runs },
      'vault.kept': { kept: this.vault.kept },
      'studio.models': { chat: this.chatModels(), pictures: PICTURE_MODELS, decision: DECISION_MODELS, defaults: { chat: this.defaultChat, image: PICTURE_MODELS[0].name, decide: DECISION_MODELS[0].name } },
      'studio.engine': this.engineReply(),
      'studio.runs': { runs: [...this.runs.values()].map(({ ended, ...run }) => run) },
      'train.list': { jobs: this.jobs },
      'train.get': { job: this.active.job, metrics: { steps: this.active.metrics, evals: this.active.evals }, log: this.active.log },
      'train.bases': { bases: TRAINING_BASES },
      'publish.list': { jobs: this.publishJobs, published: this.published },
    })
  }

  statusReply() {
    return {
      session_state: this.session, enrolled: true, kill_switch_engaged: false, hub_root_domain: HUB,
      display_name: THIS_COMPUTER, device_id: this.deviceId, backend: 'software',
      leaf_not_after_unix: Math.floor(this.startMs / 1000) + 86400 * 19, attached_clients: this.attachedClients,
      pending_approvals: this.open.approval.size, broken: false, ops: OPS,
      ...(this.version ? { version: this.version } : {}),
    }
  }

  diagnosticsReply() {
    return {
      checks: [
        { id: 'socket', label: 'Control socket', status: 'ok', detail: 'Answering on the user socket.' },
        { id: 'session', label: 'Session with your Kelmar', status: this.session === 'connected' ? 'ok' : 'warn', detail: this.session === 'connected' ? `Connected to wss://relay.${HUB}.` : 'Reconnecting.' },
        { id: 'clock', label: 'Clock', status: 'ok', detail: 'Within 40 ms of your Kelmar.' },
        { id: 'disk', label: 'Space for models', status: 'info', detail: `${(this.residentBytes() / GB).toFixed(1)} GB of ${(this.models.budget / GB).toFixed(1)} GB used.` },
        { id: 'leaf', label: 'Certificate', status: 'ok', detail: 'Renews in 19 days.' },
        { id: 'gpu', label: 'Graphics card', status: 'warn', detail: 'The driver is older than the one the engine was built for; it works, but slower.' },
      ],
      generated_at_unix: this.unix,
      daemon: { version: this.version ?? '0.5.15', os: 'linux x86_64' },
      enrollment: { device_id: this.deviceId, hub_root_domain: HUB },
      session: { state: this.session, parked: false, endpoint: `wss://relay.${HUB}/v1/device`, dial_attempts: 1, last_connected_unix: Math.floor(this.startMs / 1000) - 5400 },
      capabilities: { enabled: this.capabilities.filter((c) => c.enabled).length, total: this.capabilities.length },
      grants: { total: this.grants.length },
      activity: { kill_switch_engaged: false },
    }
  }

  netReply() {
    const c = this.net.config
    return {
      config: c,
      power: { on_battery: false, pause_on_battery: c.pause_on_battery, auto_paused: false },
      detected: { cpu_cores: 16, memory_bytes: 64 * GiB, gpu: { name: 'Corvane RX 7700 (12 GB)', backend: 'cuda', memory_budget_bytes: 10 * GiB, vendor: 'corvane' } },
      offer: { enabled: c.enabled, paused: c.paused, cpu_cores: c.cpu_cores, memory_bytes: c.memory_bytes, max_concurrent: c.max_concurrent },
      recent_runs: this.net.recent,
      running_attempts: this.net.running.length,
      kill_switch_engaged: false,
      cache_bytes: this.net.cacheBytes,
    }
  }

  serveReply() {
    const c = this.serve.config
    const midnight = new Date(this.wallMs)
    midnight.setUTCHours(24, 0, 0, 0)
    return {
      config: { enabled: c.enabled, paused: c.paused, max_concurrent_requests: c.max_concurrent_requests, max_services: c.max_services, kv_quota_bytes: c.kv_quota_bytes, pause_on_battery: c.pause_on_battery, disabled_services: c.disabled_services, egress_bytes_per_day: c.egress_bytes_per_day },
      power: { on_battery: false, pause_on_battery: c.pause_on_battery, auto_paused: false },
      kill_switch_engaged: false,
      channel: 'open',
      channel_health: { attempt: 0, last_error: '' },
      in_flight: this.serveInFlight(),
      kv_bytes_used: this.serveKvUsed(),
      services: this.serve.services.map(({ requests, ...s }) => ({ ...s, window: { requests } })),
      machines: { max_resident: c.max_resident_machines, idle_park_ms: c.machine_idle_park_ms, memory_bytes: c.machine_memory_bytes, tick_ms: c.unattended_tick_ms, resident_total_bytes: c.max_resident_machines * c.machine_memory_bytes, machine_bandwidth_bytes_per_second: c.machine_bandwidth_bytes_per_second, bandwidth_bytes_per_second: c.bandwidth_bytes_per_second },
      egress: { available: true, configured_bytes_per_day: c.egress_bytes_per_day, state: 'lending', resets_in_secs: Math.floor((midnight.getTime() - this.wallMs) / 1000), today_bytes: this.serve.egressToday, bytes_per_day: c.egress_bytes_per_day },
      card: { found: true, lends: c.machine_gpu, lends_on_battery: c.machine_gpu_on_battery, machine_bytes: c.machine_gpu_memory_bytes, total_bytes: c.machine_gpu_total_bytes, memory_bytes: 12 * GiB, summary: 'Corvane RX 7700 · 12 GB', state: 'lending', shares_system_memory: false },
      bus: { state: 'sealing', summary: 'Messages to your other computers are sealed on this one.', chip_unused: false, turned_off: '', connection: { path: 'quic', sentence: 'Straight to your other computers.', problem: '', why: '' } },
    }
  }

  modelsReply() {
    const pull = this.models.pull
    return {
      config: { disk_budget_bytes: this.models.budget, auto_evict: true },
      resident: this.models.resident.map(({ ref, last_used_unix }) => ({
        digest: ref.digest, name: ref.name, size_bytes: ref.size_bytes, quantization: ref.quantization, last_used_unix,
        license: ref.license, mmproj_digest: ref.mmproj_digest, vision: ref.mmproj_digest !== '' && this.models.resident.some((m) => m.ref.digest === ref.mmproj_digest),
      })),
      resident_bytes: this.residentBytes(),
      in_flight: pull ? [{ digest: pull.ref.digest, name: pull.ref.name, have_bytes: pull.have, total_bytes: pull.ref.size_bytes }] : [],
      recent: this.models.recent,
      kill_switch_engaged: false,
      session_seen: true,
      model_key_count: 2,
    }
  }

  poolReply() {
    const pool = this.pool
    return {
      config: { enabled: true, memory_budget_bytes: null, listen_port: 47510, compute_port: 47511, encoding: 'f16', pause_on_battery: true, force_cpu: false, auto_up: true },
      memory_budget_bytes: 12 * GiB, memory_in_use_bytes: pool.inUse, detected_budget_bytes: 16 * GiB, kill_switch_engaged: false,
      listening: `${MESH_ADDRESS}:47510`, label: THIS_COMPUTER, address: MESH_ADDRESS, on_battery: false, thermal: pool.thermal,
      last_error: null, peers: pool.peers, plans: pool.plans,
      holding: pool.holding.map((h) => ({ ...h, forwards: pool.holdingForwards })),
    }
  }

  meshReply() {
    const now = this.wallMs
    const self = { is_self: true, exit_node: false, public_key: this.mesh.selfKey, label: THIS_COMPUTER, name: THIS_COMPUTER, online: true, last_handshake_secs: null, via_relay: false, address: MESH_ADDRESS, tx_bytes: 0, rx_bytes: 0 }
    return {
      config: { enabled: true, exit_node: false, use_exit: null, mesh_dns: true },
      engine: {
        state: 'connected',
        peers: [self, ...this.mesh.peers.map(({ handshakeAt, ...p }) => ({ ...p, last_handshake_secs: p.online ? Math.max(0, Math.floor((now - handshakeAt) / 1000)) : null }))],
        fqdn: `${THIS_COMPUTER}.mesh.${HUB}`, address: `${MESH_ADDRESS}/32`, public_endpoint: '198.51.100.24:41641',
        relay: { bound: true, addr: `relay.${HUB}:3478` }, mesh_dns_active: true, last_error: null,
        exit_serving: false, exit_route_active: false, dns_zone: `mesh.${HUB}`,
      },
      helper: { connected: true, outdated: false, last_error: null, version: '1.4.2', daemon_version: '1.4.2' },
      server_url: `https://mesh.${HUB}`,
      kill_switch_engaged: false,
    }
  }

  secretsReply() {
    return {
      store: { sentence: 'Kept in your login keyring, sealed with this computer’s key.', security_code: '7C1E-4B90', state: 'ok', problem: '', can_start_over: false },
      ...this.secrets,
    }
  }

  engineReply() {
    const active = [...this.runs.values()].filter((r) => r.ended === undefined)
    const ref = this.engine.loaded.ref
    return {
      installed: true, kill_switch_engaged: false, busy: active.some((r) => r.phase !== 'queued'), state: 'running', detail: null, device: 'cuda',
      slots: { chat: this.modelInfo(ref), embed: 'nomic-embed-1.5', decide: this.engine.decide, image: this.engine.image },
      engines: [{ name: 'candle', available: true, reason: '' }],
      rss_bytes: Math.round(ref.size_bytes * 1.08 + 900 * MiB + (this.engine.image ? 7.2 * GiB : 0)),
      machine: { total_memory_bytes: 64 * GiB, gpu: { name: 'Corvane RX 7700', busy_percent: Math.min(100, active.length * 27 + (this.engine.image ? 30 : 0)) } },
      generations: this.engine.generations, loads: this.engine.loads, uptime_ms: this.engineMs(),
      queued_runs: active.filter((r) => r.phase === 'queued').length,
    }
  }
}

// ---- helpers and fixed lists used above ------------------------------------------------

const KEEPER_PROGRAMS = ['local brackwel', 'cat-signer', 'local deployctl', 'cat-backup-agent', 'cat-ci-agent']

const shortProgram = (program) => program.trim().split(' ').pop()

function opPhrase(op, key) {
  if (op === 'sign') return `sign with ${key}`
  if (op === 'mac') return `make message codes with ${key}`
  if (op === 'open') return `open sealed values with ${key}`
  if (op === 'public-key') return `read the public key of ${key}`
  return `use ${key}`
}

/** An answer of about `wanted` tokens, as the pieces a tokenizer gives. */
function answerTokens(dice, wanted) {
  const pieces = []
  let first = true
  while (pieces.length < wanted) {
    const sentence = dice.pick(SENTENCES)
    const text = (first ? '' : sentence.startsWith('1.') || sentence.endsWith(':') ? '\n' : ' ') + sentence
    first = false
    for (const match of text.matchAll(/\s*[\p{L}\p{N}’'-]+|\s*[^\s\p{L}\p{N}]|\n/gu)) {
      const word = match[0]
      // Long words come in two pieces, as they do from a real vocabulary.
      if (word.trim().length > 8) pieces.push(word.slice(0, word.length - 4), word.slice(-4))
      else pieces.push(word)
    }
  }
  return pieces
}

const DECISION_MODELS = [
  { name: 'wuvo-small', digest: 'sha256:5d0c8a1f9b2e4d6a8c0e2f4a6b8d0c2e4f6a8b0d2c4e6f8a0b2d4c6e8f0a2b4c', size_bytes: 612_000_000, configured: true, head: 'wuvo' },
  { name: 'rask-base', digest: 'sha256:9a1b3c5d7e9f1a3b5c7d9e1f3a5b7c9d1e3f5a7b9c1d3e5f7a9b1c3d5e7f9a1b', size_bytes: 1_240_000_000, configured: false, head: 'rask' },
]

const PLUGINS = [
  {
    id: 'quillmar', display_name: 'Quillmar notes', description: 'Searches and adds to the notes in your Quillmar vault, with summaries made on this computer.',
    state: 'active', capabilities: ['plugin.quillmar.search_notes', 'plugin.quillmar.append_note'],
    settings_schema: [
      { key: 'vault_path', label: 'Vault folder', description: 'Where your notes are.', kind: 'text', placeholder: `${HOME}/notes` },
      { key: 'summary_model', label: 'Model for summaries', description: 'A chat model kept on this computer.', kind: 'model', placeholder: 'brindle-1.5b-instruct' },
      { key: 'max_results', label: 'Results per search', description: 'At most this many notes come back.', kind: 'integer', placeholder: '20', min: 1, max: 200 },
    ],
    settings: { vault_path: `${HOME}/notes`, summary_model: null, max_results: 25 },
  },
  {
    id: 'ferrowind', display_name: 'Ferrowind review', description: 'Reads a change in a repository and leaves comments on it before you commit.',
    state: 'active', capabilities: ['plugin.ferrowind.review_diff'],
    settings_schema: [
      { key: 'strictness', label: 'How picky', description: 'What it comments on.', kind: 'choice', placeholder: 'normal', options: [{ value: 'relaxed', label: 'Relaxed', description: 'Only likely bugs.' }, { value: 'normal', label: 'Normal', description: 'Bugs and unclear code.' }, { value: 'strict', label: 'Strict', description: 'Style as well.' }] },
      { key: 'skip_generated', label: 'Skip generated files', description: 'Lock files and build output.', kind: 'boolean', placeholder: 'true' },
    ],
    settings: { strictness: 'normal', skip_generated: true },
  },
  {
    id: 'tallyhoop', display_name: 'Tallyhoop calendar', description: 'Finds free time across shared calendars and books rooms at the office.',
    state: 'active', capabilities: ['plugin.tallyhoop.find_free_time', 'plugin.tallyhoop.book_room'],
    settings_schema: [{ key: 'working_hours', label: 'Working hours', description: 'Meetings go inside these.', kind: 'text', placeholder: '09:00-17:30' }],
    settings: { working_hours: '08:30-16:00' },
  },
  {
    id: 'pellucid', display_name: 'Pellucid OCR', description: 'Reads the text in scanned pages and photos of documents.',
    state: 'active', capabilities: ['plugin.pellucid.ocr.page'],
    settings_schema: [{ key: 'languages', label: 'Languages', description: 'Codes, separated by commas.', kind: 'text', placeholder: 'en' }],
    settings: { languages: 'en,de' },
  },
  {
    id: 'gleaner', display_name: 'Gleaner', description: 'Saves web pages to your reading list as clean text.',
    state: 'active', capabilities: ['plugin.gleaner.clip_page'], settings_schema: [], settings: {},
  },
  {
    id: 'brassica', display_name: 'Brassica notebooks', description: 'Runs data notebooks on this computer and returns their results.',
    state: 'disabled', capabilities: [],
    settings_schema: [{ key: 'kernel', label: 'Kernel', description: 'Which interpreter runs the cells.', kind: 'choice', placeholder: 'python3', options: [{ value: 'python3', label: 'Python 3', description: '' }, { value: 'r', label: 'R', description: '' }] }],
    settings: {},
  },
  {
    id: 'marrowlink', display_name: 'Marrowlink home', description: 'Reads and switches the lights and plugs of your home hub.',
    state: { failed: 'could not reach the hub at 192.168.1.40: connection refused' }, capabilities: [],
    settings_schema: [{ key: 'hub_address', label: 'Hub address', description: 'On your home network.', kind: 'text', placeholder: '192.168.1.40' }],
    settings: { hub_address: '192.168.1.40' },
  },
  {
    id: 'sundial', display_name: 'Sundial time tracking', description: 'Notes which project you work on, from the windows you use.',
    state: 'disabled', capabilities: [], settings_schema: [{ key: 'idle_minutes', label: 'Idle after', description: 'Minutes without input.', kind: 'integer', placeholder: '5', min: 1 }],
    settings: { idle_minutes: 10 },
  },
]
