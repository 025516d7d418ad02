// The shell's own page operations, and which URLs a page may open.
#include <gtest/gtest.h>

#include "shell/gtk/gtk_page_access.hpp"

namespace kestrune::shell::gtk {
namespace {

TEST(PageAccess, KnowsOnlyTheOperationsPagesUse) {
    EXPECT_TRUE(shell_op_named("window.close"));
    EXPECT_FALSE(shell_op_named("window.create"));
    EXPECT_FALSE(shell_op_named("process.exit"));
    EXPECT_FALSE(shell_op_named(""));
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
