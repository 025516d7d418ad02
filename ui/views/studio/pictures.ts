// Picture helpers: size presets, seeds, data URLs and file names.

export interface PicturePreset {
  id: string
  label: string
  width: number
  height: number
}

export const picturePresets: readonly PicturePreset[] = [
  { id: 'sq-512', label: 'Square, small', width: 512, height: 512 },
  { id: 'sq-768', label: 'Square', width: 768, height: 768 },
  { id: 'sq-1024', label: 'Square, large', width: 1024, height: 1024 },
  { id: 'sq-1536', label: 'Square, largest', width: 1536, height: 1536 },
  { id: 'land-4-3', label: 'Landscape 4:3', width: 1152, height: 896 },
  { id: 'port-3-4', label: 'Portrait 3:4', width: 896, height: 1152 },
  { id: 'land-16-9', label: 'Wide 16:9', width: 1344, height: 768 },
  { id: 'port-9-16', label: 'Tall 9:16', width: 768, height: 1344 },
]

export const DEFAULT_PRESET = 'sq-1024'

export function presetOf(id: string): PicturePreset {
  return picturePresets.find((p) => p.id === id) ?? picturePresets.find((p) => p.id === DEFAULT_PRESET)!
}

/** A whole number from 0 to 2^32 − 1. */
export function randomSeed(): number {
  const word = new Uint32Array(1)
  crypto.getRandomValues(word)
  return word[0]
}

export const pngDataUrl = (base64: string) => `data:image/png;base64,${base64}`

export function pictureFileName(prompt: string, seed: number | string): string {
  const words = prompt
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, ' ')
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 6)
  return `${words.length ? words.join('-') : 'picture'}-${seed}.png`
}
