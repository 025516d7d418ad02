#include <gtest/gtest.h>

#include <cstddef>

#include <asio/detail/config.hpp>

namespace kestrune::testing {

bool asio_frames_use_aligned_alloc_when_included_first();

namespace {

bool asio_frames_use_aligned_alloc() {
#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
    return true;
#else
    return false;
#endif
}

// Coroutine frames allocated one way and freed the other abort the program.
TEST(AsioConfiguration, IsTheSameWhateverIsIncludedFirst) {
    EXPECT_EQ(asio_frames_use_aligned_alloc_when_included_first(), asio_frames_use_aligned_alloc());
}

}  // namespace
}  // namespace kestrune::testing
