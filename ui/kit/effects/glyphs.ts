/** One shape of a glyph in its 24-unit box; a circle with `dot` is filled. */
export type GlyphShape =
  | { el: 'path'; d: string }
  | { el: 'circle'; cx: number; cy: number; r: number; dot?: boolean }

/** The names of the stroke icon set, in their fixed order. */
export const GLYPH_NAMES = [
  'pulse',
  'threads',
  'activity',
  'mail',
  'live',
  'search',
  'settings',
  'invite',
  'jump',
  'channel',
  'direct',
  'group',
  'video',
  'archive',
  'star',
  'label',
  'compose',
  'zoom',
  'machine',
] as const

export type GlyphName = (typeof GLYPH_NAMES)[number]

const path = (d: string): GlyphShape => ({ el: 'path', d })
const circle = (cx: number, cy: number, r: number, dot = false): GlyphShape =>
  dot ? { el: 'circle', cx, cy, r, dot } : { el: 'circle', cx, cy, r }

/** The shapes of every glyph, drawn with round-capped strokes. */
export const GLYPHS: Readonly<Record<GlyphName, readonly GlyphShape[]>> = {
  // A circle crossed by a heartbeat trace.
  pulse: [circle(12, 12, 9.25), path('M5.5 12h3l1.5-3.5 3 7 1.5-3.5h4')],
  // Two overlapping speech bubbles.
  threads: [
    path('M4 4.5h10A1.5 1.5 0 0 1 15.5 6v6a1.5 1.5 0 0 1-1.5 1.5H8.5L5 16.5v-3H4A1.5 1.5 0 0 1 2.5 12V6A1.5 1.5 0 0 1 4 4.5z'),
    path('M18 8.5h2A1.5 1.5 0 0 1 21.5 10v6a1.5 1.5 0 0 1-1.5 1.5h-1v3l-3.5-3H11A1.5 1.5 0 0 1 9.5 16v-.5'),
  ],
  // A circular arrow turning back, with clock hands.
  activity: [path('M4 12a8 8 0 1 0 2.34-5.66'), path('M2.5 6.34h3.84V2.5'), path('M12 8v4l3 2')],
  // An envelope with a V-shaped flap.
  mail: [
    path('M5 5.5h14A1.5 1.5 0 0 1 20.5 7v10a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 17V7A1.5 1.5 0 0 1 5 5.5z'),
    path('M4 7l8 6 8-6'),
  ],
  // A centre dot between two pairs of broadcast arcs.
  live: [
    circle(12, 12, 2, true),
    path('M8.5 8.5a5 5 0 0 0 0 7'),
    path('M15.5 8.5a5 5 0 0 1 0 7'),
    path('M5.6 5.6a9 9 0 0 0 0 12.8'),
    path('M18.4 5.6a9 9 0 0 1 0 12.8'),
  ],
  // A magnifier.
  search: [circle(10.5, 10.5, 6.25), path('M15 15l5 5')],
  // Three slider lines with round knobs.
  settings: [
    path('M4 6h3M11 6h9'),
    path('M4 12h9M17 12h3'),
    path('M4 18h1M9 18h11'),
    circle(9, 6, 2),
    circle(15, 12, 2),
    circle(7, 18, 2),
  ],
  // A person with a plus sign.
  invite: [circle(9, 8, 3.5), path('M3 19.5a6 6 0 0 1 12 0'), path('M19 8v6M16 11h6')],
  // An arrow rising and turning right.
  jump: [path('M6 20v-8a4 4 0 0 1 4-4h9'), path('M15 4l4 4-4 4')],
  // A hash sign.
  channel: [path('M10 4L8 20'), path('M16 4l-2 16'), path('M4.5 9h15'), path('M4.5 15h15')],
  // An at sign.
  direct: [circle(12, 12, 3.5), path('M15.5 12v1.5a2.5 2.5 0 0 0 5 0V12a8.5 8.5 0 1 0-3.5 6.9')],
  // Two people.
  group: [
    circle(9, 8, 3),
    path('M3.5 19a5.5 5.5 0 0 1 11 0'),
    circle(16.5, 9, 2.5),
    path('M16 14a4.5 4.5 0 0 1 4.5 4.5'),
  ],
  // A camera body with a lens wedge.
  video: [
    path('M4.5 6.5h9A1.5 1.5 0 0 1 15 8v8a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 3 16V8a1.5 1.5 0 0 1 1.5-1.5z'),
    path('M15 10.5l6-3.5v10l-6-3.5'),
  ],
  // A box with a lid and a handle slot.
  archive: [path('M3.5 4.5h17v4h-17z'), path('M5 8.5v10a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-10'), path('M10 12.5h4')],
  // A five-pointed star.
  star: [path('M12 3.5l2.6 5.3 5.9.9-4.25 4.1 1 5.8L12 16.9l-5.25 2.7 1-5.8L3.5 9.7l5.9-.9z')],
  // A tag with a filled hole.
  label: [
    path('M3.5 12.1V4.5a1 1 0 0 1 1-1h7.6l8.4 8.4a1 1 0 0 1 0 1.4l-7.2 7.2a1 1 0 0 1-1.4 0z'),
    circle(8, 8, 1.5, true),
  ],
  // A square with a pencil.
  compose: [
    path('M11 4.5H6A1.5 1.5 0 0 0 4.5 6v12A1.5 1.5 0 0 0 6 19.5h12a1.5 1.5 0 0 0 1.5-1.5v-5'),
    path('M17.5 3.5l3 3L12 15l-4 1 1-4z'),
  ],
  // A magnifier with a plus sign.
  zoom: [circle(10.5, 10.5, 6.25), path('M15 15l5 5'), path('M10.5 7.5v6M7.5 10.5h6')],
  // A monitor on a stand.
  machine: [
    path('M4.5 4.5h15A1.5 1.5 0 0 1 21 6v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 15V6a1.5 1.5 0 0 1 1.5-1.5z'),
    path('M12 16.5V20M8 20h8'),
  ],
}

export function isGlyphName(name: string): name is GlyphName {
  return Object.prototype.hasOwnProperty.call(GLYPHS, name)
}
