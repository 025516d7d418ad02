// The code editor module is not part of this build; this stand-in for it
// fails whenever it is loaded, so the editor components show their
// unavailable state.
throw new Error('The code editor module "monaco-editor" is not part of this build.')

export {}
