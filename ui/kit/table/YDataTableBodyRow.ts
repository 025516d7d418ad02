// One body row of YDataTable, a component of its own so that a row whose
// record, selection and columns stay as they were is not drawn again when the
// table is: a reload that adds a record on top of a long list builds that row
// and leaves the others alone. Its position is read through `indexOf` only
// where it shows (the selection box's name) or when a cell asks for it, so a
// row that merely moves down redraws nothing. A render function rather than a
// template: a slot outlet inside `v-for` copies its props, which would read
// the position of every row.
import { defineComponent, h, renderSlot, type PropType, type Slots } from 'vue'
import { cellText, type YDataTableColumn, type YDataTableKey, type YDataTableRow } from './tableLogic'

/** What a cell slot receives; a type rather than an interface, so that it passes as slot props. */
export type YDataTableCellProps<Row extends YDataTableRow = YDataTableRow> = {
  row: Row
  item: Row
  value: unknown
  formatted: string
  column: YDataTableColumn<Row>
  index: number
}

export default defineComponent({
  name: 'YDataTableBodyRow',
  props: {
    row: { type: Object as PropType<YDataTableRow>, required: true },
    rowId: { type: [String, Number, Symbol] as PropType<YDataTableKey>, required: true },
    columns: { type: Array as PropType<YDataTableColumn[]>, required: true },
    selectable: { type: Boolean, default: false },
    selected: { type: Boolean, default: false },
    clickable: { type: Boolean, default: false },
    /** The row's position in the sorted, filtered list, now; the same function on every render. */
    indexOf: { type: Function as PropType<(key: YDataTableKey) => number>, required: true },
    /** The table's slots: `cell.<key>`, then `cell`, then the cell text. */
    cells: { type: Object as PropType<Slots>, required: true },
  },
  emits: {
    click: (_key: YDataTableKey, _event: MouseEvent) => true,
    keydown: (_key: YDataTableKey, _event: KeyboardEvent) => true,
    toggle: (_key: YDataTableKey, _event: Event) => true,
  },
  setup(props, { emit }) {
    function cellProps(column: YDataTableColumn): YDataTableCellProps {
      const { row, rowId, indexOf } = props
      return {
        row,
        item: row,
        value: row[column.key],
        formatted: cellText(column, row),
        column,
        get index() {
          return indexOf(rowId)
        },
      }
    }

    function cell(column: YDataTableColumn) {
      const values = cellProps(column)
      const own = `cell.${column.key}`
      const content = props.cells[own]
        ? renderSlot(props.cells, own, values)
        : renderSlot(props.cells, 'cell', values, () => [values.formatted])
      return h('td', { key: column.key, class: 'y-data-table__td', 'data-align': column.align }, [content])
    }

    function selectBox() {
      return h('td', { class: 'y-data-table__td y-data-table__select' }, [
        h('input', {
          type: 'checkbox',
          class: 'y-data-table__check',
          'aria-label': `Select row ${props.indexOf(props.rowId) + 1}`,
          checked: props.selected,
          onClick: (event: Event) => event.stopPropagation(),
          onChange: (event: Event) => emit('toggle', props.rowId, event),
        }),
      ])
    }

    return () =>
      h(
        'tr',
        {
          class: 'y-data-table__row',
          'aria-selected': props.selectable ? (props.selected ? 'true' : 'false') : undefined,
          'data-selected': props.selectable && props.selected ? '' : undefined,
          'data-clickable': props.clickable ? '' : undefined,
          tabindex: props.clickable ? 0 : undefined,
          onClick: (event: MouseEvent) => emit('click', props.rowId, event),
          onKeydown: (event: KeyboardEvent) => emit('keydown', props.rowId, event),
        },
        [...(props.selectable ? [selectBox()] : []), ...props.columns.map(cell)],
      )
  },
})
