import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import YFileDrop from './YFileDrop.vue'
import { fileRejection, formatFileSize } from './fileDrop'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

function file(name: string, type: string, size = 10): File {
  return new File([new Uint8Array(size)], name, { type })
}

function drop(props: Record<string, unknown> = {}) {
  wrapper = mount(YFileDrop, { props })
  return wrapper
}

async function dragEvent(type: string, files: File[] = []) {
  const event = new Event(type, { bubbles: true, cancelable: true })
  Object.defineProperty(event, 'dataTransfer', { value: { files } })
  wrapper!.element.dispatchEvent(event)
  await nextTick()
  return event
}

async function pick(files: File[]) {
  const input = wrapper!.get('input[type="file"]')
  Object.defineProperty(input.element, 'files', { configurable: true, value: files })
  await input.trigger('change')
}

describe('fileRejection', () => {
  it.each([
    ['a PNG ending in any case', file('SHOT.PNG', ''), '.png, image/jpeg', undefined, null],
    ['the JPEG type', file('photo', 'image/jpeg'), '.png, image/jpeg', undefined, null],
    ['plain text', file('notes.txt', 'text/plain'), '.png, image/jpeg', undefined, 'type'],
    ['an image wildcard', file('a.webp', 'image/webp'), 'image/*', undefined, null],
    ['no tokens at all', file('a.bin', ''), ' , ', undefined, null],
    ['a file over the limit, before its type', file('big.txt', 'text/plain', 2048), '.png', 1000, 'size'],
    ['a file exactly at the limit', file('edge.png', 'image/png', 1000), '.png', 1000, null],
  ])('%s', (_, f, accept, maxSize, expected) => {
    expect(fileRejection(f, accept, maxSize)).toBe(expected)
  })

  it.each([
    [1000, '1000 B'],
    [1536, '1.5 KB'],
    [3 * 1048576, '3.0 MB'],
  ])('formats %i bytes as %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })
})

describe('YFileDrop', () => {
  it('without multiple takes only the first dropped file', async () => {
    drop({ accept: '.png, image/jpeg' })
    const files = [file('a.png', 'image/png'), file('b.png', 'image/png'), file('c.txt', 'text/plain')]
    const event = await dragEvent('drop', files)
    expect(event.defaultPrevented).toBe(true)
    expect(wrapper!.emitted('files')).toEqual([[[files[0]]]])
    expect(wrapper!.emitted('rejected')).toBeUndefined()
    expect(wrapper!.text()).toContain('or drop a file here')
    expect(wrapper!.get('button').text()).toBe('Choose file')
  })

  it('accepts an upper-case PNG name and rejects plain text for its type', async () => {
    drop({ accept: '.png, image/jpeg', multiple: true })
    const png = file('SHOT.PNG', '')
    const text = file('notes.txt', 'text/plain')
    await dragEvent('drop', [png, text])
    expect(wrapper!.emitted('files')).toEqual([[[png]]])
    expect(wrapper!.emitted('rejected')).toEqual([[[{ file: text, reason: 'type' }]]])
    expect(wrapper!.get('.y-file-drop__rejected').text()).toBe('1 file rejected: notes.txt (unsupported type)')
    expect(wrapper!.get('.y-file-drop__meta').text()).toBe('.png, image/jpeg')
  })

  it('rejects a file over maxSize as too large and shows the limit', async () => {
    drop({ maxSize: 1000 })
    const big = file('weights.bin', '', 2048)
    await pick([big])
    expect(wrapper!.emitted('files')).toBeUndefined()
    expect(wrapper!.emitted('rejected')).toEqual([[[{ file: big, reason: 'size' }]]])
    expect(wrapper!.get('.y-file-drop__rejected').text()).toBe('1 file rejected: weights.bin (too large)')
    expect(wrapper!.get('.y-file-drop__meta').text()).toBe('max 1000 B')
  })

  it('counts two rejections with a plural and clears them after a clean intake', async () => {
    drop({ accept: '.gguf', multiple: true })
    await pick([file('a.txt', 'text/plain'), file('b.txt', 'text/plain')])
    expect(wrapper!.get('.y-file-drop__rejected').text()).toBe('2 files rejected: a.txt (unsupported type), b.txt (unsupported type)')
    await pick([file('m.gguf', '')])
    expect(wrapper!.find('.y-file-drop__rejected').exists()).toBe(false)
  })

  it('adds the same file twice when chosen twice with multiple, clearing the picker in between', async () => {
    drop({ multiple: true })
    const model = file('model.gguf', '', 5)
    await pick([model])
    expect((wrapper!.get('input[type="file"]').element as HTMLInputElement).value).toBe('')
    await pick([model])
    expect(wrapper!.emitted('files')!.at(-1)).toEqual([[model, model]])
    expect(wrapper!.findAll('.y-file-drop__file')).toHaveLength(2)
    // A long name is cut, whole in its tooltip.
    expect(wrapper!.get('.y-file-drop__name').attributes('title')).toBe('model.gguf')

    await wrapper!.get('button[aria-label="Remove model.gguf"]').trigger('click')
    expect(wrapper!.emitted('files')!.at(-1)).toEqual([[model]])
  })

  it('marks dragging over by a counter so nested elements do not flicker, and ignores everything while disabled', async () => {
    drop()
    await dragEvent('dragenter')
    await dragEvent('dragenter')
    await dragEvent('dragleave')
    expect(wrapper!.attributes('data-dragover')).toBe('')
    await dragEvent('dragleave')
    await dragEvent('dragleave')
    expect(wrapper!.attributes('data-dragover')).toBeUndefined()
    await dragEvent('dragenter')
    expect(wrapper!.attributes('data-dragover')).toBe('')

    await wrapper!.setProps({ disabled: true })
    await dragEvent('drop', [file('a.png', 'image/png')])
    expect(wrapper!.emitted('files')).toBeUndefined()
  })
})
