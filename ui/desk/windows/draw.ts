// Puts a machine's picture on a canvas at its own pixel size; the page scales
// the canvas with CSS.
import type { Frame } from '../framebuffer'

export function drawFrame(canvas: HTMLCanvasElement, frame: Frame): boolean {
  if (canvas.width !== frame.width) canvas.width = frame.width
  if (canvas.height !== frame.height) canvas.height = frame.height
  const context = canvas.getContext('2d')
  if (!context || typeof ImageData === 'undefined') return false
  const pixels = new Uint8ClampedArray(frame.rgba.buffer as ArrayBuffer, frame.rgba.byteOffset, frame.rgba.byteLength)
  context.putImageData(new ImageData(pixels, frame.width, frame.height), 0, 0)
  return true
}

/** Text as the bytes the machine reads: each character's low byte (the emulator's binary output). */
export function lowBytes(text: string): Uint8Array {
  return Uint8Array.from(text, (character) => character.charCodeAt(0) & 0xff)
}
