/*
 * Pins down how compare_versions orders two version strings and which strings it rejects. One test
 * walks a table of pairs in both directions; the other expects an error, not a number, for
 * malformed text.
 */
#include <gtest/gtest.h>

#include "shell/updater/version.hpp"

namespace kestrune::shell::updater {
namespace {

struct Ordering {
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
};

// Reduces a result to -1, 0 or 1, so its size doesn't matter: -7 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareVersions, OrdersBySemanticVersioningPrecedence) {
    const Ordering cases[] = {
        {"0.5.15", "0.5.9", 1},  // numbers, not text
        {"0.5.15", "0.5.15", 0},
        {"0.5.15", "0.6.0", -1},
        {"1.0.0", "0.99.99", 1},
        {"0.10.0", "0.9.0", 1},
        {"1.0.0-alpha", "1.0.0", -1},  // a pre-release comes before its release
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric identifiers before text ones
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta", "1.0.0-beta.2", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},  // numerically
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"0.5.16-rc.1", "0.5.15", 1},
        {"1.0.0+build.5", "1.0.0+build.7", 0},  // build metadata is ignored
        {"1.0.0+abc", "1.0.0", 0},
        {"1.0.0-rc.1+x", "1.0.0-rc.1", 0},
        {"18446744073709551615.0.0", "1.0.0", 1},
    };
    for (const auto& c : cases) {
        auto result = compare_versions(c.a, c.b);
        // Must stop the test here on failure, since an error result has no value for *result
        // below.
        ASSERT_TRUE(result) << c.a << " vs " << c.b << ": " << result.error();
        EXPECT_EQ(sign(*result), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; equal pairs stay at 0.
        auto reverse = compare_versions(c.b, c.a);
        ASSERT_TRUE(reverse);
        EXPECT_EQ(sign(*reverse), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CompareVersions, RefusesTextsThatAreNoSemanticVersion) {
    // The last entry is one above the largest unsigned 64-bit number, which the ordering table
    // accepts, so overflow must fail and not wrap to 0.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                            "1.0.0+", "1.0.0+a_b", "1.0.x", " 1.0.0", "-1.0.0", "18446744073709551616.0.0"}) {
        auto result = compare_versions(bad, "1.0.0");
        ASSERT_FALSE(result) << '"' << bad << '"';
        // Matches only this fragment, leaving the rest of the message free to change.
        EXPECT_NE(result.error().find("is not a semantic version"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrune::shell::updater
