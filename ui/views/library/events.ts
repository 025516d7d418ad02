import { lendLabStore } from '@/views/lab/events'
import { useLibraryStore } from '@/views/lab/libraryStore'

lendLabStore('library', useLibraryStore)
