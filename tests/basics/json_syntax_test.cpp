#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json_syntax.hpp"

namespace kestrune {
namespace {

TEST(JsonSyntax, AgreesWithTheFullParserOnEdgeCases) {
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
    for (const auto& text : {std::string("1\0", 2), std::string("{}\0junk", 7), std::string("\"a\0\"", 4),
                             std::string("\xEF\xBB\xBF{}")}) {
        EXPECT_FALSE(is_json_text(text)) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace kestrune
