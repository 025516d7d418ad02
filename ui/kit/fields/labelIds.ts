import { nextInstanceSuffix } from '../shared/instanceId'

/**
 * Ids of a labelled value picker: the label `vrenk-<kind>-label-<n>` and the
 * control it names `vrenk-<kind>-<n>`, from one instance suffix.
 */
export function pickerIds(kind: string): { labelId: string; controlId: string } {
  const n = nextInstanceSuffix()
  return { labelId: `vrenk-${kind}-label-${n}`, controlId: `vrenk-${kind}-${n}` }
}
