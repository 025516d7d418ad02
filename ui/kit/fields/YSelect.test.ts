import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YSelect from './YSelect.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const regions = [
  { value: '', label: 'Any region' },
  { value: 'eu', label: 'Europe' },
  { value: 'us', label: 'Americas', disabled: true },
]

function select(props: Record<string, unknown>) {
  wrapper = mount(YSelect, { props: { label: 'Region', ...props }, attachTo: document.body })
  return wrapper
}

async function openList() {
  await wrapper!.get('.y-select__trigger').trigger('keydown', { key: 'Enter' })
  await flushPromises()
}

function rows() {
  return [...document.querySelectorAll<HTMLElement>('.y-select__item')]
}

async function choose(label: string) {
  const row = rows().find((r) => r.textContent?.includes(label))!
  row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
  await flushPromises()
}

describe('YSelect', () => {
  it('shows an empty-value option as chosen and emits the empty string for it', async () => {
    select({ modelValue: '', items: regions })
    await flushPromises()
    expect(wrapper!.get('.y-select__value').text()).toBe('Any region')
    expect(wrapper!.get('.y-select__trigger').attributes('data-placeholder')).toBeUndefined()

    await wrapper!.setProps({ modelValue: 'eu' })
    await openList()
    await choose('Any region')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['']])
  })

  it('shows the placeholder for an empty model when no option has the empty value', async () => {
    select({ modelValue: '', items: regions.slice(1) })
    await flushPromises()
    expect(wrapper!.get('.y-select__trigger').attributes('data-placeholder')).toBe('')
    expect(wrapper!.get('.y-select__value').text()).toBe('Select…')
  })

  it('draws labelled groups with separators between them and names the trigger by its label', async () => {
    select({
      modelValue: 'b',
      items: [
        { label: 'Local', options: [{ value: 'a', label: 'Laptop' }] },
        { label: 'Mesh', options: [{ value: 'b', label: 'Tower' }, { value: 'c', label: 'Rack' }] },
      ],
    })
    const label = wrapper!.get('label')
    expect(label.attributes('id')).toMatch(/^vrenk-select-label-\d+$/)
    expect(wrapper!.get('.y-select__trigger').attributes('aria-labelledby')).toContain(label.attributes('id'))
    await openList()
    expect([...document.querySelectorAll('.y-select__group-label')].map((l) => l.textContent)).toEqual(['Local', 'Mesh'])
    expect(document.querySelectorAll('.y-select__separator')).toHaveLength(1)
    expect(rows().map((r) => r.getAttribute('data-state'))).toEqual(['unchecked', 'checked', 'unchecked'])
    await choose('Rack')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['c']])
  })

  it('ignores a disabled option', async () => {
    select({ modelValue: 'eu', items: regions })
    await openList()
    await choose('Americas')
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })
})
