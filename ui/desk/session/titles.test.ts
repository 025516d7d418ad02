import { describe, expect, it } from 'vitest'
import { deskWindow } from './testing'
import { windowTitles } from './titles'

describe('window display titles', () => {
  it('numbers windows that share a title, leaving closing windows and window 0 out', () => {
    const titles = windowTitles({
      0: deskWindow({ id: 0, kind: 'tty' }),
      3: deskWindow({ id: 3, kind: 'tty' }),
      5: deskWindow({ id: 5, kind: 'ui', title: 'Notes' }),
      6: deskWindow({ id: 6, kind: 'ui', title: 'Notes', closing: true }),
      7: deskWindow({ id: 7, kind: 'fb' }),
    })
    expect(titles).toEqual({ 0: 'Terminal', 3: 'Terminal 3', 5: 'Notes', 6: 'Notes', 7: 'Untitled' })
  })

  it('takes a list as well as the session\'s record of windows', () => {
    const list = [deskWindow({ id: 1, kind: 'fb', title: 'Cam' }), deskWindow({ id: 2, kind: 'fb', title: 'Cam' })]
    expect(windowTitles(list)).toEqual({ 1: 'Cam 1', 2: 'Cam 2' })
  })
})
