import { describe, expect, it } from 'vitest'
import type { SettingField } from './pluginsStore'
import {
  buildDraft,
  buildPatch,
  choicePlaceholder,
  fieldErrors,
  integerError,
  modelOptions,
  optionInEffect,
  type Draft,
  type DraftValue,
} from './settingsForm'

const integer = (min?: number, max?: number): SettingField => ({ key: 'n', label: 'N', kind: 'integer', min, max })

describe('integer fields', () => {
  it.each([
    ['', 1, 10, null],
    ['   ', 1, 10, null],
    ['12a', 1, 100, 'must be a whole number'],
    ['1.5', 1, 100, 'must be a whole number'],
    ['1e3', 1, 10_000, 'must be a whole number'],
    ['+5', 1, 10, 'must be a whole number'],
    ['007', 1, 10, null],
    ['0', 1, 10, 'must be at least 1'],
    ['11', 1, 10, 'must be at most 10'],
    ['11', 1, undefined, null],
    ['-5', -10, 10, null],
    ['-11', -10, 10, 'must be at least -10'],
    ['-1', 0, undefined, 'must be at least 0'],
    [' 42 ', 0, undefined, null],
    ['9007199254740991', 0, undefined, null],
    ['9007199254740993', 0, undefined, 'must be at most 9007199254740991'],
    ['-9007199254740993', undefined, undefined, 'must be at least -9007199254740991'],
  ])('%j within [%s, %s] gives %j', (text, min, max, error) => {
    expect(integerError(integer(min, max), text)).toBe(error)
  })
})

describe('saving', () => {
  const schema: SettingField[] = [
    { key: 'limit', label: 'Limit', kind: 'integer', min: -5, placeholder: '10' },
    { key: 'verbose', label: 'Verbose', kind: 'boolean', placeholder: 'off' },
    { key: 'model', label: 'Model', kind: 'model', placeholder: 'small' },
    { key: 'greeting', label: 'Greeting', kind: 'text' },
  ]
  const settings = { limit: 12, verbose: 'yes', model: 'big', greeting: null }
  const edited = (draft: Draft, entries: Record<string, DraftValue>): Draft => new Map([...draft, ...Object.entries(entries)])

  it('reads switches as on only for true and everything else as text', () => {
    expect(buildDraft(schema, settings)).toEqual(new Map<string, DraftValue>([['limit', '12'], ['verbose', false], ['model', 'big'], ['greeting', '']]))
  })

  it('sends only the changed fields: a cleared one as null, integers as numbers, text trimmed', () => {
    const draft = edited(buildDraft(schema, settings), { limit: '', greeting: '  hello ' })
    expect(buildPatch(schema, draft, settings)).toEqual({ limit: null, greeting: 'hello' })
    expect(buildPatch(schema, edited(draft, { limit: '007', verbose: true }), settings)).toEqual({
      limit: 7, verbose: true, greeting: 'hello',
    })
    expect(buildPatch(schema, buildDraft(schema, settings), settings)).toEqual({})
  })

  it('checks only changed integer fields', () => {
    const stored = { limit: 'junk' }
    expect(fieldErrors(schema, buildDraft(schema, stored), stored)).toEqual(new Map())
    expect(fieldErrors(schema, edited(buildDraft(schema, stored), { limit: '-6' }), stored)).toEqual(new Map([['limit', 'must be at least -5']]))
  })
})

describe('model and choice fields', () => {
  it('names kept models by name, or by digest when another has the same name ignoring case', () => {
    expect(modelOptions([{ name: 'Alpha', digest: 'sha256:a', quantization: 'Q4_K_M' }])).toEqual([
      { value: 'Alpha', label: 'Alpha · Q4_K_M' },
    ])
    expect(
      modelOptions([
        { name: 'Alpha', digest: 'sha256:a', quantization: '' },
        { name: 'alpha', digest: 'sha256:b' },
        { name: 'beta', digest: 'sha256:c', quantization: 'F16' },
      ]),
    ).toEqual([
      { value: 'sha256:a', label: 'Alpha' },
      { value: 'sha256:b', label: 'alpha' },
      { value: 'beta', label: 'beta · F16' },
    ])
  })

  const choice: SettingField = {
    key: 'tone',
    label: 'Tone',
    kind: 'choice',
    placeholder: 'plain',
    options: [
      { value: 'plain', label: 'Plain', description: 'No decoration.' },
      { value: 'fancy', label: 'Fancy', description: 'Some flourish.' },
    ],
  }

  it('shows the default option in the placeholder and its description when the draft is not an option', () => {
    expect(choicePlaceholder(choice)).toBe('Plain (default)')
    expect(choicePlaceholder({ ...choice, placeholder: 'gone' })).toBe('Default')
    expect(optionInEffect(choice, 'fancy')?.description).toBe('Some flourish.')
    expect(optionInEffect(choice, 'retired')?.description).toBe('No decoration.')
    expect(optionInEffect({ ...choice, placeholder: undefined }, 'retired')).toBeNull()
  })
})
