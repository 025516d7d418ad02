// The navigation fills the enrolment form from a pairing link, whether or not
// the form is on screen.
import { provideFeatureStore } from '@/stores/registry'
import { useEnrollmentStore } from './enrollment'

provideFeatureStore('enrollment', () => useEnrollmentStore())
