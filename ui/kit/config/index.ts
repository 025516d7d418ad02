export { default as YConfigProvider } from './YConfigProvider.vue'
export type { YConfigProviderProps } from './YConfigProvider.vue'
export {
  styleAttributes,
  type YDensity,
  type YDirection,
  type YFontSet,
  type YScheme,
  type YShape,
  type YStyleSettings,
  type YTextScale,
} from './settings'
