import type { Component } from 'vue'

interface MenuRecordBase {
  /** Unique among its siblings. */
  id: string
}

export interface YMenuActionItem extends MenuRecordBase {
  type: 'item'
  label: string
  shortcut?: string
  tone?: 'danger'
  disabled?: boolean
  onSelect?: () => void
}

export interface YMenuCheckboxItem extends MenuRecordBase {
  type: 'checkbox'
  label: string
  checked?: boolean
  shortcut?: string
  disabled?: boolean
  onUpdate?: (checked: boolean) => void
}

export interface YMenuRadioOption {
  value: string
  label: string
  disabled?: boolean
}

export interface YMenuRadioGroup extends MenuRecordBase {
  type: 'radio-group'
  value?: string
  options: YMenuRadioOption[]
  onUpdate?: (value: string) => void
}

export interface YMenuSeparator extends MenuRecordBase {
  type: 'separator'
}

export interface YMenuLabel extends MenuRecordBase {
  type: 'label'
  label: string
}

export interface YMenuSub extends MenuRecordBase {
  type: 'sub'
  label: string
  tone?: 'danger'
  disabled?: boolean
  items: YMenuItem[]
}

/** One record of a menu's `items`; a record of any other type draws nothing. */
export type YMenuItem = YMenuActionItem | YMenuCheckboxItem | YMenuRadioGroup | YMenuSeparator | YMenuLabel | YMenuSub

/** The primitive parts a menu is drawn with (dropdown or context). */
export interface YMenuParts {
  item: Component
  checkboxItem: Component
  itemIndicator: Component
  radioGroup: Component
  radioItem: Component
  separator: Component
  label: Component
  sub: Component
  subTrigger: Component
  subContent: Component
  portal: Component
}
