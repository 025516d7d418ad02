export { default as YDataTable } from './YDataTable.vue'
export type { YDataTableProps } from './YDataTable.vue'
export {
  Y_DATA_TABLE_ALL_ITEMS,
  type YDataTableAlign,
  type YDataTableColumn,
  type YDataTableKey,
  type YDataTablePageSizeOption,
  type YDataTableRow,
  type YDataTableRowKey,
  type YDataTableSort,
  type YDataTableSortDirection,
} from './tableLogic'
