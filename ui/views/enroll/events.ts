// The navigation fills the enrolment form from a pairing link, whether or not
// the form is on screen.
import { featureStores } from '@/stores'
import { useEnrollmentStore } from './enrollment'

featureStores.enrollment = () => useEnrollmentStore()
