import { provideFeatureStore } from '@/stores/registry'
import { useTrainingStore } from './trainingStore'

// The lab router hands "train." events to the store and reads a job's state
// before each `train.state`.
provideFeatureStore('training', () => useTrainingStore())
