// The kinds that only show what they are given: no answer to the app, no state of their own.
import { h, type FunctionalComponent } from 'vue'
import { YCode, YLogFeed } from '@/kit/conversation'
import { YBadge, YEmptyState, YKeyValue, YMeter, YProgress, YStatusLight } from '@/kit/display'
import { YDivider, YSpacer } from '@/kit/layout'
import type { UiValue } from '../../uidoc/types'
import { isNumber, textOf } from '../context'
import { BADGE_TONES, FILL_TONES, listOf, STATES, toneOf, type NodeProps } from './node'

function part(draw: (props: NodeProps) => ReturnType<typeof h>): FunctionalComponent<NodeProps> {
  const component: FunctionalComponent<NodeProps> = (props) => draw(props)
  component.props = ['node']
  return component
}

const labelOf = (props: NodeProps) => textOf(props.node.p.label)

export const DeskSpacer = part(({ node }) => h(YSpacer, { 'data-ui-id': node.id }))

export const DeskDivider = part(({ node }) => h(YDivider, { 'data-ui-id': node.id }))

export const DeskCode = part(({ node }) =>
  h(YCode, { 'data-ui-id': node.id, code: textOf(node.p.text), lang: textOf(node.p.lang) || undefined }),
)

export const DeskProgress = part((props) =>
  h(YProgress, {
    'data-ui-id': props.node.id,
    modelValue: isNumber(props.node.p.value) ? Math.round(props.node.p.value * 100) : null,
    label: labelOf(props) || 'Progress',
    tone: toneOf(FILL_TONES, props.node.p.tone, 'accent'),
  }),
)

export const DeskMeter = part((props) =>
  h(YMeter, {
    'data-ui-id': props.node.id,
    value: isNumber(props.node.p.value) ? props.node.p.value * 100 : 0,
    min: 0,
    max: 100,
    label: labelOf(props) || 'Meter',
  }),
)

export const DeskBadge = part(({ node }) =>
  h(YBadge, { 'data-ui-id': node.id, tone: toneOf(BADGE_TONES, node.p.tone, 'neutral') }, () => textOf(node.p.text)),
)

export const DeskStatus = part((props) =>
  h(YStatusLight, {
    'data-ui-id': props.node.id,
    state: toneOf(STATES, props.node.p.state, 'off'),
    label: textOf(props.node.p.text) || labelOf(props),
  }),
)

export const DeskKeyValue = part(({ node }) =>
  h(YKeyValue, {
    'data-ui-id': node.id,
    items: listOf<UiValue>(node.p.pairs)
      .filter((pair): pair is UiValue[] => Array.isArray(pair))
      .map((pair) => ({ key: textOf(pair[0]), value: textOf(pair[1]) })),
  }),
)

export const DeskLog = part((props) =>
  h(YLogFeed, {
    'data-ui-id': props.node.id,
    lines: listOf<UiValue>(props.node.p.lines).map((line) => ({ text: textOf(line) })),
    label: labelOf(props) || 'Log',
  }),
)

export const DeskEmpty = part(({ node }) =>
  h(YEmptyState, {
    'data-ui-id': node.id,
    title: textOf(node.p.title) || undefined,
    description: textOf(node.p.text) || undefined,
  }),
)

export const DeskItem = part(({ node }) =>
  h('div', { class: 'desk-node-box', 'data-kind': 'row', 'data-ui-id': node.id }, textOf(node.p.title)),
)
