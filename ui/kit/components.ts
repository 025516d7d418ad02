// Every component of the kit, by its own name (what `createUiKit` registers).
export { YConfigProvider } from './config'
export { YButton, YButtonGroup, YIconButton } from './buttons'
