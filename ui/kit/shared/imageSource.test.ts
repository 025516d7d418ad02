import { describe, expect, it } from 'vitest'
import { isLoadableImageSource } from './imageSource'

const page = () => new URL(window.location.href)

describe('isLoadableImageSource', () => {
  it.each([
    () => 'images/wall.png',
    () => '/wall.png',
    () => `${page().origin}/wall.png`,
    () => 'data:image/png;base64,AAAA',
    () => 'blob:whatever',
    () => '  DATA:image/png;base64,AAAA',
  ])('loads %s', (source) => {
    expect(isLoadableImageSource(source())).toBe(true)
  })

  it.each([
    'https://elsewhere.example/wall.png',
    '//elsewhere.example/wall.png',
    'javascript:alert(1)',
    'file:///etc/passwd',
    'kestrune://wall.png',
    '',
    '   ',
  ])('refuses %j', (source) => {
    expect(isLoadableImageSource(source)).toBe(false)
  })

  it('refuses the page scheme on another host', () => {
    const other = `${page().protocol}//other-host.example/wall.png`
    expect(isLoadableImageSource(other)).toBe(false)
  })
})


describe('isLoadableImageSource on the pages\' own scheme', () => {
  // The pages are served from a scheme of their own, whose origin is opaque.
  it('loads the page\'s own addresses and refuses another host of the same scheme', () => {
    const { happyDOM } = window as unknown as { happyDOM: { setURL(url: string): void } }
    const before = window.location.href
    happyDOM.setURL('kestrune-app://localhost/index.html')
    try {
      expect(isLoadableImageSource('icons/app.png')).toBe(true)
      expect(isLoadableImageSource('kestrune-app://localhost/icons/app.png')).toBe(true)
      expect(isLoadableImageSource('kestrune-app://elsewhere/icons/app.png')).toBe(false)
      expect(isLoadableImageSource('other-app://localhost/icons/app.png')).toBe(false)
    } finally {
      happyDOM.setURL(before)
    }
  })
})
