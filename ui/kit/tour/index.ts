export { default as YTour } from './YTour.vue'
export type { YTourProps } from './YTour.vue'
export {
  TOUR_STORAGE_PREFIX,
  resolveTourAnchor,
  tourStorageKey,
  useTour,
  type TourAlign,
  type TourAnchor,
  type TourConfig,
  type TourController,
  type TourOutcome,
  type TourSide,
  type TourStartOptions,
  type TourStep,
} from './tour'
