// Which part draws each kind of node. A kind not here draws its alt text, or its children in a column.
import type { Component } from 'vue'
import type { UiNode } from '../../uidoc/types'
import DeskBox from './DeskBox.vue'
import DeskButton from './DeskButton.vue'
import DeskCard from './DeskCard.vue'
import DeskColumn from './DeskColumn.vue'
import DeskDialog from './DeskDialog.vue'
import DeskField from './DeskField.vue'
import DeskGrid from './DeskGrid.vue'
import DeskIcon from './DeskIcon.vue'
import DeskImage from './DeskImage.vue'
import DeskList from './DeskList.vue'
import DeskMenu from './DeskMenu.vue'
import DeskNumber from './DeskNumber.vue'
import DeskPictureNode from './DeskPictureNode.vue'
import DeskRadio from './DeskRadio.vue'
import DeskScroll from './DeskScroll.vue'
import DeskSelect from './DeskSelect.vue'
import DeskSlider from './DeskSlider.vue'
import DeskSplit from './DeskSplit.vue'
import DeskTable from './DeskTable.vue'
import DeskTabs from './DeskTabs.vue'
import DeskText from './DeskText.vue'
import DeskToggle from './DeskToggle.vue'
import DeskTree from './DeskTree.vue'
import {
  DeskBadge,
  DeskCode,
  DeskDivider,
  DeskEmpty,
  DeskItem,
  DeskKeyValue,
  DeskLog,
  DeskMeter,
  DeskProgress,
  DeskSpacer,
  DeskStatus,
} from './display'

const PARTS = new Map<string, Component>([
  ['col', DeskBox],
  ['row', DeskBox],
  ['stack', DeskBox],
  ['scroll', DeskScroll],
  ['grid', DeskGrid],
  ['split', DeskSplit],
  ['card', DeskCard],
  ['tabs', DeskTabs],
  ['tab', DeskColumn],
  ['dialog', DeskDialog],
  ['spacer', DeskSpacer],
  ['divider', DeskDivider],
  ['text', DeskText],
  ['icon', DeskIcon],
  ['image', DeskImage],
  ['picture', DeskPictureNode],
  ['code', DeskCode],
  ['progress', DeskProgress],
  ['meter', DeskMeter],
  ['badge', DeskBadge],
  ['status', DeskStatus],
  ['kv', DeskKeyValue],
  ['table', DeskTable],
  ['list', DeskList],
  ['item', DeskItem],
  ['tree', DeskTree],
  ['log', DeskLog],
  ['empty', DeskEmpty],
  ['button', DeskButton],
  ['toggle', DeskToggle],
  ['check', DeskToggle],
  ['radio', DeskRadio],
  ['select', DeskSelect],
  ['field', DeskField],
  ['number', DeskNumber],
  ['slider', DeskSlider],
  ['menu', DeskMenu],
])

export const partFor = (node: UiNode): Component => PARTS.get(node.k) ?? DeskColumn
