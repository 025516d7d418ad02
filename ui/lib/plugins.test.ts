import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { isPluginCapability, splitPluginCapability } from './plugins'
import PluginBadge from './PluginBadge.vue'

describe('plug-in capability names', () => {
  it.each([
    ['plugin.quillmar.notes.read', { pluginId: 'quillmar', localName: 'notes.read' }],
    ['plugin.quillmar.x', { pluginId: 'quillmar', localName: 'x' }],
    ['plugin.quillmar', null],
    ['plugin..notes', null],
    ['plugin.quillmar.', null],
    ['plugin.', null],
    ['fs.read', null],
    ['plugins.quillmar.read', null],
  ])('%s splits into %j', (name, parts) => {
    expect(splitPluginCapability(name)).toEqual(parts)
  })

  it('counts any name that begins with "plugin." as a plug-in capability, split or not', () => {
    expect(['plugin.quillmar', 'plugin.a.b', 'fs.read'].map(isPluginCapability)).toEqual([true, true, false])
  })
})

describe('PluginBadge', () => {
  it('names the plug-in and says it is not built in', () => {
    const badge = mount(PluginBadge, { props: { pluginId: 'quillmar' } }).get('span')
    expect(badge.text()).toBe('quillmar plug-in')
    expect(badge.attributes('title')).toBe('From the quillmar plug-in, not built into kestrune')
  })
})
