/*
 * Checks the logger's filter parsing, colour choice, line format and truncation. The logger is
 * shared by the whole process and set up by init(), so a test that captures lines passes a
 * callback with a pointer to a local object. It then calls init() again without them before that
 * object goes out of scope.
 */
#include <gtest/gtest.h>

#include "support/log.hpp"

namespace kestrune::log {
namespace {

struct FilterCase {
    const char* text;
    Level app;      // level for kestrune_ui
    Level windows;  // level for kestrune_ui::windows
    // How many pieces of the text were refused; the valid pieces still take effect.
    std::size_t complaints;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, ResolvesLevelsPerTarget) {
    const auto& c = GetParam();
    auto parsed = parse_filter(c.text);
    EXPECT_EQ(parsed.filter.level_for("kestrune_ui"), c.app);
    EXPECT_EQ(parsed.filter.level_for("kestrune_ui::windows"), c.windows);
    EXPECT_EQ(parsed.complaints.size(), c.complaints);
}

// Naming one target turns the others off, whereas a text with no valid piece falls back to errors
// only. So "kestrune_ui::windows=debug" leaves kestrune_ui at Off, but "bogus=loud" gives Error
// along with one complaint.
INSTANTIATE_TEST_SUITE_P(
    Directives, FilterTest,
    ::testing::Values(FilterCase{"", Level::Error, Level::Error, 0},  // unset: ERROR only
                      FilterCase{"warn", Level::Warn, Level::Warn, 0},
                      FilterCase{",,,", Level::Error, Level::Error, 0},
                      FilterCase{"kestrune_ui::windows=debug", Level::Off, Level::Debug, 0},
                      FilterCase{"info,kestrune_ui::windows=off", Level::Info, Level::Off, 0},
                      FilterCase{"kestrune_ui=warn", Level::Warn, Level::Warn, 0},
                      FilterCase{"kestrune=warn", Level::Off, Level::Off, 0},  // a prefix is a whole module
                      FilterCase{"bogus=loud", Level::Error, Level::Error, 1},
                      FilterCase{"=warn,warn", Level::Warn, Level::Warn, 1},
                      FilterCase{"a b", Level::Error, Level::Error, 1}));

TEST(FilterTest, ComplaintNamesThePiece) {
    auto parsed = parse_filter("warn,x=loud");
    ASSERT_EQ(parsed.complaints.size(), 1u);
    // Only the bad piece is quoted, not the whole filter. The reason after the colon is left open.
    EXPECT_TRUE(parsed.complaints[0].starts_with("ignoring `x=loud`: ")) << parsed.complaints[0];
}

TEST(ColourTest, OffOnlyWhenNoColorIsSetAndNotEmpty) {
    EXPECT_TRUE(colour_enabled(nullptr));
    EXPECT_TRUE(colour_enabled(""));
    EXPECT_FALSE(colour_enabled("1"));
}

struct Captured {
    std::vector<std::string> lines;
};

// The user pointer is the one given to init(), here the address of a Captured.
void capture(std::string_view line, void* user) { static_cast<Captured*>(user)->lines.emplace_back(line); }

TEST(LogLineTest, FormatsTargetMessageAndFieldsWithoutColour) {
    Captured captured;
    init(parse_filter("warn").filter, false, capture, &captured);
    // The line break in the field has to come out as a backslash and an n, so that one record
    // stays on one line.
    warn(kWindows, "could not switch macOS activation policy", {{"error", "no\nway"}});
    debug(kWindows, "hidden");
    // Done before the assertions, because a failed ASSERT returns at once and would leave the
    // logger pointing at a dead local.
    init({}, false);
    ASSERT_EQ(captured.lines.size(), 1u);
    const auto& line = captured.lines[0];
    EXPECT_NE(line.find(" WARN kestrune_ui::windows: could not switch macOS activation policy error=no\\nway"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

TEST(LogLineTest, DefaultFilterHidesWarnings) {
    Captured captured;
    init(parse_filter("").filter, true, capture, &captured);
    warn(kWindows, "could not switch macOS activation policy");
    error(kApp, "boom");
    init({}, false);
    ASSERT_EQ(captured.lines.size(), 1u);
    // The escape sequence for red: the line that got through is the error, in colour.
    EXPECT_NE(captured.lines[0].find("\x1b[31m"), std::string::npos);
}

TEST(TruncatedTest, CutsAtCodePointBoundary) {
    std::string text = "ab\xC3\xA9" "cd";  // é straddles the limit
    // Byte 3 falls between the two bytes of é, so the cut moves back to 2 and an ellipsis follows
    // "ab".
    auto cut = truncated(text, 3);
    EXPECT_TRUE(cut.starts_with("ab\xE2\x80\xA6")) << cut;
    EXPECT_EQ(truncated("short", 10), "short");
}

}  // namespace
}  // namespace kestrune::log
