#include <gtest/gtest.h>

#include "deeplink/url.hpp"

namespace kestrune {
namespace {

struct ParseCase {
    std::string text;
    std::optional<std::string> host;
    std::string path;
    std::optional<std::string> query;
};

TEST(ParseUrlTest, ReadsNonSpecialUrlsAsTheStandardDoes) {
    const std::vector<ParseCase> cases = {
        {"kestrune://Settings/updates", "Settings", "/updates", std::nullopt},  // host kept as written
        {"KESTRUNE://approvals", "approvals", "", std::nullopt},
        {"kestrune:settings/updates", std::nullopt, "settings/updates", std::nullopt},  // opaque path
        {"kestrune:/settings/updates", std::nullopt, "/settings/updates", std::nullopt},
        {"kestrune:///settings", "", "/settings", std::nullopt},
        {"kestrune://", "", "", std::nullopt},
        {"kestrune:", std::nullopt, "", std::nullopt},
        {"kestrune://pair?hub=a&code=b#frag", "pair", "", "hub=a&code=b"},
        {"kestrune://studio/a/./b/../c/", "studio", "/a/c/", std::nullopt},
        {"kestrune://studio/%2E%2e/x", "studio", "/x", std::nullopt},
        {"kestrune://user:secret@settings:8080/x", "settings", "/x", std::nullopt},
        {"kestrune://[::1]:1/x", "[::1]", "/x", std::nullopt},
        {"kestrune://[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:1.2.3.4]", "", std::nullopt},
        {" \x01kestrune://st\tud\nio/a b?q=x y\"<> ", "studio", "/a%20b", "q=x%20y%22%3C%3E"},
        {"kestrune://h%01st/\xC3\xA9", "h%01st", "/%C3%A9", std::nullopt},
        {"kestrune://studio?model=a+b%21", "studio", "", "model=a+b%21"},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme, "kestrune") << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
    }
}

TEST(ParseUrlTest, FailsWhereTheStandardFails) {
    for (std::string text : {"", "   ", "settings", "1kestrune://x", "kes trune://x", "://x", "kestrune://:80/x",
                             "kestrune://user@/x", "kestrune://ho st/x", "kestrune://a<b", "kestrune://a^b",
                             "kestrune://a|b", "kestrune://a[b", "kestrune://x:99999", "kestrune://x:8a",
                             "kestrune://[::1", "kestrune://[1:2:3:4:5:6:7:8:9]", "kestrune://[::1::2]",
                             "kestrune://[1:2:3:4:5:6:1.2.3.256]", "kestrune://[::01.2.3.4]", "kestrune://[]"}) {
        EXPECT_FALSE(parse_url(text)) << text;
    }
}

TEST(ParseUrlTest, LogFormLeavesOutCredentialsQueryAndFragment) {
    auto url = parse_url("kestrune://me:pw@pair:9/x/y?code=SECRET#more");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->has_credentials);
    EXPECT_EQ(url_for_log(*url), "kestrune://pair:9/x/y");
    EXPECT_EQ(url_for_log(*parse_url("mailto:someone?subject=x")), "mailto:someone");
}

TEST(FormDecodeTest, PlusPercentAndInvalidUtf8) {
    EXPECT_EQ(form_decode("a+b%21"), "a b!");
    EXPECT_EQ(form_decode("%zz%4"), "%zz%4");  // not an escape: kept as written
    EXPECT_EQ(form_decode("%C3%A9%e2%82%AC"), "\u00e9\u20ac");
    // Each maximal invalid subpart becomes one U+FFFD; the breaking byte is read again.
    EXPECT_EQ(form_decode("%FF"), "\uFFFD");
    EXPECT_EQ(form_decode("%E2%82A"), "\uFFFDA");
    EXPECT_EQ(form_decode("%ED%A0%80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate is no character
    EXPECT_EQ(form_decode("%F0%9F%98"), "\uFFFD");
    EXPECT_EQ(form_decode("%C0%AF"), "\uFFFD\uFFFD");  // overlong
}

TEST(CleanLinkValueTest, RemovesControlsTrimsAndBounds) {
    EXPECT_EQ(clean_link_value("\x01" "a\x7F" "b\xC2\x85" "c\xC2\x9F"), "abc");
    EXPECT_EQ(clean_link_value(" \t\u2003Mac mini\u3000\u00a0 "), "Mac mini");
    EXPECT_EQ(clean_link_value("\xC2\xA0x\xC2\xA0"), "x");
    EXPECT_EQ(clean_link_value(" \u200b "), "\u200b");  // not white space
    EXPECT_FALSE(clean_link_value(""));
    EXPECT_FALSE(clean_link_value("  \x01 "));
    EXPECT_EQ(clean_link_value(std::string(512, 'a')), std::string(512, 'a'));
    EXPECT_FALSE(clean_link_value(std::string(513, 'a')));
    // The bound is in bytes of UTF-8 after cleaning: 256 two-byte characters fit.
    std::string wide;
    for (int i = 0; i < 256; ++i) wide += "\u00e9";
    EXPECT_EQ(clean_link_value(" " + wide + " "), wide);
    EXPECT_FALSE(clean_link_value(wide + "a"));
}

TEST(QueryParamTest, FirstPairDecidesAndValuesAreCleaned) {
    auto url = parse_url("kestrune://pair?&&hub=example&hub=other&code=%20%20&name&x%3Dy=1&model=a+b%21&sp=a b");
    ASSERT_TRUE(url);
    EXPECT_EQ(query_param(*url, "hub"), "example");
    EXPECT_FALSE(query_param(*url, "code"));  // empty after trimming
    EXPECT_FALSE(query_param(*url, "name"));  // no "=": empty value
    EXPECT_EQ(query_param(*url, "x=y"), "1");  // names are decoded too
    EXPECT_EQ(query_param(*url, "model"), "a b!");
    EXPECT_EQ(query_param(*url, "sp"), "a b");
    EXPECT_FALSE(query_param(*url, "Hub"));  // names compare exactly
    EXPECT_FALSE(query_param(*parse_url("kestrune://pair"), "hub"));

    // The first "code" is too long: the later one is not looked at.
    auto long_first = parse_url("kestrune://pair?code=" + std::string(513, 'c') + "&code=short");
    EXPECT_FALSE(query_param(*long_first, "code"));
}

}  // namespace
}  // namespace kestrune
