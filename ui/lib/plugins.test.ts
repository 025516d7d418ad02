import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { isPluginCapability, splitPluginCapability } from './plugins'
import PluginBadge from './PluginBadge.vue'

describe('splitPluginCapability', () => {
  it.each([
    ['plugin.quillmar.notes.write', { pluginId: 'quillmar', localName: 'notes.write' }],
    ['plugin.quillmar.read', { pluginId: 'quillmar', localName: 'read' }],
    ['plugin.quillmar', null],
    ['plugin..read', null],
    ['plugin.quillmar.', null],
    ['plugin.', null],
    ['fs.read', null],
    ['plugins.quillmar.read', null],
  ])('%s', (name, parts) => {
    expect(splitPluginCapability(name)).toEqual(parts)
  })

  it('counts every name under the prefix as a plug-in capability, split or not', () => {
    expect(isPluginCapability('plugin.quillmar')).toBe(true)
    expect(isPluginCapability('fs.read')).toBe(false)
    expect(isPluginCapability(undefined)).toBe(false)
  })
})

describe('PluginBadge', () => {
  it('names the plug-in in its text and tooltip', () => {
    const badge = mount(PluginBadge, { props: { pluginId: 'quillmar' } })
    expect(badge.text()).toBe('quillmar plug-in')
    expect(badge.attributes('title')).toBe('From the quillmar plug-in, not built into kestrune')
  })
})
