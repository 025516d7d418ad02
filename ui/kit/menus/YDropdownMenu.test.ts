import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { YMenuItem } from './items'
import YContextMenu from './YContextMenu.vue'
import YDropdownMenu from './YDropdownMenu.vue'
import YDropdownMenuItem from './YDropdownMenuItem.vue'
import YDropdownMenuSub from './YDropdownMenuSub.vue'
import YDropdownMenuSubContent from './YDropdownMenuSubContent.vue'
import YDropdownMenuSubTrigger from './YDropdownMenuSubTrigger.vue'
import YDialog from '../overlays/YDialog.vue'
import YInspector from '../overlays/YInspector.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function key(target: Element, name: string) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

const menus = () => document.querySelectorAll('[role="menu"]')
const row = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('.y-menu-item')].find((r) => r.textContent?.includes(label))!

async function choose(label: string) {
  row(label).click()
  await flushPromises()
}

function menu(items: YMenuItem[] | undefined, props: Record<string, unknown> = {}, slot?: () => unknown) {
  wrapper = mount(YDropdownMenu, {
    props: { items, ...props },
    slots: { trigger: () => h('button', { id: 'trigger' }, 'Actions'), ...(slot ? { default: slot } : {}) },
    attachTo: document.body,
  })
  return wrapper
}

async function openFromTrigger() {
  key(document.getElementById('trigger')!, 'Enter')
  await flushPromises()
}

describe('YDropdownMenu', () => {
  it('runs an item and closes; toggles a checkbox and stays open', async () => {
    const onSelect = vi.fn()
    const onUpdate = vi.fn()
    menu([
      { id: 'rename', type: 'item', label: 'Rename', shortcut: 'f2', onSelect },
      { id: 'logs', type: 'checkbox', label: 'Share logs', checked: false, onUpdate },
      { id: 'rule', type: 'separator' },
      { id: 'del', type: 'item', label: 'Delete', tone: 'danger' },
      { id: 'odd', type: 'unknown' } as unknown as YMenuItem,
    ])
    await openFromTrigger()
    expect(wrapper!.emitted('update:open')).toEqual([[true]])
    expect(row('Delete').getAttribute('data-tone')).toBe('danger')
    expect(document.querySelectorAll('.y-menu-separator')).toHaveLength(1)
    expect(document.querySelectorAll('.y-menu-item')).toHaveLength(3)

    await choose('Share logs')
    expect(onUpdate).toHaveBeenCalledWith(true)
    expect(menus()).toHaveLength(1)

    await choose('Rename')
    expect(onSelect).toHaveBeenCalledTimes(1)
    expect(wrapper!.emitted('update:open')!.at(-1)).toEqual([false])
    expect(menus()).toHaveLength(0)
  })

  it('reports a radio choice and stays open', async () => {
    const onUpdate = vi.fn()
    menu(
      [
        {
          id: 'sort',
          type: 'radio-group',
          value: 'name',
          onUpdate,
          options: [
            { value: 'name', label: 'By name' },
            { value: 'size', label: 'By size' },
          ],
        },
      ],
      { open: true },
    )
    await flushPromises()
    expect(row('By name').getAttribute('data-state')).toBe('checked')
    await choose('By size')
    expect(onUpdate).toHaveBeenCalledWith('size')
    expect(menus()).toHaveLength(1)
  })

  it('holds the whole label of a row of every kind in its tooltip, for when the menu cuts it', async () => {
    menu(
      [
        { id: 'item', type: 'item', label: 'Open llama-3.1-8b-instruct — Q4_K_M in a new window' },
        { id: 'check', type: 'checkbox', label: 'Keep llama-3.1-8b-instruct loaded between chats' },
        { id: 'radio', type: 'radio-group', value: 'a', options: [{ value: 'a', label: 'Answer with llama-3.1-8b-instruct' }] },
        { id: 'sub', type: 'sub', label: 'Move llama-3.1-8b-instruct to another machine', items: [] },
      ],
      { open: true },
    )
    await flushPromises()
    const labels = [...document.querySelectorAll('.y-menu-item__label')]
    expect(labels).toHaveLength(4)
    expect(labels.map((label) => label.getAttribute('title'))).toEqual(labels.map((label) => label.textContent!.trim()))
  })

  it('draws its default slot when items is empty', async () => {
    menu([], { open: true }, () => h(YDropdownMenuItem, { tone: 'danger' }, () => 'Sign out'))
    await flushPromises()
    expect(row('Sign out').getAttribute('data-tone')).toBe('danger')
  })

  it('follows its open prop after starting from it', async () => {
    menu([{ id: 'a', type: 'item', label: 'Alpha' }], { open: true })
    await flushPromises()
    expect(menus()).toHaveLength(1)
    await wrapper!.setProps({ open: false })
    await flushPromises()
    expect(menus()).toHaveLength(0)
  })

  it('Escape closes only the innermost open submenu, then the menu', async () => {
    menu(
      [
        {
          id: 'move',
          type: 'sub',
          label: 'Move to',
          items: [{ id: 'lab', type: 'item', label: 'Lab machine' }],
        },
      ],
      { open: true },
    )
    await flushPromises()
    const trigger = row('Move to')
    trigger.focus()
    key(trigger, 'ArrowRight')
    await flushPromises()
    expect(menus()).toHaveLength(2)
    expect(trigger.textContent).toContain('▸')

    key(document.activeElement!, 'Escape')
    await flushPromises()
    expect(menus()).toHaveLength(1)
    expect(wrapper!.emitted('update:open')).toBeUndefined()

    key(document.activeElement!, 'Escape')
    await flushPromises()
    expect(menus()).toHaveLength(0)
    expect(wrapper!.emitted('update:open')).toEqual([[false]])
  })

  it('Escape with a menu open in a dialog closes the menu and leaves the dialog', async () => {
    const dialogOpen = ref(true)
    wrapper = mount(
      defineComponent(() => () =>
        h(YDialog, { open: dialogOpen.value, 'onUpdate:open': (v: boolean) => (dialogOpen.value = v), title: 'Machine' }, () =>
          h(YDropdownMenu, { items: [{ id: 'a', type: 'item', label: 'Alpha' }] }, { trigger: () => h('button', { id: 'trigger' }, 'More') }),
        ),
      ),
      { attachTo: document.body },
    )
    await flushPromises()
    await openFromTrigger()
    expect(menus()).toHaveLength(1)
    key(document.activeElement!, 'Escape')
    await flushPromises()
    expect(menus()).toHaveLength(0)
    expect(dialogOpen.value).toBe(true)
  })

  it('Escape with a menu open above an inspector closes only the menu', async () => {
    const onClose = vi.fn()
    wrapper = mount(
      defineComponent(() => () =>
        h(YInspector, { title: 'tower-7', onClose }, () =>
          h(YDropdownMenu, { items: [{ id: 'a', type: 'item', label: 'Alpha' }] }, { trigger: () => h('button', { id: 'trigger' }, 'More') }),
        ),
      ),
      { attachTo: document.body },
    )
    await openFromTrigger()
    key(document.activeElement!, 'Escape')
    await flushPromises()
    expect(menus()).toHaveLength(0)
    expect(onClose).not.toHaveBeenCalled()
    key(document.body, 'Escape')
    expect(onClose).toHaveBeenCalledTimes(1)
  })
})

describe('YContextMenu', () => {
  function contextMenu(disabled: boolean) {
    wrapper = mount(YContextMenu, {
      props: { disabled, items: [{ id: 'copy', type: 'item', label: 'Copy path' }] },
      slots: { default: () => h('div', { id: 'region' }, 'file.gguf') },
      attachTo: document.body,
    })
  }

  it.each([
    [false, 1],
    [true, 0],
  ])('a secondary click opens it unless disabled (%s)', async (disabled, open) => {
    contextMenu(disabled)
    document.getElementById('region')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }))
    await flushPromises()
    expect(menus()).toHaveLength(open)
  })
})

describe('YDropdownMenuSub written as markup', () => {
  it('Escape in its content closes only the submenu', async () => {
    menu(undefined, { open: true }, () =>
      h(YDropdownMenuSub, null, () => [
        h(YDropdownMenuSubTrigger, () => 'Export'),
        h(YDropdownMenuSubContent, () => h(YDropdownMenuItem, () => 'As JSON')),
      ]),
    )
    await flushPromises()
    row('Export').focus()
    key(row('Export'), 'ArrowRight')
    await flushPromises()
    expect(menus()).toHaveLength(2)
    row('As JSON').focus()
    key(document.activeElement!, 'Escape')
    await flushPromises()
    expect(menus()).toHaveLength(1)
    expect(document.activeElement).toBe(row('Export'))
  })
})
