import { routeLabEvents } from '@/views/lab/events'
import { useLibraryStore } from '@/views/lab/libraryStore'

routeLabEvents('publish.', (event) => useLibraryStore().onLabEvent(event))
