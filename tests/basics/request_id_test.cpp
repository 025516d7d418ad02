/*
 * Checks the shape and uniqueness of generated request ids.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/request_id.hpp"

namespace kestrune {
namespace {

TEST(RequestId, IsAVersionFourUuidInLowerCase) {
    // The fixed 4 is the UUID version digit, and [89ab] holds the variant bits.
    static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = new_request_id();
        EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
        seen.insert(id);
    }
    // A repeated id would leave the set smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace kestrune
