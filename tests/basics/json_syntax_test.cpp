/*
 * Checks three JSON helpers: a yes-or-no syntax check, a splitter that returns the outermost parts
 * as written, and a string decoder. Where a helper must agree with nlohmann::json, that parser
 * supplies the expected answer, so the tables list inputs without verdicts. Where the helpers are
 * stricter, or do something the parser does not, the expected results are spelled out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json_syntax.hpp"

namespace kestrune {
namespace {

TEST(JsonSyntax, AgreesWithTheFullParserOnEdgeCases) {
    // Many entries sit on either side of a limit. A 1 with 308 zeros still fits a double, while
    // 309 zeros overflow it; 1e-400 merely underflows. The arrays 5000 levels deep, one lacking
    // its last bracket, show that is_json_text has to cope with deep nesting.
    const std::vector<std::string> texts = {
        "", " ", "null", " true ", "false", "nul", "truee", "0", "-0", "01", "-", "1.", ".5", "1.5e", "1e+5", "1E-5",
        "1e400", "-1e400", "1e-400", "0.0000001e-400", "123456789012345678901234567890", std::string(400, '9'),
        "0." + std::string(400, '0') + "1", "1" + std::string(308, '0'), "1" + std::string(309, '0'),
        R"("")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\x")", R"("\u00e9")", R"("\u0000")", R"("\u12")",
        R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", "\"tab\there\"",
        "\"\xC3\xA9\"", "\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x98\x80\"",
        "\"\x7F\"", "\"open", "{}", "[]", "{ }", "[ ]", R"({"a":1,"b":[true,null,{"c":"d"}]})", R"({"a":1,})", "[1,]",
        R"({"a" 1})", R"({1:2})", R"({"a":1 "b":2})", "[1 2]", "[1,,2]", "{\"a\":1}}", "[[]", "1 2", "\t{\"a\"\r\n:[]}\n",
        std::string(5000, '[') + std::string(5000, ']'), std::string(5000, '[') + std::string(4999, ']'),
    };
    for (const auto& text : texts) {
        EXPECT_EQ(is_json_text(text), nlohmann::json::accept(text)) << ::testing::PrintToString(text);
    }
}

// The full parser takes a raw NUL for the end of its input and skips a
// byte-order mark; neither may reach a page.
TEST(JsonSyntax, RefusesRawNulAndByteOrderMark) {
    // The lengths are given because a std::string built from a plain literal would stop at the NUL
    // and lose the very byte under test.
    for (const auto& text : {std::string("1\0", 2), std::string("{}\0junk", 7), std::string("\"a\0\"", 4),
                             std::string("\xEF\xBB\xBF{}")}) {
        EXPECT_FALSE(is_json_text(text)) << ::testing::PrintToString(text);
    }
}

// Turns the parts into pairs that GoogleTest can compare and print, keeping their order. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<std::pair<std::string, std::string>> parts_of(const std::string& text, JsonKind expected_kind,
                                                          std::size_t max_depth = 128) {
    std::vector<JsonPart> parts;
    EXPECT_EQ(split_json_text(text, parts, max_depth), expected_kind) << text;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& part : parts) out.emplace_back(part.name, part.value);
    return out;
}

TEST(JsonSyntax, SplitsTheOutermostContainerIntoItsWrittenParts) {
    using Parts = std::vector<std::pair<std::string, std::string>>;
    // Values keep their inner spacing but lose the space around them, and the repeated key "b"
    // yields two parts in written order. The escaped quote in "a" does not end the string, so the
    // brace after it does not close the object.
    EXPECT_EQ(parts_of(R"( { "b" : [1, {"x":2}] ,"a":"s\"}" , "b":null } )", JsonKind::Object),
              (Parts{{"b", R"([1, {"x":2}])"}, {"a", R"("s\"}")"}, {"b", "null"}}));
    EXPECT_EQ(parts_of(R"({"\u0069d":-1.5e3,"":{}})", JsonKind::Object),
              (Parts{{R"(\u0069d)", "-1.5e3"}, {"", "{}"}}));
    // Array elements come back with an empty name, just as a member whose key is "" does; the
    // returned kind tells them apart.
    EXPECT_EQ(parts_of(R"([ "a" ,[],true, {"k":[]} ])", JsonKind::Array),
              (Parts{{"", R"("a")"}, {"", "[]"}, {"", "true"}, {"", R"({"k":[]})"}}));
    EXPECT_EQ(parts_of("{}", JsonKind::Object), Parts{});
    EXPECT_EQ(parts_of(" 7 ", JsonKind::Scalar), Parts{});
    // A refused text leaves no parts behind, even when its fault comes late.
    for (const std::string& text : {std::string(R"({"a":1,"b":1e400})"), std::string(R"({"a":1} x)"), std::string("{\"a\":1}\0", 8),
                                   std::string("\xEF\xBB\xBF{\"a\":1}")}) {
        EXPECT_EQ(parts_of(text, JsonKind::Invalid), Parts{});
    }
}

// The same limit as the depth-limited reader: the outermost container is
// level 1, an empty container counts, brackets inside strings do not.
TEST(JsonSyntax, SplitRefusesNestingPastItsLimit) {
    // Builds alternating objects and arrays, starting with an object: nest(2) is {"k":[1]}. The
    // closing loop runs from the innermost level outwards so that the brackets match.
    auto nest = [](std::size_t levels, std::string_view inner = "") {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += i % 2 ? "[" : "{\"k\":";
        text += inner.empty() ? std::string_view("1") : inner;
        for (std::size_t i = levels; i-- > 0;) text += i % 2 ? "]" : "}";
        return text;
    };
    std::vector<JsonPart> parts;
    EXPECT_EQ(split_json_text(nest(4), parts, 4), JsonKind::Object);
    EXPECT_EQ(split_json_text(nest(5), parts, 4), JsonKind::Invalid);
    // Four levels plus the empty array make five, one over the limit of 4.
    EXPECT_EQ(split_json_text(nest(4, "[]"), parts, 4), JsonKind::Invalid);
    EXPECT_EQ(split_json_text(nest(4, "\"[[[[{{{{\""), parts, 4), JsonKind::Object);
    EXPECT_EQ(split_json_text(std::string(129, '[') + std::string(129, ']'), parts, 128), JsonKind::Invalid);
    EXPECT_EQ(split_json_text(std::string(128, '[') + std::string(128, ']'), parts, 128), JsonKind::Array);
}

TEST(JsonSyntax, DecodedStringsMatchTheFullParser) {
    for (const char* quoted : {R"("")", R"("plain é")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\u0041\u20AC")",
                                     R"("\u0000x")", R"("\ud83d\ude00!")", R"("x\uDBFF\uDFFFy")", R"("\u07ff\u0800")"}) {
        // The text already there must survive, which shows that the function appends and does not
        // overwrite.
        std::string decoded = "kept:";
        append_json_string_text(decoded, quoted);
        EXPECT_EQ(decoded, "kept:" + nlohmann::json::parse(std::string_view(quoted)).get<std::string>()) << quoted;
    }
}

}  // namespace
}  // namespace kestrune
