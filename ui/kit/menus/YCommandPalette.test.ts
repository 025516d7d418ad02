import { afterEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import * as palette from './commandPalette'
import YCommandPalette from './YCommandPalette.vue'

let wrapper: VueWrapper | undefined

// Every test starts from an empty registry and a closed palette.
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  const { close, unregister, commands } = palette.useCommandPalette()
  close()
  unregister(commands.value.map((c) => c.id))
})

function command(id: string, title: string, extra: Partial<import('./commandPalette').YCommand> = {}) {
  return { id, title, perform: vi.fn(), ...extra }
}

function mountPalette(props: Record<string, unknown> = {}, outside?: () => unknown) {
  wrapper = mount(
    { render: () => [h(YCommandPalette, props), outside?.()] },
    { attachTo: document.body },
  )
}

function press(init: KeyboardEventInit, target: EventTarget = document.activeElement ?? document.body) {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
  target.dispatchEvent(event)
  return event
}

const search = () => document.querySelector<HTMLInputElement>('.y-command-palette__input')
const status = () => document.querySelector('.y-command-palette [role="status"]')!.textContent
const rows = () => [...document.querySelectorAll('.y-command-palette__item')].map((r) => r.querySelector('.y-command-palette__title')!.textContent)

async function type(text: string) {
  const input = search()!
  input.value = text
  input.dispatchEvent(new Event('input', { bubbles: true }))
  await flushPromises()
}

describe('useCommandPalette', () => {
  it('replaces a command with a known id in place and removes listed ids', () => {
    const { register, unregister, commands } = palette.useCommandPalette()
    register([command('a', 'Alpha'), command('b', 'Beta')])
    register([command('a', 'Alpha again'), command('c', 'Gamma')])
    expect(commands.value.map((c) => c.title)).toEqual(['Alpha again', 'Beta', 'Gamma'])
    unregister(['b', 'missing'])
    expect(commands.value.map((c) => c.id)).toEqual(['a', 'c'])
  })

  it.each([
    ['', 3],
    ['  NET ', 2],
    ['tunnel', 1],
    ['zzz', 0],
  ])('filters %j by title, group and keywords', (query, count) => {
    const list = [
      command('a', 'Open settings'),
      command('b', 'Restart service', { group: 'Network' }),
      command('c', 'Share', { keywords: ['tunnel', 'network'] }),
    ]
    expect(palette.filterCommands(list, query)).toHaveLength(count)
  })

  it('groups in order of first appearance, "Commands" for none', () => {
    const groups = palette.groupCommands([
      command('a', 'A', { group: 'Lab' }),
      command('b', 'B'),
      command('c', 'C', { group: 'Lab' }),
    ])
    expect(groups.map((g) => [g.label, g.commands.map((c) => c.id)])).toEqual([
      ['Lab', ['a', 'c']],
      ['Commands', ['b']],
    ])
  })
})

describe('YCommandPalette', () => {
  it.each([
    ['Control+K', { key: 'k', ctrlKey: true }, true],
    ['Meta+K', { key: 'K', metaKey: true }, true],
    ['Control+Shift+K', { key: 'K', ctrlKey: true, shiftKey: true }, false],
    ['K alone', { key: 'k' }, false],
  ])('with the hotkey meta+k, %s opens it: %s', async (_, init, opens) => {
    mountPalette()
    const event = press(init, document.body)
    await flushPromises()
    expect(palette.useCommandPalette().isOpen.value).toBe(opens)
    expect(event.defaultPrevented).toBe(opens)
  })

  it('leaves the hotkey alone while typing elsewhere, and closes from its own search', async () => {
    mountPalette({}, () => h('input', { id: 'elsewhere' }))
    const elsewhere = document.getElementById('elsewhere')!
    elsewhere.focus()
    press({ key: 'k', ctrlKey: true }, elsewhere)
    await flushPromises()
    expect(palette.useCommandPalette().isOpen.value).toBe(false)

    press({ key: 'k', ctrlKey: true }, document.body)
    await flushPromises()
    expect(document.activeElement).toBe(search())
    press({ key: 'k', ctrlKey: true }, search()!)
    await flushPromises()
    expect(palette.useCommandPalette().isOpen.value).toBe(false)
  })

  it('is silent for an empty query and announces the count or the lack of results', async () => {
    const { register, open } = palette.useCommandPalette()
    register([command('a', 'Restart service'), command('b', 'Restore backup'), command('c', 'Open logs')])
    mountPalette()
    open()
    await flushPromises()
    expect(status()).toBe('')
    expect(search()!.getAttribute('aria-label')).toBe('Search commands')
    expect(search()!.placeholder).toBe('Type a command or search…')

    await type('res')
    expect(status()).toBe('2 results')
    await type('logs')
    expect(status()).toBe('1 result')
    await type('zebra')
    expect(status()).toBe('No results')
    expect(document.querySelector('.y-command-palette__empty')?.textContent).toBe('No commands match “zebra”.')
  })

  it('runs a chosen command, closes and empties the query', async () => {
    const { register, open, isOpen } = palette.useCommandPalette()
    const restart = command('restart', 'Restart service', { shortcut: 'meta+r' })
    register([command('logs', 'Open logs'), restart])
    mountPalette()
    open()
    await flushPromises()
    await type('restart')
    expect(rows()).toEqual(['Restart service'])
    // A long title is cut to one line, whole in its tooltip.
    expect(document.querySelector('.y-command-palette__title')?.getAttribute('title')).toBe('Restart service')
    press({ key: 'Enter' }, search()!)
    await flushPromises()
    expect(restart.perform).toHaveBeenCalledTimes(1)
    expect(isOpen.value).toBe(false)

    open()
    await flushPromises()
    expect(search()!.value).toBe('')
    expect(rows()).toEqual(['Open logs', 'Restart service'])
  })

  it('keeps group order when a registered command is replaced', async () => {
    const { register, open } = palette.useCommandPalette()
    register([command('a', 'Pull model', { group: 'Lab' }), command('b', 'Pair device', { group: 'Trust' })])
    mountPalette()
    open()
    await flushPromises()
    register([command('a', 'Pull a model', { group: 'Lab' })])
    await flushPromises()
    expect([...document.querySelectorAll('.y-command-palette__group-label')].map((l) => l.textContent)).toEqual(['Lab', 'Trust'])
    expect(rows()).toEqual(['Pull a model', 'Pair device'])
  })

  it('closes on Escape through the registry, and has no hotkey when given false', async () => {
    const { open, isOpen } = palette.useCommandPalette()
    mountPalette({ hotkey: false })
    open()
    await flushPromises()
    press({ key: 'Escape' }, search()!)
    await flushPromises()
    expect(isOpen.value).toBe(false)
    press({ key: 'k', ctrlKey: true }, document.body)
    expect(isOpen.value).toBe(false)
  })
})
