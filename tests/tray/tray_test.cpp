/*
 * Drives the tray menu, its status line, the quick links and the icon clicks through a headless
 * shell and reads back what that shell recorded. The fixture starts from a running app; a test
 * acts by clicking or by changing the state object, then looks at the tray snapshot, the windows,
 * the emitted events or the number of posted tasks. Status changes reach the menu by way of the
 * main thread, so a test syncs before it reads the text. The PNG header check and the status text
 * table need no running app.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "deeplink/navigate.hpp"
#include "fakes/started_app.hpp"
#include "shell/headless/headless_app.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"
#include "tray/tray.hpp"
#include "tray/tray_icon.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using shell::MenuItem;
using shell::MenuItemKind;
using shell::MouseButton;
using shell::TrayIconEvent;
using shell::TrayIconEventKind;
using shell::headless::HeadlessApp;

class TrayTest : public testing::StartedAppTest {
protected:
    // Takes a new snapshot on each call, then searches the top level and one level of submenus.
    // The reference points into tray_record, so the next call to item() makes it stale; copy
    // whatever has to last longer. A tray must exist when this is called. An unknown id fails the
    // test but still yields an empty item, so the caller can run on.
    const MenuItem& item(std::string_view id) {
        tray_record = app->tray();
        for (const auto& top : tray_record->layout.menu) {
            if (top.id == id) return top;
            for (const auto& sub : top.items) {
                if (sub.id == id) return sub;
            }
        }
        ADD_FAILURE() << "no item " << id;
        // Static, so the returned reference stays valid after the function ends.
        static const MenuItem none;
        return none;
    }
    // Syncs first, then reads the session item from a new snapshot, so updates made before the
    // call are visible. The text is returned by value and survives the next snapshot.
    std::string status_text() {
        app->sync();  // status changes are posted to the main thread
        return item(kTraySessionItem).text;
    }

    // Owns the snapshot that references from item() point into.
    std::optional<shell::headless::TrayRecord> tray_record;
};

// One line per item: id | text | kind | enabled | checked, submenu items indented.
std::vector<std::string> describe(const std::vector<MenuItem>& items, std::string indent = "") {
    // Indexed by the numeric value of MenuItemKind, so the order here has to match the enum; a new
    // kind needs its word at the same position.
    static constexpr const char* kKinds[] = {"text", "check", "separator", "submenu"};
    std::vector<std::string> lines;
    for (const auto& i : items) {
        lines.push_back(indent + i.id + "|" + i.text + "|" + kKinds[static_cast<int>(i.kind)] + "|" +
                        (i.enabled ? "on" : "off") + "|" + (i.checked ? "checked" : "-"));
        // Children follow their parent directly, two spaces deeper, in menu order. The Studio link
        // inside Quick links becomes "  kestrune-nav-studio|Studio|text|on|-".
        for (auto& sub : describe(i.items, indent + "  ")) lines.push_back(sub);
    }
    return lines;
}

TEST_F(TrayTest, StartUpBuildsTheIconAndTheWholeMenu) {
    auto tray = app->tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->layout.id, "kestrune-tray");
    EXPECT_EQ(tray->layout.tooltip, "kestrune");
    EXPECT_EQ(tray->layout.activate_item, "kestrune-open");
    auto png = tray_icon_png();
    EXPECT_EQ(tray->layout.png, std::vector<std::uint8_t>(png.begin(), png.end()));
    // Compares the menu as a whole, so an added, moved or renamed item shows up here. Separators
    // have neither id nor text, hence "||separator|on|-". The session line is off because it only
    // displays a state.
    EXPECT_EQ(describe(tray->layout.menu), (std::vector<std::string>{
                                             "kestrune-session|session: connecting|text|off|-",
                                             "kestrune-kill-switch|Stop all access|check|on|-",
                                             "||separator|on|-",
                                             "kestrune-open|Open kestrune|text|on|-",
                                             "kestrune-quick-links|Quick links|submenu|on|-",
                                             "  kestrune-nav-studio|Studio|text|on|-",
                                             "  kestrune-nav-training|Training|text|on|-",
                                             "  kestrune-nav-library|Library|text|on|-",
                                             "  ||separator|on|-",
                                             "  kestrune-nav-permissions|Permissions|text|on|-",
                                             "  kestrune-nav-plugins|Plug-ins|text|on|-",
                                             "  kestrune-nav-activity|Activity|text|on|-",
                                             "  kestrune-nav-settings|Settings\u2026|text|on|-",
                                             "  kestrune-nav-approvals|Pending approvals|text|on|-",
                                             "||separator|on|-",
                                             "kestrune-quit|Quit kestrune|text|on|-",
                                         }));
    // The state keeps the ids of the items that change later, and status updates depend on these
    // handles being set.
    auto handles = state->tray.get();
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->status_item, "kestrune-session");
    EXPECT_EQ(handles->kill_switch_item, "kestrune-kill-switch");
}

TEST(TrayIconTest, IsA128PixelRgbaPng) {
    auto png = tray_icon_png();
    // 33 bytes are the signature (8) plus the whole IHDR chunk: length 4, type 4, data 13 and
    // checksum 4. Anything larger has more than a header, and every offset read below is in range.
    ASSERT_GT(png.size(), 33u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // PNG stores its integers with the high byte first: 00 00 00 80 reads as 128. The casts come
    // before the shifts so that a high byte is not shifted into the sign bit of an int.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 128u);  // width
    EXPECT_EQ(be32(20), 128u);  // height
    EXPECT_EQ(png[24], 8);      // bits per channel
    EXPECT_EQ(png[25], 6);      // RGBA
}

// One row: the two inputs and the line they must produce. A missing session means that no state
// has been reported, which is a different input from an empty string.
struct StatusCase {
    std::string bridge;
    std::optional<std::string> session;
    std::string text;
};

TEST(TrayStatusTextTest, EveryRowOfTheTable) {
    // The bridge state decides first: unless it is exactly "connected", the line speaks of the
    // service and the session is ignored, so "connecting" with "revoked" gives "service:
    // connecting". Only a connected bridge lets the session state through. Unrecognized words on
    // either side end up as "unknown".
    const std::vector<StatusCase> cases = {
        {"connected", std::nullopt, "session: unknown"},
        {"connected", "connected", "session: connected"},
        {"connected", "connecting", "session: connecting"},
        {"connected", "offline", "session: offline"},
        {"connected", "revoked", "session: revoked"},
        {"connected", "not_enrolled", "session: not enrolled"},
        {"connected", "reenroll_required", "session: re-enrollment required"},
        {"connected", "Offline", "session: unknown"},  // exact, case-sensitive
        {"connected", "", "session: unknown"},
        {"disconnected", std::nullopt, "service: unreachable"},
        {"disconnected", "connected", "service: unreachable"},
        {"connecting", "revoked", "service: connecting"},
        {"connecting", std::nullopt, "service: connecting"},
        {"Connected", "connected", "service: unknown"},
        {"", std::nullopt, "service: unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_status_text(c.bridge, c.session), c.text) << c.bridge << " / " << c.session.value_or("(none)");
    }
}

TEST_F(TrayTest, StatusLineFollowsTheBridgeAndKeepsTheLastSessionState) {
    auto& bridge = *state->bridge;
    // This text comes from the menu as it was built. It is not a remembered session state, as the
    // first connection below shows by reading "session: unknown".
    EXPECT_EQ(status_text(), "session: connecting");
    set_bridge_state(bridge, "connecting");
    EXPECT_EQ(status_text(), "service: connecting");
    set_bridge_state(bridge, "connected");
    EXPECT_EQ(status_text(), "session: unknown");
    // A session-state event, as the event relay reports it.
    state->refresh_tray_status("connected", "reenroll_required");
    EXPECT_EQ(status_text(), "session: re-enrollment required");
    // A state the table does not know replaces the earlier text instead of leaving it on display.
    state->refresh_tray_status("connected", "something_new");
    EXPECT_EQ(status_text(), "session: unknown");
    // Sets the value the next steps rely on. The bridge changes that follow carry no session
    // state, so "offline" can only come back from last_session_state.
    state->refresh_tray_status("connected", "offline");

    // Lost and regained: the last known session state comes back with the connection.
    set_bridge_state(bridge, "disconnected", "cannot reach the service");
    EXPECT_EQ(status_text(), "service: unreachable");
    set_bridge_state(bridge, "connecting");
    EXPECT_EQ(status_text(), "service: connecting");
    set_bridge_state(bridge, "connected");
    EXPECT_EQ(status_text(), "session: offline");
    EXPECT_EQ(state->last_session_state.get(), "offline");
}

TEST_F(TrayTest, AFloodOfOneSessionStateRewritesTheStatusLineOnce) {
    state->refresh_tray_status("connected", "offline");
    // Reading the text also syncs, so the first update is finished before the task count is taken.
    EXPECT_EQ(status_text(), "session: offline");
    auto posted = app->main_tasks_posted();
    for (int i = 0; i < 1000; ++i) state->refresh_tray_status("connected", "offline");
    // A thousand repeats must post nothing, which keeps a noisy service from filling the main
    // thread's queue. One different state then posts exactly one task.
    EXPECT_EQ(app->main_tasks_posted(), posted);
    state->refresh_tray_status("connected", "revoked");
    EXPECT_EQ(app->main_tasks_posted(), posted + 1);
    EXPECT_EQ(status_text(), "session: revoked");
}

TEST_F(TrayTest, StatusUpdateWithoutLinkOrTrayDoesNothing) {
    auto& bridge = *state->bridge;
    // Only the stored handles go away; the item itself is still in the recorded menu, so its text
    // can be read and must be unchanged.
    state->tray.set(std::nullopt);
    update_tray_status(bridge, "connected", "revoked");
    EXPECT_EQ(status_text(), "session: connecting");
    EXPECT_EQ(state->last_session_state.get(), "revoked");  // stored all the same

    // With the bridge's link to the app state emptied, the update stops before storing anything,
    // so "revoked" from the step above has to survive the "offline".
    bridge.app_state.set({});
    update_tray_status(bridge, "connected", "offline");
    EXPECT_EQ(state->last_session_state.get(), "revoked");
}

TEST_F(TrayTest, QuickLinksNavigateTheMainWindow) {
    // Each quick link's id names its view: "kestrune-nav-<target>".
    std::vector<std::pair<std::string, std::string>> links;
    // Copies id and target out of the snapshot. Separators are skipped by kind, and the approvals
    // item is left out because it opens another window and sends no navigation.
    for (const auto& link : item("kestrune-quick-links").items) {
        if (link.kind == MenuItemKind::Text && link.id != "kestrune-nav-approvals") {
            links.emplace_back(link.id, link.id.substr(std::string_view("kestrune-nav-").size()));
        }
    }
    // The submenu has nine entries; without the separator and the approvals item seven remain. The
    // check also stops the loop below from passing on an empty list.
    ASSERT_EQ(links.size(), 7u);
    for (const auto& [id, target] : links) {
        // Hiding the window and clearing the events before each click means that the shown window
        // and the single event can only come from this click.
        ASSERT_TRUE(app->hide_window("main"));
        app->clear_emitted();
        app->click_menu(id);
        const std::string expected = R"({"target":")" + target + "\"}";
        auto events = app->emitted();
        ASSERT_EQ(events.size(), 1u) << id;
        EXPECT_EQ(events[0].window, "main");
        EXPECT_EQ(events[0].event, "kestrune://navigate");
        EXPECT_EQ(events[0].payload, expected);
        EXPECT_TRUE(app->window("main")->shown) << id;
        // The target is both sent as an event and kept for a later pick-up. Taking it empties the
        // slot, so a second take returns the JSON text null.
        EXPECT_EQ(take_pending_navigate(*state), expected) << id;
        EXPECT_EQ(take_pending_navigate(*state), "null") << id;  // taken once
    }
}

TEST_F(TrayTest, PendingNavigationIsKeptThirtySecondsAtMost) {
    app->click_menu("kestrune-nav-library");
    // The age is measured from the stored time and the present is passed in, so the limit is
    // tested without waiting. Exactly 30 seconds is still accepted; one nanosecond more is not.
    auto stored = state->pending_navigate.get()->stored_at;
    EXPECT_EQ(take_pending_navigate(*state, stored + 30s), R"({"target":"library"})");

    app->click_menu("kestrune-nav-studio");
    app->click_menu("kestrune-nav-plugins");  // replaces the earlier one
    // Read again after the second click, because the slot now holds another entry with its own
    // time.
    stored = state->pending_navigate.get()->stored_at;
    EXPECT_EQ(take_pending_navigate(*state, stored + 30s + 1ns), "null");
    EXPECT_FALSE(state->pending_navigate.get());  // an old one is discarded when taken

    app->click_menu("kestrune-nav-activity");
    EXPECT_EQ(take_pending_navigate(*state, state->pending_navigate.get()->stored_at + 31s), "null");
}

TEST_F(TrayTest, ApprovalsOpenAndQuitItems) {
    app->click_menu("kestrune-nav-approvals");
    EXPECT_TRUE(app->window("approval")->shown);
    EXPECT_TRUE(app->emitted().empty());  // no navigation, no event
    EXPECT_EQ(take_pending_navigate(*state), "null");

    ASSERT_TRUE(app->hide_window("main"));
    app->click_menu("kestrune-open");
    EXPECT_TRUE(app->window("main")->shown);

    // Neither click may end the program: exit_code() stays empty as long as nothing has asked to
    // quit.
    app->click_menu("kestrune-session");  // disabled: a click does nothing
    app->click_menu("no-such-item");
    EXPECT_FALSE(app->exit_code());

    app->click_menu("kestrune-quit");
    // Lets the quit request run on the main thread before the exit code is read.
    app->sync();
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(TrayTest, OnlyALeftClickOrDoubleClickShowsTheMainWindow) {
    struct IconCase {
        TrayIconEvent event;
        bool shows;
    };
    // The last value of each event tells whether the button is up. Enter and Move carry the left
    // button too, which shows that the kind of event counts and not just the button.
    const std::vector<IconCase> cases = {
        {{TrayIconEventKind::Click, MouseButton::Left, true}, true},
        {{TrayIconEventKind::Click, MouseButton::Left, false}, false},  // button still down
        {{TrayIconEventKind::DoubleClick, MouseButton::Left, true}, true},
        {{TrayIconEventKind::Click, MouseButton::Right, true}, false},
        {{TrayIconEventKind::DoubleClick, MouseButton::Right, true}, false},
        {{TrayIconEventKind::Click, MouseButton::Middle, true}, false},
        {{TrayIconEventKind::Enter, MouseButton::Left, true}, false},
        {{TrayIconEventKind::Move, MouseButton::Left, true}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Hidden again for every case, so a window shown by an earlier case cannot make a later
        // one pass.
        ASSERT_TRUE(app->hide_window("main"));
        app->click_icon(cases[i].event);
        EXPECT_EQ(app->window("main")->shown, cases[i].shows) << "case " << i;
    }
}

}  // namespace
}  // namespace kestrune
