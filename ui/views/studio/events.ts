import { provideFeatureStore } from '@/stores/registry'
import { useStudioStore } from './studioStore'

// The lab router hands "studio." events to the store, and reloads its models
// when a training adds one.
provideFeatureStore('studio', () => useStudioStore())
