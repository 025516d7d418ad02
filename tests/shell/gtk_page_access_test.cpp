// The shell's own page operations, and which URLs a page may open.
#include <gtest/gtest.h>

#include "shell/gtk/gtk_page_access.hpp"

namespace kestrune::shell::gtk {
namespace {

// "window.create" shares its prefix with an accepted operation and is still refused, so names must
// match in full.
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
        // The refusal repeats the URL unchanged, so an empty one leaves the message ending in a
        // space.
        EXPECT_EQ(checked.error(), "Not allowed to open url " + std::string(url));
    }
    // This URL has the form of the accepted ones but is 20 + 9000 = 9020 bytes long, so length
    // alone gets it refused.
    std::string huge = "https://example.com/" + std::string(9000, 'a');
    EXPECT_FALSE(check_url_to_open(huge));
}

TEST(PageCall, ReadsKindNameAndArguments) {
    auto call = read_page_call(R"({"kind":"command","name":"get_status","args":{"a":[1,{"b":null}]}})");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->kind, "command");
    EXPECT_EQ(call->name, "get_status");
    EXPECT_EQ(call->args, Json::parse(R"({"a":[1,{"b":null}]})"));
    for (std::string_view text : {R"({"kind":"shell","name":"app.version"})", R"({"kind":"shell","name":"x","args":null})"}) {
        auto bare = read_page_call(text);
        ASSERT_TRUE(bare) << text;
        // Missing and null arguments both read as an empty object, so an accepted call has an
        // object here in either case.
        EXPECT_EQ(bare->args, Json::object()) << text;
    }
}

// A JavaScript string may contain U+0000. Reading it as a C string would stop there and leave a
// valid "get_status" call, so the text must be carried over with its full length for the trailing
// bytes to be noticed.
TEST(PageCall, ATextWithANulByteIsRefusedWhole) {
    JSCContext* context = jsc_context_new();
    JSCValue* posted = jsc_context_evaluate(
        context, R"('{"kind":"command","name":"get_status","args":{}}\u0000garbage')", -1);
    ASSERT_TRUE(jsc_value_is_string(posted));
    const std::string text = page_call_text(posted);
    EXPECT_EQ(text, std::string(R"({"kind":"command","name":"get_status","args":{}})") + '\0' + "garbage");
    auto call = read_page_call(text);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), "a page call must be a JSON object");
    // The evaluated value and the context are both references owned by the test, so each is
    // released here.
    g_object_unref(posted);
    g_object_unref(context);
}

TEST(PageCall, RefusesWhatItCannotRead) {
    // The first part is a std::string because one row holds a NUL. 1e400 is beyond the range of a
    // double, a name of 129 bytes is refused like a missing one, and the last row is one byte over
    // 16 MiB. That row is not JSON either, so its message shows that size is checked before
    // parsing.
    const std::pair<std::string, std::string> cases[] = {
        // A million levels deep would exhaust the stack when the arguments are copied.
        {R"({"kind":"command","name":"x","args":{"a":)" + std::string(1'000'000, '[') + "}}",
         "a page call must be a JSON object"},
        {R"({"kind":"command","name":"x","args":{"a":1e400}})", "a page call must be a JSON object"},
        {std::string(R"({"kind":"command","name":"x"})") + '\0' + "]", "a page call must be a JSON object"},
        {"[1]", "a page call must be a JSON object"},
        {R"({"kind":"command"})", "a page call needs a kind and a name"},
        {R"({"kind":"command","name":""})", "a page call needs a kind and a name"},
        {R"({"kind":"command","name":")" + std::string(129, 'n') + "\"}", "a page call needs a kind and a name"},
        {R"({"kind":"command","name":"x","args":[]})", "the arguments of a page call must be an object"},
        {std::string((16u << 20) + 1, ' '), "the page call is too large"},
    };
    for (const auto& [text, error] : cases) {
        auto call = read_page_call(text);
        // Only the first 80 bytes are shown, since some rows run to a million bytes or more.
        ASSERT_FALSE(call) << text.substr(0, 80);
        EXPECT_EQ(call.error(), error) << text.substr(0, 80);
    }
}

}  // namespace
}  // namespace kestrune::shell::gtk
