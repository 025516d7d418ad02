import { provideFeatureStore } from '@/stores/registry'
import { useLibraryStore } from './libraryStore'

// The lab router hands "publish." events to the store.
provideFeatureStore('library', () => useLibraryStore())
