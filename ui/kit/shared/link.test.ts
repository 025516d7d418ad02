import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, reactive } from 'vue'
import { pickLinkTarget, safeLinkTarget, useLinkTarget } from './link'

afterEach(() => vi.restoreAllMocks())

describe('pickLinkTarget', () => {
  it.each([
    [{ to: '#/a', href: '#/b' }, '#/a'],
    [{ to: '', href: '#/b' }, '#/b'],
    [{ href: 'https://x.example' }, 'https://x.example'],
    [{ to: '', href: '' }, undefined],
    [{}, undefined],
  ])('%j gives %s', (props, expected) => {
    expect(pickLinkTarget(props)).toBe(expected)
  })
})

describe('safeLinkTarget', () => {
  it.each([
    ['#settings', '#settings'],
    ['#/permissions?tab=grants', '#/permissions?tab=grants'],
    ['?q=models', '?q=models'],
    ['/library', '/library'],
    ['docs/start.html', 'docs/start.html'],
    ['./a:b', './a:b'],
    ['https://kelmar.example/pair?code=1', 'https://kelmar.example/pair?code=1'],
    ['HTTPS://kelmar.example', 'HTTPS://kelmar.example'],
    ['  #top  ', '#top'],
  ])('lets %j through as %j', (target, expected) => {
    expect(safeLinkTarget(target)).toBe(expected)
  })

  it.each([
    'javascript:alert(1)',
    'JavaScript:alert(1)',
    ' \u0001javascript:alert(1)',
    'java\tscript:alert(1)',
    'java\nscript:alert(1)',
    'data:text/html,<script>alert(1)</script>',
    'vbscript:msgbox',
    'http://kelmar.example',
    'file:///etc/passwd',
    'kestrune://open',
    'mailto:someone@example.com',
    '//evil.example/path',
    '\\\\evil.example',
    '/\\evil.example',
    'https://',
    '   ',
  ])('refuses %j', (target) => {
    expect(safeLinkTarget(target)).toBeUndefined()
  })
})

describe('useLinkTarget', () => {
  function track(props: { to?: string; href?: string }) {
    const scope = effectScope()
    const target = scope.run(() => useLinkTarget(props, 'YButton'))!
    return { target, stop: () => scope.stop() }
  }

  it('gives a safe target and stays quiet', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { target, stop } = track({ to: '#/a' })
    expect(target.value).toBe('#/a')
    expect(warn).not.toHaveBeenCalled()
    stop()
  })

  it('drops an unsafe target with a bracketed, bounded warning, again when it changes', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const props = reactive<{ href?: string }>({ href: `javascript:${'x'.repeat(500)}` })
    const { target, stop } = track(props)
    expect(target.value).toBeUndefined()
    expect(warn).toHaveBeenCalledTimes(1)
    const message = String(warn.mock.calls[0][0])
    expect(message.startsWith('[YButton] ')).toBe(true)
    expect(message.length).toBeLessThan(250)

    props.href = 'data:text/html,hi'
    await Promise.resolve()
    expect(target.value).toBeUndefined()
    expect(warn).toHaveBeenCalledTimes(2)

    props.href = '#/ok'
    await Promise.resolve()
    expect(target.value).toBe('#/ok')
    expect(warn).toHaveBeenCalledTimes(2)
    stop()
  })
})
