// A text the kit cuts to one line with an ellipsis keeps its words: the whole
// text is the tooltip of the element that cuts it.
import { afterEach, expect, it } from 'vitest'
import type { Component } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YChip from './chip/YChip.vue'
import YHandoffCard from './conversation/YHandoffCard.vue'
import YHomeWidget from './desktop/YHomeWidget.vue'
import YListItem from './display/YListItem.vue'
import YTree from './display/YTree.vue'
import YSelect from './fields/YSelect.vue'
import YTagsInput from './fields/YTagsInput.vue'
import YFrame from './layout/YFrame.vue'
import YPanel from './layout/YPanel.vue'
import YInspector from './overlays/YInspector.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const LONG = 'llama-3.1-8b-instruct — Q4_K_M · 128K context, from the machine in the back room'

it.each<{ name: string; component: Component; props: Record<string, unknown>; cut: string }>([
  { name: 'a select, its chosen option', component: YSelect, props: { modelValue: 'm', items: [{ value: 'm', label: LONG }] }, cut: '.y-select__value' },
  { name: 'a select, its placeholder', component: YSelect, props: { placeholder: LONG, items: [{ value: 'm', label: 'm' }] }, cut: '.y-select__value' },
  { name: 'a chip', component: YChip, props: { label: LONG }, cut: '.y-chip__label' },
  { name: 'a chip that toggles', component: YChip, props: { label: LONG, selectable: true }, cut: '.y-chip__label' },
  { name: "a panel's title", component: YPanel, props: { title: LONG }, cut: '.y-panel__title' },
  { name: "a list row's title", component: YListItem, props: { title: LONG, subtitle: 'Q4' }, cut: '.y-list-item__title' },
  { name: "a list row's subtitle", component: YListItem, props: { title: 'Model', subtitle: LONG }, cut: '.y-list-item__subtitle' },
  { name: "a tree's row", component: YTree, props: { items: [{ id: 'm', label: LONG }], label: 'Models' }, cut: '.y-tree__label' },
  { name: "an inspector's title", component: YInspector, props: { title: LONG }, cut: '.y-inspector__title' },
  { name: "an inspector's subtitle", component: YInspector, props: { title: 'Model', subtitle: LONG }, cut: '.y-inspector__subtitle' },
  { name: "a home widget's name", component: YHomeWidget, props: { name: LONG }, cut: '.y-home-widget__name' },
  { name: "a home widget's subtitle", component: YHomeWidget, props: { name: 'Models', subtitle: LONG }, cut: '.y-home-widget__subtitle' },
  { name: 'a dense hand-off card', component: YHandoffCard, props: { hit: { kind: 'kelmar.model', title: LONG }, dense: true }, cut: '.y-handoff-card__title' },
  { name: "a frame's label", component: YFrame, props: { label: LONG }, cut: '.y-frame__label' },
  { name: 'a tag', component: YTagsInput, props: { modelValue: [LONG] }, cut: '.y-tags-input__text' },
])('$name', async ({ component, props, cut }) => {
  wrapper = mount(component, { props, attachTo: document.body })
  await flushPromises()
  const element = document.querySelector(cut)
  expect(element?.textContent?.trim()).toBe(LONG)
  expect(element?.getAttribute('title')).toBe(LONG)
})
