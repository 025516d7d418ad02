/*
 * Checks display_text against a table of cases kept with the UI sources, then against broken
 * UTF-8.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/display_text.hpp"

namespace kestrune {
namespace {

// The same table as the pages' sanitiser test: the two must agree.
TEST(DisplayText, AgreesWithThePagesSanitiserOnEverySharedCase) {
    std::ifstream file(KESTRUNE_SOURCE_DIR "/ui/lib/sanitize.cases.json");
    ASSERT_TRUE(file) << "cannot read the shared cases";
    const auto cases = nlohmann::json::parse(file);
    // An empty table would let the loop pass without testing anything.
    ASSERT_TRUE(cases.is_array() && !cases.empty());
    for (const auto& c : cases) {
        EXPECT_EQ(display_text(c.at("input").get<std::string>(), c.at("max").get<std::size_t>()),
                  c.at("output").get<std::string>())
            << c.at("name").get<std::string>();
    }
}

TEST(DisplayText, ReadsInvalidUtf8WithReplacementCharacters) {
    // The cut-short sequence E2 80 becomes one replacement character, not two. The literals are
    // split so that "b" is not read as part of the hex escape.
    EXPECT_EQ(display_text("a\xFF" "b\xE2\x80", 20), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kestrune
