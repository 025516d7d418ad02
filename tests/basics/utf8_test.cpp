#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace kestrune {
namespace {

TEST(Utf8, RejectsEveryMalformedForm) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    std::vector<Case> cases = {
        {"", true},
        {"plain ascii that is longer than eight bytes", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},          // é € 😀
        {"plain \xc3\xa9 \xe2\x80\x94 \xf0\x9f\x94\x8c", true},  // é — 🔌
        {"\xF4\x8F\xBF\xBF", true},                              // U+10FFFF
        {"\xC0\xAF", false},                                     // overlong
        {"\xE0\x80\xAF", false},                                 // overlong
        {"\xED\xA0\x80", false},                                 // surrogate
        {"\xF4\x90\x80\x80", false},                             // above U+10FFFF
        {"\xC3", false},                                         // cut short
        {"\xE2\x80", false},                                     // cut short
        {"abcdefgh\x80", false},                                 // lone continuation after the fast path
        {"\x80", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSubpartOnce) {
    struct Case {
        std::string in;
        std::string want;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"cut \xF0\x9F\x98", "cut " + r},  // truncated four-byte sequence: one replacement
        {"\xC0\xAF", r + r},               // overlong lead is never valid
        {"\xED\xA0\x80", r + r + r},       // a surrogate's second byte is out of range
        {"\xE2\x82" "x", r + "x"},         // the byte that broke the sequence is read again
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.want) << ::testing::PrintToString(c.in);
}

// Every string of up to two bytes, and three-byte strings over the bytes
// where the rules change: the repair is always valid, and valid text passes
// through untouched.
TEST(Utf8, LossyAlwaysGivesValidTextAndKeepsValidText) {
    auto check = [](const std::string& s) {
        std::string repaired = lossy_utf8(s);
        ASSERT_TRUE(valid_utf8(repaired)) << ::testing::PrintToString(s);
        if (valid_utf8(s)) ASSERT_EQ(repaired, s);
        else ASSERT_NE(repaired.find("\xEF\xBF\xBD"), std::string::npos) << ::testing::PrintToString(s);
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
    }
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (auto a : edges)
        for (auto b : edges)
            for (auto c : edges)
                for (auto d : edges)
                    check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
}

// Walking forwards and backwards meets at the same character boundaries, and
// each character decodes to its code point: "a", "é", "€", "😀".
TEST(Utf8, WalksCharactersBothWaysAndDecodesThem) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::vector<std::size_t> starts = {0, 1, 3, 6};
    const std::vector<char32_t> points = {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'};
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < text.size(); i = utf8_next(text, i)) seen.push_back(i);
    EXPECT_EQ(seen, starts);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        char32_t cp = 0;
        std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        EXPECT_EQ(utf8_code_point_at(text, starts[k], cp), end - starts[k]);
        EXPECT_EQ(cp, points[k]);
        for (std::size_t i = starts[k]; i < end; ++i) EXPECT_EQ(utf8_char_start(text, i), starts[k]) << i;
    }
    char32_t cut = 0;  // a sequence cut short reads only the bytes that are there
    EXPECT_EQ(utf8_code_point_at(std::string_view(text).substr(0, 8), 6, cut), 2u);
}

}  // namespace
}  // namespace kestrune
