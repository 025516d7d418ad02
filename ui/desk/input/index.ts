// Keyboard, mouse and clipboard input for the machine desktop.
export * from './keys'
export * from './modes'
export * from './kittyKeyboard'
export * from './pointer'
export * from './clipboard'
