// Every window's look: the kit's style sheet and then the application's, and
// the settings of the provider each page's root wraps its content in. A page
// has its styles with the first part it draws.
import '@/kit/styles/index.css'
import '@/styles/app.css'
import type { YStyleSettings } from '@/kit/config'

/** The look of every window; the root of each page wraps its content in a
 *  `YConfigProvider` with these settings. */
export const PAGE_KIT_SETTINGS = {
  scheme: 'phosphor',
  shape: 'chamfer',
  density: 'compact',
} as const satisfies YStyleSettings

/** The faces the main window's first draw uses, as `document.fonts.load` names them. */
export const FIRST_DRAW_FACES = ["13px 'JetBrains Mono'", "13px 'Inter'"] as const
/** How long a first draw waits for its faces at most: only a guard against a load that never ends. */
export const FIRST_DRAW_FONT_WAIT_MS = 500

/**
 * Resolves once the faces of the first draw have loaded (or failed), so its
 * text is laid out once, in them, rather than first in fallback faces the
 * system has to find, load and shape with.
 */
export function firstDrawFontsReady(fonts: Pick<FontFaceSet, 'load'> | null = document.fonts ?? null): Promise<void> {
  if (!fonts) return Promise.resolve()
  const loads = Promise.all(FIRST_DRAW_FACES.map((face) => fonts.load(face))).then(
    () => {},
    () => {},
  )
  return new Promise((resolve) => {
    const guard = setTimeout(resolve, FIRST_DRAW_FONT_WAIT_MS)
    void loads.then(() => {
      clearTimeout(guard)
      resolve()
    })
  })
}
