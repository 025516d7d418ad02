// The envelope around documents and patches: a version byte, then JSON
// (plain or raw deflate), at most 256 KiB once inflated.
import { decodeUtf8Strict, inflateRaw } from '../bytes'
import { JsonError, readDeskJson } from '../json'
import { readUiDocument, readUiPatch } from './read'
import { asResult, type UiDocument, type UiPatch, type UiResult } from './types'

const BODY_LIMIT = 262_144

export function openUiEnvelope(bytes: Uint8Array): UiResult<{ version: number; body: string }> {
  const refuse = (reason: string) => ({ ok: false as const, rule: 'envelope' as const, reason })
  if (bytes.length === 0) return refuse('empty')
  const version = bytes[0]
  let body = bytes.subarray(1)
  if (version === 1 || version === 2) {
    if (body.length > BODY_LIMIT) return refuse('a body over 256 KiB')
  } else if (version === 3 || version === 4) {
    const inflated = inflateRaw(body, BODY_LIMIT)
    if (!inflated) return refuse('a body that does not inflate within 256 KiB')
    body = inflated
  } else {
    return refuse('an unknown version')
  }
  if (body[0] === 0xef && body[1] === 0xbb && body[2] === 0xbf) return refuse('a byte-order mark')
  const text = decodeUtf8Strict(body)
  if (text === null) return refuse('a body that is not UTF-8')
  return { ok: true, value: { version, body: text } }
}

export type UiEnvelopeContent = { kind: 'doc'; doc: UiDocument } | { kind: 'patch'; patch: UiPatch }

export function readUiEnvelope(bytes: Uint8Array): UiResult<UiEnvelopeContent> {
  const opened = openUiEnvelope(bytes)
  if (!opened.ok) return opened
  let value
  try {
    value = readDeskJson(opened.value.body)
  } catch (error) {
    if (error instanceof JsonError) return { ok: false, rule: 'json', reason: error.message }
    throw error
  }
  const isDoc = opened.value.version === 1 || opened.value.version === 3
  return asResult<UiEnvelopeContent>(() =>
    isDoc ? { kind: 'doc', doc: readUiDocument(value) } : { kind: 'patch', patch: readUiPatch(value) },
  )
}
