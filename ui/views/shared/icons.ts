// The application's icons as drawing data on a 16 by 16 grid: each icon is a
// list of SVG elements, each an element name and its attributes. `AppIcon`
// renders them with its render function, so no icon is ever markup text.

export type IconElement = readonly ['path' | 'rect' | 'circle', Readonly<Record<string, string | number>>]

const path = (d: string): IconElement => ['path', { d }]
const rect = (x: number, y: number, width: number, height: number, rx?: number): IconElement => [
  'rect',
  rx === undefined ? { x, y, width, height } : { x, y, width, height, rx },
]
const circle = (cx: number, cy: number, r: number): IconElement => ['circle', { cx, cy, r }]

export const ICONS = {
  computer: [rect(2, 3, 12, 8, 1), path('M1 13.5h14')],
  shield: [path('M8 1.5l5 2v4c0 3.2-2.2 5.6-5 7-2.8-1.4-5-3.8-5-7v-4z')],
  plug: [path('M6 1.5v3M10 1.5v3M4 4.5h8v3a4 4 0 0 1-8 0zM8 11.5v3')],
  lend: [path('M8 10V2M5 5l3-3 3 3M3 9v4.5h10V9')],
  network: [
    circle(3.5, 8, 1.8),
    circle(12.5, 3.5, 1.8),
    circle(12.5, 12.5, 1.8),
    path('M5.1 7.2l5.8-2.9M5.1 8.8l5.8 2.9'),
  ],
  activity: [path('M5.5 4h8.5M5.5 8h8.5M5.5 12h8.5M2 4h.01M2 8h.01M2 12h.01')],
  settings: [path('M2 4h7M12 4h2M2 12h2M7 12h7'), circle(10.5, 4, 1.5), circle(5.5, 12, 1.5)],
  stop: [circle(8, 8, 6.5), rect(5.75, 5.75, 4.5, 4.5)],
  search: [circle(7, 7, 4.5), path('M10.5 10.5l3.5 3.5')],
  check: [path('M3 8.5l3 3 7-7')],
  external: [path('M9 2.5h4.5V7M13.5 2.5L7 9M11.5 10v3.5h-9v-9H6')],
  folder: [path('M1.5 4a1 1 0 0 1 1-1h3.5l1.5 1.5h6a1 1 0 0 1 1 1V12a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z')],
  plus: [path('M8 3v10M3 8h10')],
  close: [path('M4 4l8 8M12 4l-8 8')],
  'chevron-right': [path('M6 3.5L10.5 8 6 12.5')],
  'chevron-down': [path('M3.5 6L8 10.5 12.5 6')],
  studio: [path('M8 1.5l1.6 4.9 4.9 1.6-4.9 1.6L8 14.5l-1.6-4.9L1.5 8l4.9-1.6z')],
  training: [path('M2 2v12h12'), path('M4.5 4c1.4 4.2 3.2 6 8.5 6.8'), circle(4.5, 4, 0.6)],
  library: [path('M2.5 2.5h3v11h-3zM6.5 2.5h3v11h-3z'), path('M10.6 3.3l2.6-.7 2.3 10-2.6.7z')],
  chat: [path('M2 12.5v-9a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H5z'), path('M5 6h6M5 8h3.5')],
  image: [rect(1.5, 2.5, 13, 11, 1), circle(5.5, 6, 1.2), path('M1.5 11.5l4-3.5 3 2.5 2.5-2 3.5 3')],
  decide: [path('M8 1.5v4M8 5.5l-4.5 4M8 5.5l4.5 4'), circle(3.5, 11.5, 2), circle(12.5, 11.5, 2)],
  copy: [rect(5, 5, 9, 9, 1), path('M11 5V3a1 1 0 0 0-1-1H3a1 1 0 0 0-1 1v7a1 1 0 0 0 1 1h2')],
  download: [path('M8 2v8M4.5 6.5L8 10l3.5-3.5M2.5 13.5h11')],
  upload: [path('M8 11V3M4.5 6.5L8 3l3.5 3.5M2.5 13.5h11')],
  dice: [rect(2, 2, 12, 12, 2), circle(5.5, 5.5, 0.7), circle(10.5, 10.5, 0.7), circle(8, 8, 0.7)],
  trash: [path('M2.5 4h11M6 4V2.5h4V4M4 4l.7 9.5h6.6L12 4')],
  play: [path('M4.5 2.5l9 5.5-9 5.5z')],
  eye: [path('M1 8s2.5-4.5 7-4.5S15 8 15 8s-2.5 4.5-7 4.5S1 8 1 8z'), circle(8, 8, 2)],
  machine: [rect(1.5, 2.5, 13, 9, 1), path('M4.5 5.5l2 1.5-2 1.5M8 8.5h3M6 13.5h4')],
  key: [circle(5, 10.5, 3), path('M7.2 8.3l6.3-6.3M11 4.5l1.8 1.8M9.3 6.2l1.4 1.4')],
} as const satisfies Record<string, readonly IconElement[]>

export type IconName = keyof typeof ICONS

/** The drawing of a name; none for a name the table does not hold. */
export function iconElements(name: string): readonly IconElement[] {
  return Object.hasOwn(ICONS, name) ? ICONS[name as IconName] : []
}
