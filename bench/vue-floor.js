// The page of bench/startup's small-Vue floor: Vue's runtime (loaded before
// this as the global `Vue`) drawing a first screen about the size of the
// program's (a rail of twelve entries, a heading, panels of key-value rows:
// fifty components and some 130 elements), with no stores, no
// component library and the system's fonts. What it costs over the bare floor
// is what any page built this way pays before doing anything of its own.
const { createApp, computed, h, reactive, ref } = Vue

const PAGES = ['This computer', 'Machines', 'Secrets', 'Studio', 'Training', 'Library', 'Permissions', 'Plug-ins', 'Lending', 'Network', 'Activity', 'Settings']

const Icon = {
  setup: () => () => h('svg', { viewBox: '0 0 24 24', width: 18, height: 18 }, [h('path', { d: 'M12 2 2 7l10 5 10-5z' })]),
}

const RailItem = {
  props: ['label', 'active'],
  emits: ['pick'],
  setup: (props, { emit }) => () =>
    h('button', { class: ['item', { active: props.active }], onClick: () => emit('pick') }, [h(Icon), h('span', props.label)]),
}

const Row = {
  props: ['name', 'value'],
  setup: (props) => () => h('div', { class: 'row' }, [h('dt', props.name), h('dd', props.value)]),
}

const Panel = {
  props: ['title', 'rows'],
  setup: (props) => () =>
    h('section', { class: 'panel' }, [h('h2', props.title), h('dl', props.rows.map(([name, value]) => h(Row, { name, value })))]),
}

createApp({
  setup() {
    const active = ref(0)
    const service = reactive({ state: 'Service not running', version: '0.0.0' })
    const rows = computed(() => [
      ['Service', service.state],
      ['Version', service.version],
      ['Mesh', 'Off'],
      ['Lending', 'Off'],
    ])
    return () =>
      h('div', { class: 'shell' }, [
        h('nav', { class: 'rail' }, PAGES.map((label, i) => h(RailItem, { label, active: active.value === i, onPick: () => (active.value = i) }))),
        h('main', [h('h1', PAGES[active.value]), ...['Service', 'This computer', 'Network', 'Lending', 'Updates'].map((title) => h(Panel, { title, rows: rows.value }))]),
      ])
  },
}).mount('#app')
