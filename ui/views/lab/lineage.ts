// What a model made here inherits from the training that made it: its base's
// licence. The Training page's store lends its jobs and suggested bases here,
// so publishing from the Library offers that licence without the Library
// reading the Training page.
import { defineStore } from 'pinia'
import { shallowRef } from 'vue'

/** The part of a training job that says which model it made from which base. */
export interface TrainedFrom {
  base?: { hf_repo?: string } | null
  result?: { imported?: { digest?: string; name?: string } | null } | null
}

/** The part of a suggested base that carries its licence. */
export interface BaseLicence {
  repo: string
  license?: string
}

export interface Lineage {
  jobs: Iterable<TrainedFrom>
  bases: readonly BaseLicence[] | null
}

/** The licence of a job's base, when the suggestions list the base. */
export function baseLicense(job: TrainedFrom, bases: readonly BaseLicence[] | null): string {
  const repo = job.base?.hf_repo
  return (repo && bases?.find((b) => b.repo === repo)?.license) || ''
}

/** The licence a model made here inherits from its base, when the jobs and suggestions tell. */
export function inheritedLicense(
  model: { digest?: string; name?: string },
  jobs: Iterable<TrainedFrom>,
  bases: readonly BaseLicence[] | null,
): string {
  for (const job of jobs) {
    const imported = job.result?.imported
    if (!imported) continue
    if ((model.digest && imported.digest === model.digest) || (!model.digest && model.name && imported.name === model.name)) {
      return baseLicense(job, bases)
    }
  }
  return ''
}

/** The model as publishing offers it: with its own licence, or for a model trained here without one, its base's. */
export function withInheritedLicense<M extends { digest?: string; name?: string; license?: string }>(
  model: M,
  jobs: Iterable<TrainedFrom>,
  bases: readonly BaseLicence[] | null,
): M {
  if (model.license?.trim()) return model
  return { ...model, license: inheritedLicense(model, jobs, bases) }
}

export const useLineageStore = defineStore('lab-lineage', () => {
  // Read afresh at every use, so a caller's computed follows the lender's jobs.
  const lender = shallowRef<(() => Lineage) | null>(null)

  /** Called once by the store that holds the jobs and the suggested bases. */
  function lend(read: () => Lineage): void {
    lender.value = read
  }

  /** The model with the licence it inherits; before anything was lent, none is known. */
  function withInherited<M extends { digest?: string; name?: string; license?: string }>(model: M): M {
    const lineage = lender.value?.()
    return withInheritedLicense(model, lineage?.jobs ?? [], lineage?.bases ?? null)
  }

  return { lend, withInherited }
})
