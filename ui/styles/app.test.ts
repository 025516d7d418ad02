import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installSheet, installTokenSheet, token } from '../kit/styles/testing'

const appSheet = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'app.css'), 'utf8')
const cleanups: (() => void)[] = []

beforeEach(() => {
  cleanups.push(installTokenSheet(), installSheet(appSheet))
})
afterEach(() => {
  cleanups.splice(0).forEach((undo) => undo())
  document.body.innerHTML = ''
})

describe('risk-tier colours', () => {
  it('follow the kit’s status tokens on a kit root', () => {
    document.body.innerHTML = '<div class="y-app" data-y-theme="phosphor"></div>'
    const root = document.body.firstElementChild!
    expect(token(root, '--wyx-risk-read-benign')).toBe('#34d399')
    expect(token(root, '--wyx-risk-read-sensitive')).toBe('#22d3ee')
    expect(token(root, '--wyx-risk-mutate')).toBe('#fbbf24')
    expect(token(root, '--wyx-risk-irreversible')).toBe('#f87171')
    expect(token(root, '--wyx-risk-execute')).toBe('#dc2626')
  })

  it('are re-derived on an inner themed element from its own tokens; the fixed ones stay', () => {
    document.body.innerHTML = `<div class="y-app">
      <section data-y-theme="amber" style="--y-ok:#111111;--y-warn:#222222;--y-alert:#333333"></section>
    </div>`
    const inner = document.querySelector('section')!
    expect(token(inner, '--wyx-risk-read-benign')).toBe('#111111')
    expect(token(inner, '--wyx-risk-mutate')).toBe('#222222')
    expect(token(inner, '--wyx-risk-irreversible')).toBe('#333333')
    expect(token(inner, '--wyx-risk-read-sensitive')).toBe('#22d3ee')
    expect(token(inner, '--wyx-risk-execute')).toBe('#dc2626')
  })
})
