/*
 * Feeds link deliveries to a headless app and checks which navigation, window or log line comes of
 * them. A delivery is a JSON array of URLs raised as the deep-link event; after a sync the tests
 * read the emitted events, the visible windows and the pending navigation. An accepted link shows
 * the main window, emits one event to it and leaves the same payload pending, while an approval
 * link just shows the approval window. Rejected input must change none of these and must be logged
 * without its query. The last test covers a link that arrives before the app has started.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "deeplink/deeplink.hpp"
#include "deeplink/navigate.hpp"
#include "fakes/log_capture.hpp"
#include "fakes/started_app.hpp"
#include "shell/headless/headless_app.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"

namespace kestrune {
namespace {

using shell::headless::HeadlessApp;
using testing::LogCapture;

// The main window hidden, so that a navigation visibly shows it.
class LinkTest : public testing::StartedAppTest {
protected:
    void SetUp() override {
        // The base class has to set up first, as it provides the app used on the next line.
        StartedAppTest::SetUp();
        ASSERT_TRUE(app->hide_window("main"));
    }

    // Delivers one link as the shell does and reports what happened.
    void open(const std::string& link) { deliver(nlohmann::json::array({link}).dump()); }
    void deliver(std::string payload) {
        app->raise(shell::kDeepLinkEvent, std::move(payload));
        // The checks read the app's state directly, so the delivery has to be fully handled before
        // this helper returns.
        app->sync();
    }
    // Returns the payloads emitted since the last clear and checks each event's name and window on
    // the way, so a stray event fails here and is not overlooked.
    std::vector<std::string> navigations() {
        std::vector<std::string> payloads;
        for (const auto& e : app->emitted()) {
            EXPECT_EQ(e.event, kNavigateEvent);
            EXPECT_EQ(e.window, "main");  // the main window only
            payloads.push_back(e.payload);
        }
        return payloads;
    }

};

struct LinkCase {
    std::string link;
    std::string navigation;  // the kestrune://navigate payload
};

TEST_F(LinkTest, EachLinkBecomesItsNavigation) {
    // 512 characters are the longest value accepted. One more and the value is dropped whole, not
    // cut short, while the rest of the link still works.
    const std::string a512(512, 'a'), a513(513, 'a');
    // Expected texts are exact, so a key without a usable value must be absent. In
    // pair?hub=example&hub=other&code=%20%20 the first hub wins and the code, blank once decoded,
    // is dropped. Plus signs and escapes are decoded, so a+b%21 becomes "a b!". Some hosts are
    // other names for a target: enroll for pair, train for training, and open, home and dashboard
    // for status. An unknown host is passed on as the target without its path and query.
    const std::vector<LinkCase> cases = {
        // The host is lower-cased; written as the first path segment it is taken as written.
        {"kestrune://Settings/updates", R"({"target":"settings","section":"updates"})"},
        {"kestrune:settings/updates", R"({"target":"settings","section":"updates"})"},
        {"kestrune:/settings/updates", R"({"target":"settings","section":"updates"})"},
        {"kestrune:///settings/updates?x=1", R"({"target":"settings","section":"updates"})"},
        {"kestrune:Settings/updates", R"({"target":"Settings"})"},
        {"Kestrune://settings", R"({"target":"settings"})"},
        {"kestrune://studio?model=a+b%21", R"({"target":"studio","model":"a b!"})"},
        {"kestrune://studio/chat", R"({"target":"studio","section":"chat"})"},
        {"kestrune://studio/chat/more?model=" + a512, R"({"target":"studio","section":"chat","model":")" + a512 + "\"}"},
        {"kestrune://studio?model=" + a513, R"({"target":"studio"})"},
        {"kestrune://studio/" + a513, R"({"target":"studio"})"},  // section capped like a value
        {"kestrune://pair?hub=example&hub=other&code=%20%20",
         R"({"target":"pair","pair":{"hub":"example","from_external_link":true}})"},
        {"kestrune://enroll?name=My+Mac&code=AB-12&hub=h.example",
         R"({"target":"pair","pair":{"hub":"h.example","code":"AB-12","name":"My Mac","from_external_link":true}})"},
        {"kestrune://pair", R"({"target":"pair","pair":{"from_external_link":true}})"},
        {"kestrune://permissions?q=", R"({"target":"permissions"})"},
        {"kestrune://permissions?&q=%09files%0A", R"({"target":"permissions","query":"files"})"},
        {"kestrune://plugins?id=org.example.p", R"({"target":"plugins","plugin_id":"org.example.p"})"},
        {"kestrune://plugins/ignored?q=x", R"({"target":"plugins"})"},
        {"kestrune://open", R"({"target":"status"})"},
        {"kestrune://home", R"({"target":"status"})"},
        {"kestrune://status?q=x", R"({"target":"status"})"},
        {"kestrune://dashboard", R"({"target":"status"})"},
        {"kestrune://train", R"({"target":"training"})"},
        {"kestrune://training/x", R"({"target":"training"})"},
        {"kestrune://library", R"({"target":"library"})"},
        {"kestrune://activity", R"({"target":"activity"})"},
        {"kestrune://somewhere-new/x?id=1", R"({"target":"somewhere-new"})"},
        {"kestrune://a\"b", R"({"target":"a\"b"})"},  // escaped in JSON
        {"kestrune:/a\"b", R"({"target":"a%22b"})"},   // a path segment keeps the standard's escape
    };
    for (const auto& c : cases) {
        // Events pile up and the window stays visible from one link to the next, so both are
        // reset; otherwise an earlier link could satisfy the checks of a later one.
        app->clear_emitted();
        ASSERT_TRUE(app->hide_window("main"));
        open(c.link);
        EXPECT_EQ(navigations(), std::vector<std::string>{c.navigation}) << c.link;
        EXPECT_TRUE(app->window("main")->shown) << c.link;
        // The payload is also kept as the pending navigation, with the same text as the emitted
        // event.
        EXPECT_EQ(take_pending_navigate(*state), c.navigation) << c.link;
    }
}

TEST_F(LinkTest, ApprovalLinkShowsTheApprovalWindowOnly) {
    // Scheme and host are matched without regard to case, the singular and plural names both work,
    // and the form without a host is accepted too.
    for (std::string link : {"KESTRUNE://APPROVALS", "kestrune://approval?x=1", "kestrune:approvals"}) {
        ASSERT_TRUE(app->hide_window("approval"));
        open(link);
        EXPECT_TRUE(app->window("approval")->shown) << link;
        EXPECT_TRUE(app->emitted().empty()) << link;
        // With nothing pending the function returns the JSON text null, not an empty string.
        EXPECT_EQ(take_pending_navigate(*state), "null") << link;
    }
    EXPECT_FALSE(app->window("main")->shown);
}

TEST_F(LinkTest, UnparseableLinksAreLoggedWithoutTheirQuery) {
    LogCapture log("warn");
    const std::string long_word(513, 'w');
    for (std::string link : {"kestrune://", "kestrune:", "kestrune://?code=SECRET", "https://example.com/pair?code=SECRET",
                             "other://settings#SECRET"}) {
        open(link);
    }
    // A host of 513 letters is over the limit, and without a usable target the whole link counts
    // as unparseable.
    open("kestrune://" + long_word + "?code=SECRET");
    auto lines = log.matching("WARN kestrune_ui: ignoring unparseable deep link");
    // Five links from the loop and the long one make six lines, in the order of delivery, so index
    // 3 is the https link.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find("url=kestrune://"), std::string::npos) << lines[0];
    EXPECT_NE(lines[3].find("url=https://example.com/pair"), std::string::npos) << lines[3];
    // This looks through the whole captured log and not just the matched lines, and it covers the
    // secret placed in a fragment as well as those in queries.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_TRUE(app->emitted().empty());
    EXPECT_FALSE(app->window("main")->shown);
    EXPECT_EQ(take_pending_navigate(*state), "null");
}

TEST_F(LinkTest, PayloadThatIsNotAnArrayOfUrlTextsIsIgnoredWhole) {
    LogCapture log("warn");
    // One bad element spoils the whole delivery: in the array with the number 7 the valid studio
    // link before it is not opened either. Broken JSON and an empty payload are treated the same
    // way, and each payload gives one log line.
    for (std::string payload : {R"("kestrune://studio")", R"({"url":"kestrune://studio"})", R"(["kestrune://studio", 7])",
                                R"(["kestrune://studio", "not a url?code=SECRET"])", R"(["kestrune://studio", null])",
                                "[\"kestrune://studio\"", "", R"([["kestrune://studio"]])"}) {
        deliver(payload);
        EXPECT_TRUE(app->emitted().empty()) << payload;
    }
    EXPECT_EQ(take_pending_navigate(*state), "null");
    EXPECT_EQ(log.matching("ignoring a link delivery that is not a list of URLs").size(), 8u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;

    // An empty array is a list of no links; several are handled in order, the last one pending.
    deliver("[]");
    deliver(R"(["kestrune://library", "https://example.com", "kestrune://studio/chat"])");
    EXPECT_EQ(navigations(), (std::vector<std::string>{R"({"target":"library"})", R"({"target":"studio","section":"chat"})"}));
    EXPECT_EQ(take_pending_navigate(*state), R"({"target":"studio","section":"chat"})");
}

TEST(LinkStartupTest, LinkBeforeSetUpIsHeldAndHandledAfterIt) {
    // Declared before the app so that it is destroyed after it, since the app's builder is made
    // with this runtime.
    Runtime own_runtime;
    HeadlessApp early(config::build_app_context(), make_builder(own_runtime), on_run_event);
    // The link is raised before start(), when set-up has not yet run, so it has to be held and
    // handled later instead of being lost.
    early.raise(shell::kDeepLinkEvent, R"(["kestrune://pair?code=X1"])");
    ASSERT_TRUE(early.start());
    early.sync();
    auto early_state = early.state<AppState>();
    ASSERT_TRUE(early_state);
    EXPECT_EQ(take_pending_navigate(*early_state), R"({"target":"pair","pair":{"code":"X1","from_external_link":true}})");
}

}  // namespace
}  // namespace kestrune
