// Which window may call which of the shell's own page operations, and which
// URLs a page may open.
#include <gtest/gtest.h>

#include "shell/gtk/gtk_page_access.hpp"

namespace kestrune::shell::gtk {
namespace {

TEST(PageAccess, GrantsByWindowLabel) {
    struct Case {
        std::string_view op;
        std::string_view label;
        bool allowed;
    };
    const Case cases[] = {
        {"event.listen", "main", true},
        {"event.listen", "approval", true},
        {"event.listen", "machine-abc", true},
        {"event.listen", "settings", false},
        {"app.version", "approval", true},
        {"app.version", "machine-", true},
        {"window.is_fullscreen", "main", true},
        {"window.close", "machine-abc", true},
        {"window.close", "main", false},
        {"window.close", "approval", false},
        {"window.set_fullscreen", "machine-abc", true},
        {"window.set_fullscreen", "main", false},
        {"opener.open_url", "main", true},
        {"opener.open_url", "approval", true},
        {"opener.open_url", "machine-abc", false},
        {"updater.check", "main", true},
        {"updater.download_and_install", "main", true},
        {"updater.check", "approval", false},
        {"process.restart", "main", true},
        {"process.restart", "approval", false},
        {"process.restart", "machine-abc", false},
        {"app.version", "Main", false},
        {"app.version", "machinex", false},
    };
    for (const auto& c : cases) {
        auto op = shell_op_named(c.op);
        ASSERT_TRUE(op) << c.op;
        EXPECT_EQ(shell_op_allowed(*op, c.label), c.allowed) << c.op << " for " << c.label;
    }
}

TEST(PageAccess, UnknownOperationsAreRefusedWithTheirName) {
    EXPECT_FALSE(shell_op_named("window.create"));
    EXPECT_FALSE(shell_op_named("process.exit"));
    EXPECT_FALSE(shell_op_named(""));
    EXPECT_EQ(acl_refusal("window.close"), "Command window.close not allowed by ACL");
}

TEST(PageAccess, OpensOnlyHttpsUrlsWithAHost) {
    for (std::string_view url : {"https://example.com", "https://example.com/enrol?net=a&b=c#x", "HTTPS://Example.com/"}) {
        EXPECT_TRUE(check_url_to_open(url)) << url;
    }
    for (std::string_view url : {"http://example.com", "mailto:a@example.com", "tel:123", "file:///etc/passwd",
                                 "https:", "https:///path", "javascript:alert(1)", "https://exa mple.com",
                                 " https://example.com", "kestrune-app://localhost/index.html", ""}) {
        auto checked = check_url_to_open(url);
        ASSERT_FALSE(checked) << url;
        EXPECT_EQ(checked.error(), "Not allowed to open url " + std::string(url));
    }
    std::string huge = "https://example.com/" + std::string(9000, 'a');
    EXPECT_FALSE(check_url_to_open(huge));
}

}  // namespace
}  // namespace kestrune::shell::gtk
