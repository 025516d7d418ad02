/**
 * reka-ui's select and combobox cannot hold the empty string as an item
 * value (it means "nothing chosen" to them). An item whose value is empty
 * gets this reserved value inside the primitive; callers only ever see the
 * empty string.
 */
export const EMPTY_ITEM_VALUE = '\u0000y-empty'

export type YOptionValue = string | number

export interface YOption {
  value: YOptionValue
  label: string
  disabled?: boolean
}

export function toItemValue(value: YOptionValue): YOptionValue {
  return value === '' ? EMPTY_ITEM_VALUE : value
}

export function fromItemValue(value: unknown): YOptionValue {
  return value === EMPTY_ITEM_VALUE ? '' : (value as YOptionValue)
}

/** The primitive's value for a model value: the empty string maps to the
 *  reserved value only when some item really has the empty value. */
export function toPrimitiveValue(model: YOptionValue | undefined, options: readonly YOption[]): YOptionValue | undefined {
  if (model === '' && options.some((option) => option.value === '')) return EMPTY_ITEM_VALUE
  return model
}
