import { describe, expect, it } from 'vitest'
import {
  canSend,
  createInputHistory,
  enterAction,
  fileRejection,
  findTrigger,
  formatFileSize,
  rejectionText,
} from './composerLogic'

const keys = { shiftKey: false, altKey: false, ctrlKey: false, metaKey: false }

describe('enterAction', () => {
  it.each([
    [{}, true, 'send'],
    [{ shiftKey: true }, true, 'newline'],
    [{ altKey: true }, true, 'newline'],
    [{}, false, 'newline'],
    [{ ctrlKey: true }, false, 'send'],
    [{ metaKey: true, shiftKey: true }, false, 'send'],
    [{ isComposing: true, ctrlKey: true }, true, 'none'],
  ])('%j with enterSends %s: %s', (held, enterSends, action) => {
    expect(enterAction({ ...keys, ...held }, enterSends)).toBe(action)
  })

  it.each([
    [{ busy: false, disabled: false, text: ' hi ', fileCount: 0 }, true],
    [{ busy: false, disabled: false, text: ' \n ', fileCount: 0 }, false],
    [{ busy: false, disabled: false, text: '', fileCount: 1 }, true],
    [{ busy: true, disabled: false, text: 'hi', fileCount: 0 }, false],
    [{ busy: false, disabled: true, text: 'hi', fileCount: 0 }, false],
  ])('canSend(%j) is %s', (state, expected) => {
    expect(canSend(state)).toBe(expected)
  })
})

describe('createInputHistory', () => {
  it('steps back to the oldest and stays there, forward to the text put aside', () => {
    const history = createInputHistory(() => 100)
    for (const text of ['one', '', 'two', 'two', 'three']) history.record(text)
    expect(history.older('draft')).toBe('three')
    expect(history.older('three')).toBe('two')
    expect(history.older('two')).toBe('one')
    expect(history.older('one')).toBe('one')
    expect(history.newer()).toBe('two')
    expect(history.newer()).toBe('three')
    expect(history.newer()).toBe('draft')
    expect(history.recalling).toBe(false)
    expect(history.newer()).toBeNull()
  })

  it('drops the oldest beyond its limit and gives back the draft on restore', () => {
    const history = createInputHistory(() => 2)
    for (const text of ['a', 'b', 'c']) history.record(text)
    expect(history.older('draft')).toBe('c')
    expect(history.older('c')).toBe('b')
    expect(history.older('b')).toBe('b')
    expect(history.restore()).toBe('draft')
    expect(history.restore()).toBeNull()
    expect(createInputHistory(() => 2).older('x')).toBeNull()
  })
})

describe('findTrigger', () => {
  const triggers = ['@', '/']
  it.each([
    ['/deploy', 7, { char: '/', query: 'deploy', start: 0 }],
    ['run /deploy', 11, null],
    ['ask @al', 7, { char: '@', query: 'al', start: 4 }],
    ['ask @al now', 7, { char: '@', query: 'al', start: 4 }],
    ['ask @al now', 11, null],
    ['line\n@', 6, { char: '@', query: '', start: 5 }],
    ['tab\t/x', 6, null],
    ['', 0, null],
  ])('%j with the caret at %i gives %j', (text, caret, word) => {
    expect(findTrigger(text, caret, triggers)).toEqual(word)
  })
})

describe('attachment checks', () => {
  const file = (name: string, type: string, size: number) => ({ name, type, size })

  it.each([
    [file('shot.PNG', '', 10), '.png, image/jpeg', undefined, null],
    [file('a.jpg', 'image/jpeg', 10), '.png, image/jpeg', undefined, null],
    [file('notes.txt', 'text/plain', 10), '.png, image/jpeg', undefined, 'type'],
    [file('x.gif', 'image/gif', 10), 'image/*', undefined, null],
    [file('x.gif', 'image/gif', 10), ' , ', undefined, null],
    [file('big.png', 'image/png', 2048), 'text/plain', 1000, 'size'],
    [file('edge.bin', '', 1000), undefined, 1000, null],
  ])('%j against %j, limit %s: %s', (candidate, accept, max, reason) => {
    expect(fileRejection(candidate, accept, max)).toBe(reason)
  })

  it.each([
    [512, '512 B'],
    [1536, '1.5 KB'],
    [3 * 1048576, '3.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })

  it('explains a rejection with the size and the limit, or the type', () => {
    const big = new File([], 'big.bin')
    Object.defineProperty(big, 'size', { value: 3 * 1048576 })
    expect(rejectionText({ file: big, reason: 'size' }, 1048576)).toBe('big.bin is too big (3.0 MB, limit 1.0 MB).')
    expect(rejectionText({ file: big, reason: 'type' }, 1048576)).toBe(
      'big.bin is not a file type you can attach here.',
    )
  })
})
