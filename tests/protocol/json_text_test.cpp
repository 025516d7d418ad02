/*
 * Pins the text layer of the protocol: how doubles and strings are written, which texts the parser
 * takes and how nesting is counted. The two writers append to a string and are compared with fixed
 * texts or with the JSON library's own dump. Parsing hands back either a value or an error text,
 * and the depth limit is tried on raw text as well as on a value already built.
 */
#include <gtest/gtest.h>

#include <limits>

#include "protocol/json_text.hpp"

namespace kestrune::protocol {
namespace {

TEST(DoubleText, ShortestRoundTripAlwaysAFloat) {
    // The ".0" keeps a whole number a float when it is read back, since "1" would parse as an
    // integer. Plain digits give way to an exponent at both ends: 1e15 is spelled out but 1e16 is
    // not, and 1e-5 becomes 0.00001 while 9.99e-6 keeps its exponent.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},         {-0.0, "-0.0"},         {0.1, "0.1"},        {100.0, "100.0"},
        {100000.0, "100000.0"}, {1e15, "1000000000000000.0"}, {9999999999999998.0, "9999999999999998.0"},
        {1e-5, "0.00001"},    {-1.5e-5, "-0.000015"}, {9.99e-6, "9.99e-6"},
        {1e16, "1e16"},       {1.5e-7, "1.5e-7"},     {5e-324, "5e-324"},  {0.30000000000000004, "0.30000000000000004"},
        {123456.789, "123456.789"}, {-2.5e20, "-2.5e20"}, {1e100, "1e100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) {
        std::string out;
        append_json_double(out, value);
        EXPECT_EQ(out, text);
        // NaN and infinity are written as null, which get<double>() refuses with an exception, so
        // they are not read back.
        if (std::isfinite(value)) {
            EXPECT_EQ(Json::parse(out).get<double>(), value) << out;
        }
    }
}

TEST(StringText, EscapesExactlyWhereJsonNeedsItAtEveryPosition) {
    // nlohmann's dump escapes the same set, so it serves as the reference;
    // every special byte is tried at every offset of a longer text.
    const std::string specials[] = {"\"", "\\", "\b", "\f", "\n", "\r", "\t", std::string(1, '\0'), "\x1f",
                                    "\x7f", "/", "é", "✓"};
    for (const auto& special : specials) {
        // The base text has 19 letters, so the last offset, 19, puts the special character at the
        // very end.
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text = "abcdefghijklmnopqrs";
            text.insert(at, special);
            std::string ours;
            append_json_string(ours, text);
            EXPECT_EQ(ours, Json(text).dump()) << "offset " << at;
        }
    }
}

std::string nest(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(ParseText, RefusesDeepNestingBeforeBuilding) {
    EXPECT_TRUE(parse_json_text(nest(kMaxJsonDepth)));
    auto deep = parse_json_text(nest(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "JSON nested deeper than 128 levels");
    // Far too deep for a recursive parser or writer: still a plain error.
    EXPECT_FALSE(parse_json_text(std::string(1'000'000, '[')));
    // Brackets inside strings do not count, escaped quotes included.
    EXPECT_TRUE(parse_json_text("[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]"));
}

TEST(ParseText, ReportsTheParserError) {
    auto bad = parse_json_text("{\"a\":");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("parse error"), std::string::npos) << bad.error();
    EXPECT_FALSE(parse_json_text("\"\xff\""));  // not UTF-8
}

TEST(ParseText, EveryBadTextIsAnErrorValueNeverAnException) {
    using namespace std::string_literals;
    const std::string cases[] = {
        R"({"id":"x","ok":true,"result":1e400})",  // out of range, not a syntax error
        "-1e400",
        R"({"id":"x","ok":true})"s + '\0' + "garbage",  // the parser would stop at the NUL
        "\0"s,
        "[1,2]"s + '\0',
    };
    for (const auto& text : cases) {
        // Starts as a success, so if the call throws and the assignment never happens, the second
        // expectation fails too.
        Expected<Json, std::string> parsed = Json();
        EXPECT_NO_THROW(parsed = parse_json_text(text)) << text;
        EXPECT_FALSE(parsed) << text;
    }
}

TEST(DepthCheck, CountsArraysAndObjects) {
    // The levels are outer object, array, inner object and inner array, which makes four; the
    // number inside adds none, just as a bare 5 has depth 0.
    auto value = Json::parse(R"({"a":[{"b":[1]}]})");
    EXPECT_TRUE(json_depth_within(value, 4));
    EXPECT_FALSE(json_depth_within(value, 3));
    EXPECT_TRUE(json_depth_within(Json(5), 0));
}

}  // namespace
}  // namespace kestrune::protocol
