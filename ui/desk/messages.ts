// The messages a machine sends inside desk sequences: fields separated by
// ';', binary and free text in base64. Every check that decides whether a
// message is taken lives here; a refusal is a value with a word and a detail.
import { utf8Length } from '@/lib/utf8'
import { decodeBase64Strict, decodeUtf8Strict } from './bytes'
import { readFlatJson, type FlatValue } from './flatJson'

export type FailWord = 'malformed' | 'too-large' | 'bad-base64' | 'unknown'
export type Parsed<T> = { ok: true; value: T } | { ok: false; word: FailWord; detail: string }

export type WindowKind = 'tty' | 'fb' | 'ui'
export type WindowState = 'normal' | 'min' | 'max' | 'full'
export type FitMode = 'scale' | 'smooth' | 'exact'
export type Pair = [number, number]

export interface AppWindowRecord {
  fit: FitMode
  min?: Pair
  max?: Pair
  aspect?: Pair
  paste?: boolean
  copy?: boolean
  close?: boolean
}

export interface UiEnvelope {
  version: number
  /** The envelope after its version byte. */
  body: Uint8Array
}

export type WinMessage =
  | { op: 'open'; kind: WindowKind; w: number; h: number; title: string }
  | { op: 'title'; title: string }
  | { op: 'focus' | 'close' | 'fbclose' | 'uiclose' }
  | { op: 'geom'; x: number; y: number; w: number; h: number; z: number }
  | { op: 'state'; state: WindowState }
  | { op: 'tty'; data: Uint8Array }
  | { op: 'fb'; w: number; h: number; picture: string }
  | { op: 'ui'; envelope: UiEnvelope }
  | { op: 'notify'; text: string }
  | { op: 'app'; app: AppWindowRecord }
  | { op: 'copy'; text: string; nonce: string | null }
  | { op: 'closing'; on: boolean }

export type DeskMessage =
  | { t: 'caps?'; v: number }
  | { t: 'desk'; op: 'on'; v: number }
  | { t: 'desk'; op: 'off' }
  | { t: 'desk'; op: 'apps' | 'sync'; json: Uint8Array }
  | { t: 'desk'; op: 'refused'; text: string }
  | ({ t: 'win'; id: number } & WinMessage)
  | { t: 'fb'; w: number; h: number; picture: string }
  | { t: 'fbclose' }
  | { t: 'ui'; envelope: UiEnvelope }
  | { t: 'uiclose' }
  | { t: 'app' }
  | { t: 'copy' }

/** A refusal, thrown inside the parser only and turned into a value at its edge. */
class Refusal {
  constructor(
    readonly word: FailWord,
    readonly detail: string,
  ) {}
}
const refuse = (word: FailWord, detail: string): never => {
  throw new Refusal(word, detail)
}

const U32_MAX = 4_294_967_295
export const PICTURE_MAX_CHARS = 1_700_000
const UI_ENVELOPE_MAX = 262_145
const COPY_BODY_MAX = 327_680
const COPY_TEXT_MAX = 262_144

/** 1 to 10 decimal digits without a leading zero, at most 2³² − 1; nothing otherwise. */
export function readU32(text: string): number | null {
  if (!/^(0|[1-9][0-9]{0,9})$/.test(text)) return null
  const value = Number(text)
  return value <= U32_MAX ? value : null
}

export function readI32(text: string): number | null {
  const negative = text.startsWith('-')
  const magnitude = readU32(negative ? text.slice(1) : text)
  if (magnitude === null || (negative && magnitude === 0)) return null
  const value = negative ? -magnitude : magnitude
  return value >= -2_147_483_648 && value <= 2_147_483_647 ? value : null
}

function u32(text: string, name: string): number {
  return readU32(text) ?? refuse('malformed', name)
}

function version(text: string): number {
  const value = text.startsWith('v=') ? readU32(text.slice(2)) : null
  return value ? value : refuse('malformed', 'version')
}

function base64Field(text: string, limit: number, name: string): Uint8Array {
  if (text.length > Math.ceil(limit / 3) * 4) refuse('too-large', name)
  const bytes = decodeBase64Strict(text) ?? refuse('bad-base64', name)
  if (bytes.length > limit) refuse('too-large', name)
  return bytes
}

function textField(text: string, limit: number, name: string): string {
  return decodeUtf8Strict(base64Field(text, limit, name)) ?? refuse('malformed', `${name}: utf-8`)
}

function title(text: string): string {
  const value = textField(text, 512, 'title')
  if (Array.from(value).length > 128) refuse('too-large', 'title')
  if (/[\u0000-\u001f\u007f-\u009f]/.test(value)) refuse('malformed', 'title')
  return value
}

function picture(text: string): string {
  if (text.length > PICTURE_MAX_CHARS) refuse('too-large', 'picture')
  if (!/^[A-Za-z0-9+/=]+$/.test(text)) refuse('bad-base64', 'picture')
  return text
}

function envelope(text: string): UiEnvelope {
  const bytes = base64Field(text, UI_ENVELOPE_MAX, 'ui envelope')
  if (bytes.length === 0) refuse('malformed', 'ui envelope')
  if (bytes[0] < 1 || bytes[0] > 4) refuse('malformed', 'ui version')
  return { version: bytes[0], body: bytes.subarray(1) }
}

function flatBody(text: string, limit: number, name: string): Record<string, FlatValue> {
  const source = decodeUtf8Strict(base64Field(text, limit, name)) ?? refuse('malformed', 'utf-8')
  return readFlatJson(source) ?? refuse('malformed', 'json body')
}

function optionalBoolean(value: FlatValue | undefined): boolean | undefined {
  if (value === undefined || value === null) return undefined
  return typeof value === 'boolean' ? value : refuse('malformed', 'boolean')
}

function optionalPair(value: FlatValue | undefined, lowest: number, highest: number): Pair | undefined {
  if (value === undefined || value === null) return undefined
  const fits = (n: unknown) => typeof n === 'number' && n >= lowest && n <= highest
  if (!Array.isArray(value) || value.length !== 2 || !fits(value[0]) || !fits(value[1])) refuse('malformed', 'pair')
  return [(value as number[])[0], (value as number[])[1]]
}

function requiredText(value: FlatValue | undefined): string {
  return typeof value === 'string' ? value : refuse('malformed', 'string')
}

function appWindow(text: string): AppWindowRecord {
  const body = flatBody(text, 4096, 'body')
  const fit = requiredText(body.fit)
  if (fit !== 'scale' && fit !== 'smooth' && fit !== 'exact') refuse('malformed', 'fit')
  const record: AppWindowRecord = { fit: fit as FitMode }
  const min = optionalPair(body.min, 1, 8192)
  const max = optionalPair(body.max, 1, 8192)
  const aspect = optionalPair(body.aspect, 1, 10_000)
  if (min) record.min = min
  if (max) record.max = max
  if (aspect) record.aspect = aspect
  for (const flag of ['paste', 'copy', 'close'] as const) {
    const value = optionalBoolean(body[flag])
    if (value !== undefined) record[flag] = value
  }
  return record
}

function copyBody(text: string): { text: string; nonce: string | null } {
  const body = flatBody(text, COPY_BODY_MAX, 'copy')
  const copied = requiredText(body.text)
  if (utf8Length(copied) > COPY_TEXT_MAX) refuse('too-large', 'copy')
  const nonce = body.nonce
  if (nonce === undefined || nonce === null) return { text: copied, nonce: null }
  if (typeof nonce !== 'string' || !/^[0-9a-f]{8}$/.test(nonce)) refuse('malformed', 'nonce')
  return { text: copied, nonce: nonce as string }
}

const WIN_FIELD_COUNTS: Readonly<Record<string, number>> = Object.assign(Object.create(null), {
  open: 7, title: 4, focus: 3, close: 3, fbclose: 3, uiclose: 3, geom: 8, state: 4,
  tty: 4, fb: 6, ui: 4, notify: 4, app: 4, copy: 4, closing: 4,
})

function count(fields: string[], n: number): void {
  if (fields.length !== n) refuse('malformed', 'field count')
}

function win(fields: string[]): DeskMessage {
  if (fields.length < 3) refuse('malformed', 'win')
  const id = u32(fields[1], 'window id')
  const op = fields[2]
  const expected = WIN_FIELD_COUNTS[op] ?? refuse('unknown', `win ${op}`)
  count(fields, expected)
  const f = fields
  switch (op) {
    case 'open': {
      const kind = f[3]
      if (kind !== 'tty' && kind !== 'fb' && kind !== 'ui') refuse('malformed', 'window kind')
      return { t: 'win', id, op, kind: kind as WindowKind, w: u32(f[4], 'width'), h: u32(f[5], 'height'), title: title(f[6]) }
    }
    case 'title':
      return { t: 'win', id, op, title: title(f[3]) }
    case 'focus':
    case 'close':
    case 'fbclose':
    case 'uiclose':
      return { t: 'win', id, op }
    case 'geom':
      return {
        t: 'win', id, op,
        x: readI32(f[3]) ?? refuse('malformed', 'x'),
        y: readI32(f[4]) ?? refuse('malformed', 'y'),
        w: u32(f[5], 'width'),
        h: u32(f[6], 'height'),
        z: u32(f[7], 'z'),
      }
    case 'state': {
      const state = f[3]
      if (state !== 'normal' && state !== 'min' && state !== 'max' && state !== 'full') refuse('malformed', 'state')
      return { t: 'win', id, op, state: state as WindowState }
    }
    case 'tty':
      return { t: 'win', id, op, data: base64Field(f[3], 16_384, 'terminal bytes') }
    case 'fb':
      return { t: 'win', id, op, w: u32(f[3], 'width'), h: u32(f[4], 'height'), picture: picture(f[5]) }
    case 'ui':
      return { t: 'win', id, op, envelope: envelope(f[3]) }
    case 'notify':
      return { t: 'win', id, op, text: textField(f[3], 512, 'message') }
    case 'app':
      return { t: 'win', id, op, app: appWindow(f[3]) }
    case 'copy':
      return { t: 'win', id, op, ...copyBody(f[3]) }
    default: {
      const on = f[3]
      if (on !== '0' && on !== '1') refuse('malformed', 'closing')
      return { t: 'win', id, op: 'closing', on: on === '1' }
    }
  }
}

function desk(fields: string[]): DeskMessage {
  if (fields.length < 2) refuse('malformed', 'desk')
  const op = fields[1]
  switch (op) {
    case 'on':
      count(fields, 3)
      return { t: 'desk', op, v: version(fields[2]) }
    case 'off':
      count(fields, 2)
      return { t: 'desk', op }
    case 'apps':
      count(fields, 3)
      return { t: 'desk', op, json: base64Field(fields[2], 65_536, 'launcher') }
    case 'sync':
      count(fields, 3)
      return { t: 'desk', op, json: base64Field(fields[2], 65_536, 'window tree') }
    case 'refused':
      count(fields, 3)
      return { t: 'desk', op, text: textField(fields[2], 512, 'sentence') }
    default:
      return refuse('unknown', `desk ${op}`)
  }
}

function message(fields: string[]): DeskMessage {
  switch (fields[0]) {
    case 'caps?':
      count(fields, 2)
      return { t: 'caps?', v: version(fields[1]) }
    case 'desk':
      return desk(fields)
    case 'win':
      return win(fields)
    case 'fb':
      count(fields, 4)
      return { t: 'fb', w: u32(fields[1], 'width'), h: u32(fields[2], 'height'), picture: picture(fields[3]) }
    case 'fbclose':
    case 'uiclose':
      count(fields, 1)
      return { t: fields[0] }
    case 'ui':
      count(fields, 2)
      return { t: 'ui', envelope: envelope(fields[1]) }
    case 'app':
    case 'copy':
      count(fields, 2)
      return { t: fields[0] }
    default:
      return refuse('unknown', fields[0])
  }
}

/** Reads one desk message body; a refusal comes back as a value, never thrown. */
export function parseDeskMessage(body: Uint8Array): Parsed<DeskMessage> {
  for (const byte of body) {
    if (byte < 32 || byte === 127) return { ok: false, word: 'malformed', detail: 'control byte' }
  }
  const text = decodeUtf8Strict(body)
  if (text === null) return { ok: false, word: 'malformed', detail: 'utf-8' }
  try {
    return { ok: true, value: message(text.split(';')) }
  } catch (failure) {
    if (failure instanceof Refusal) return { ok: false, word: failure.word, detail: failure.detail }
    return { ok: false, word: 'malformed', detail: 'message' }
  }
}
