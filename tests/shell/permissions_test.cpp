/*
 * Checks which window labels may run which operations and open which URLs, against the context
 * that config::build_app_context() builds, so a change to the grants there shows up here. The
 * label is matched against the grants first, and a URL is then held to a scope of its own.
 * Refusals are compared by their full text, which tells a missing grant from a URL out of scope.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "shell/permissions.hpp"

namespace kestrune::shell {
namespace {

// Holds only a pointer and a view, so cases must use literals or constants that outlive the run.
struct OperationCase {
    const char* label;
    std::string_view operation;
    bool allowed;
};

class OperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(OperationTest, FollowsTheGrantTables) {
    // Built once and shared by all cases, which only read it.
    static const Context context = config::build_app_context();
    const auto& c = GetParam();
    auto result = check_operation(context, c.label, c.operation);
    EXPECT_EQ(result.has_value(), c.allowed) << c.label << " " << c.operation;
    if (!c.allowed) {
        EXPECT_EQ(result.error(), fmt::format("Command {} not allowed by ACL", c.operation));
    }
}

// Labels are compared exactly and with case, so "Main" gets nothing. "machine-" passes with
// nothing after the dash, while "machine" and "machinex" lack the dash and fail. A grant covers
// one operation, not its family: "main" may ask whether it is fullscreen but not set it.
INSTANTIATE_TEST_SUITE_P(
    Windows, OperationTest,
    ::testing::Values(OperationCase{"approval", op::kAppVersion, true},
                      OperationCase{"approval", op::kUpdaterCheck, false},
                      OperationCase{"approval", op::kProcessRestart, false},
                      OperationCase{"main", op::kUpdaterDownloadAndInstall, true},
                      OperationCase{"main", op::kProcessRestart, true},
                      OperationCase{"main", op::kWindowClose, false},
                      OperationCase{"main", op::kWindowIsFullscreen, true},
                      OperationCase{"approval", op::kWindowClose, false},
                      OperationCase{"settings", op::kEventListen, false},
                      OperationCase{"Main", op::kAppVersion, false},
                      OperationCase{"machinex", op::kAppVersion, false},
                      OperationCase{"machine-", op::kAppVersion, true},
                      OperationCase{"main", op::kWindowSetFullscreen, false},
                      OperationCase{"machine-abc", op::kWindowClose, true},
                      OperationCase{"machine-abc", op::kWindowIsFullscreen, true},
                      OperationCase{"machine-abc", op::kEventListen, true},
                      OperationCase{"machine-abc", op::kOpenUrl, true},
                      OperationCase{"machine-abc", op::kUpdaterCheck, false},
                      OperationCase{"machine", op::kWindowClose, false},  // not "machine-…"
                      OperationCase{"other", op::kAppVersion, false},
                      OperationCase{"main", "window.create", false},
                      OperationCase{"main", "process.exit", false}));

TEST(UrlScopeTest, OnlyHttpsFromMainAndApproval) {
    const Context context = config::build_app_context();
    for (const char* url : {"https://example.org/enrol?x=1", "HTTPS://Example.org/"}) {
        EXPECT_TRUE(check_url_scope(context, "main", url)) << url;
        EXPECT_TRUE(check_url_scope(context, "approval", url)) << url;
    }
    for (const char* url : {"http://example.org", "mailto:a@b.c", "tel:123", "javascript:alert(1)//https://x"}) {
        auto result = check_url_scope(context, "main", url);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error(), fmt::format("Not allowed to open url {}", url));
    }
    EXPECT_TRUE(check_url_scope(context, "machine-x", "https://example.org"));
    auto plain = check_url_scope(context, "machine-x", "http://example.org");
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "Not allowed to open url http://example.org");
    // The URL itself is in scope, so this refusal comes from the label and names the operation
    // instead of the URL.
    auto from_other = check_url_scope(context, "settings", "https://example.org");
    ASSERT_FALSE(from_other);
    EXPECT_EQ(from_other.error(), "Command opener.open_url not allowed by ACL");
}

// A pattern must cover the whole text, so a stray prefix or suffix fails. In "aXbYbZc" the stars
// can take "X" and "YbZ". A star in the text is an ordinary character.
TEST(GlobTest, StarMatchesAnyRun) {
    EXPECT_TRUE(glob_match("machine-*", "machine-"));
    EXPECT_TRUE(glob_match("machine-*", "machine-a*b"));
    EXPECT_FALSE(glob_match("machine-*", "xmachine-a"));
    EXPECT_TRUE(glob_match("a*b*c", "aXbYbZc"));
    EXPECT_FALSE(glob_match("main", "main2"));
}

}  // namespace
}  // namespace kestrune::shell
