// Asio before any standard header, as a header that leads with it includes it.
// The TEST beside it compares this file's view of Asio's configuration with
// that of a file that includes the standard library first.
#include <asio/detail/config.hpp>

namespace kestrune::testing {

bool asio_frames_use_aligned_alloc_when_included_first() {
#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
    return true;
#else
    return false;
#endif
}

}  // namespace kestrune::testing
