// The search field in the real web engine: one clear button, the kit's. The
// engine's own button is drawn inside the input, out of the page's reach, so
// the test looks at the pixels.
import { decodePng } from '../png.mjs'
import { INDEX, check, equal, waitFor, waitForFrame } from './common.mjs'

/** Pixels of the right quarter of the image, inside the field's edge lines, that stand out from its most common colour. */
function markedPixelsAtRightEnd({ width, height, channels, pixels }) {
  const colours = new Map()
  const region = []
  for (let y = 2; y < height - 2; y++) {
    for (let x = Math.floor(width * 0.75); x < width; x++) {
      const at = (y * width + x) * channels
      const rgb = [pixels[at], pixels[at + 1], pixels[at + 2]]
      region.push(rgb)
      const key = rgb.join()
      colours.set(key, (colours.get(key) ?? 0) + 1)
    }
  }
  const background = [...colours].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number)
  return region.filter((rgb) => rgb.some((c, i) => Math.abs(c - background[i]) > 32)).length
}

const find = async (session, selector) => Object.values(await session.call('POST', '/element', { using: 'css selector', value: selector }))[0]

export const tests = [
  {
    name: 'a search field with text shows the kit\'s clear button and no second one drawn by the engine',
    async run({ session, fake, harness }) {
      await fake.command(
        `answer capabilities.list ${JSON.stringify({
          capabilities: [{ name: 'fs.read', description: 'Read files', risk: 'read_sensitive', enabled: true, disabled_reason: '', safe_retry: true }],
        })}`,
      )
      await fake.command(`answer grants.list ${JSON.stringify({ grants: [] })}`)
      equal((await harness.launchAgain(['kestrune://permissions'])).code, 0, 'exit code of the launch that opens permissions')
      await session.switchToPage(INDEX)
      await waitForFrame(session, (f) => f.page === 'permissions', 'the permissions page')
      const input = await waitFor(() => find(session, '.wyx-page .y-search-input__control'), { what: 'the search field' })
      await session.call('POST', `/element/${input}/value`, { text: 'abc' })
      await waitFor(() => session.execute(`return document.querySelector('.wyx-page .y-search-input__clear') !== null`), {
        what: "the kit's clear button",
      })

      const marked = markedPixelsAtRightEnd(decodePng(await session.call('GET', `/element/${input}/screenshot`)))
      equal(marked, 0, "pixels drawn at the input's right end, where the engine puts its clear button")

      await session.call('POST', `/element/${await find(session, '.wyx-page .y-search-input__clear')}/click`, {})
      await waitFor(() => session.execute(`return document.querySelector('.wyx-page .y-search-input__control').value === ''`), {
        what: "the kit's clear button to empty the field",
      })
      check(
        await session.execute(`return document.activeElement?.classList.contains('y-search-input__control') === true`),
        'the field keeps the focus once cleared',
      )
    },
  },
]
