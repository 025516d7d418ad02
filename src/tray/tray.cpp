/*
 * Builds the tray menu, routes its events and keeps its status line and kill-switch mark up to
 * date. Menu items are tied to actions by their ids: the ids placed in the icon spec are the ones
 * the menu handler compares and the ones the tray handles carry for later changes. Updates look up
 * those handles in the application state, do nothing while there are none, and reach the menu
 * through a post to the main thread. A kill-switch click becomes a coroutine on the runtime that
 * holds its queue turn until the mark is settled.
 */
#include "tray/tray.hpp"

#include <array>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "deeplink/navigate.hpp"
#include "tray/kill_switch.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"
#include "tray/tray_icon.hpp"
#include "windows/windows.hpp"

namespace kestrune {
namespace {

using shell::MenuItem;
using shell::MenuItemKind;

MenuItem text_item(std::string_view id, std::string_view text) {
    return MenuItem{.id = std::string(id), .text = std::string(text)};
}
MenuItem separator() { return MenuItem{.kind = MenuItemKind::Separator}; }

// The order here is the menu order. The id comes back in menu events and the target goes to
// nav_to. The contract test compares ids, texts, targets and order with contract.json, so an edit
// here needs the same edit there.
constexpr std::array<QuickLink, 7> kQuickLinks{{
    {"kestrune-nav-studio", "Studio", "studio"},
    {"kestrune-nav-training", "Training", "training"},
    {"kestrune-nav-library", "Library", "library"},
    {"kestrune-nav-permissions", "Permissions", "permissions"},
    {"kestrune-nav-plugins", "Plug-ins", "plugins"},
    {"kestrune-nav-activity", "Activity", "activity"},
    {"kestrune-nav-settings", "Settings\u2026", "settings"},
}};
// Kept out of the table because it opens the approval window instead of navigating to a page.
constexpr std::string_view kApprovalsItem = "kestrune-nav-approvals";

// Turns the service's state word into menu text, for example reenroll_required into "re-enrollment
// required". No state yet and a word missing from the table both read "unknown", so a raw service
// word never reaches the menu.
std::string_view session_word(const std::optional<std::string>& session) {
    if (!session) return "unknown";
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kWords{{
        {"connected", "connected"},
        {"connecting", "connecting"},
        {"offline", "offline"},
        {"revoked", "revoked"},
        {"not_enrolled", "not enrolled"},
        {"reenroll_required", "re-enrollment required"},
    }};
    for (const auto& [state, word] : kWords) {
        if (*session == state) return word;
    }
    return "unknown";
}

// Tray changes from the runtime's tasks are posted to the main thread and never
// waited for: a caller may hold a bridge lock that the main thread needs (the
// event relay holds the bridge state while it refreshes the status line).
// Posts run in order, so the last change posted is the one shown.
void post_tray_change(shell::App& app, std::function<void(shell::App&)> change) {
    // The app is captured by reference and must still exist when the post runs; the change itself
    // is moved in, so it must own whatever it uses.
    app.run_on_main([&app, change = std::move(change)] { change(app); });
}

void start_kill_switch_toggle(shell::App& app) {
    // State, handles and mark are looked up in a chain where a missing link turns into an error in
    // `checked`. Any failure therefore ends in the one warning below, before a turn is taken or a
    // request sent.
    auto state = app.state<AppState>();
    auto handles = state ? state->tray.get() : std::nullopt;
    auto checked = handles ? app.menu_item_checked(handles->kill_switch_item)
                           : shell::Result<bool>(unexpected(std::string("the tray is not set up")));
    if (!checked) {
        log::warn(log::kTray, "cannot read the kill-switch check mark, nothing changed", {{"error", checked.error()}});
        return;
    }
    // The turn is taken here on the main thread, so the changes keep the clicks' order.
    asio::co_spawn(state->bridge->runtime.executor(),
                   toggle_kill_switch_from_tray(state, *checked, state->kill_switch_turns.queue()), asio::detached);
}

}  // namespace

std::span<const QuickLink> tray_quick_links() { return kQuickLinks; }

shell::TrayIconSpec tray_icon_spec() {
    MenuItem status = text_item(kTraySessionItem, "session: connecting");
    // The line is for reading, and the menu handler has no case for its id.
    status.enabled = false;
    MenuItem kill_switch = text_item(kTrayKillSwitchItem, "Stop all access");
    kill_switch.kind = MenuItemKind::Check;

    MenuItem quick_links = text_item("kestrune-quick-links", "Quick links");
    quick_links.kind = MenuItemKind::Submenu;
    // The separator is placed by matching the target "permissions", so it moves with that entry if
    // the table is reordered and disappears if that target is renamed.
    for (const auto& link : kQuickLinks) {
        // The model lab's three views, then a separator, then the rest.
        if (link.target == "permissions") quick_links.items.push_back(separator());
        quick_links.items.push_back(text_item(link.id, link.text));
    }
    quick_links.items.push_back(text_item(kApprovalsItem, "Pending approvals"));

    auto png = tray_icon_png();
    return shell::TrayIconSpec{
        .id = std::string(kTrayId),
        .png = {png.begin(), png.end()},
        .tooltip = "kestrune",
        .menu = {std::move(status), std::move(kill_switch), separator(), text_item(kTrayOpenItem, "Open kestrune"),
                 std::move(quick_links), separator(), text_item(kTrayQuitItem, "Quit kestrune")},
        // An indicator reports no icon clicks; activating it opens the main window instead.
        .activate_item = std::string(kTrayOpenItem),
    };
}

shell::Result<TrayHandles> build_tray(shell::App& app) {
    // The handles returned repeat the ids used in the spec; they must match, as later text and
    // mark changes address the items by them.
    auto created = app.create_tray(tray_icon_spec(), on_tray_icon_event, on_tray_menu_event);
    if (!created) return unexpected(created.error());
    return TrayHandles{std::string(kTraySessionItem), std::string(kTrayKillSwitchItem)};
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
    if (event.button != shell::MouseButton::Left) return;
    bool click = event.kind == shell::TrayIconEventKind::Click && event.released;
    if (click || event.kind == shell::TrayIconEventKind::DoubleClick) show_main_window(app);
}

// Fixed ids are tried first, then the quick links. An id that matches nothing, such as the status
// line's, falls through without effect.
void on_tray_menu_event(shell::App& app, std::string_view item_id) {
    if (item_id == kTrayOpenItem) return show_main_window(app);
    if (item_id == kTrayQuitItem) return app.exit(0);
    if (item_id == kApprovalsItem) return show_approval_window(app);
    if (item_id == kTrayKillSwitchItem) return start_kill_switch_toggle(app);
    for (const auto& link : kQuickLinks) {
        if (item_id == link.id) return navigate(app, nav_to(std::string(link.target)));
    }
}

// The session matters only while the bridge is connected: "connected" with not_enrolled gives
// "session: not enrolled", while "disconnected" gives "service: unreachable" whatever the session
// was.
std::string tray_status_text(std::string_view bridge_state, const std::optional<std::string>& session_state) {
    if (bridge_state == "connected") return "session: " + std::string(session_word(session_state));
    std::string_view word = bridge_state == "disconnected" ? "unreachable"
                            : bridge_state == "connecting" ? "connecting"
                                                           : "unknown";
    return "service: " + std::string(word);
}

void update_tray_status(Bridge& bridge, std::string_view bridge_state, std::optional<std::string> session_state) {
    auto state = bridge.app_state.get().lock();
    if (!state) return;
    // Stored before the handles are checked, so a session state that arrives before the tray
    // exists is kept for the next update. An empty argument leaves the earlier state in place, and
    // the line is then built from that one.
    if (session_state) state->last_session_state.set(std::move(session_state));
    auto last = state->last_session_state.get();
    auto handles = state->tray.get();
    if (!handles) return;
    auto text = tray_status_text(bridge_state, last);
    // Compared and posted under one lock, so posts from two threads keep the order of their texts.
    state->tray_status_posted.with([&](std::optional<std::string>& posted) {
        // Repeated reports that produce the same text post nothing to the main thread.
        if (posted == text) return;
        // Must be copied before the post below, which moves the text into its closure.
        posted = text;
        post_tray_change(state->app, [item = handles->status_item, text = std::move(text)](shell::App& app) {
            (void)app.set_menu_item_text(item, text);
        });
    });
}

asio::awaitable<void> toggle_kill_switch_from_tray(std::shared_ptr<AppState> state, bool engaged,
                                                   TurnQueue::Turn turn) {
    // The state is copied, not moved, because the failure path still needs it. The turn is lent by
    // reference and stays in this coroutine, so after a failed first click the revert is posted
    // before a second click's request can start.
    auto result = co_await apply_kill_switch(state, engaged, turn);
    if (result) co_return;  // the mark already shows the service's answer
    log::warn(log::kTray, "tray kill-switch toggle failed, reverting", {{"error", result.error().text()}});
    // `engaged` is the mark as the click left it, so its negation is the mark from before the
    // click.
    set_kill_switch_check(*state, !engaged);
}

void set_kill_switch_check(AppState& state, bool engaged) {
    auto handles = state.tray.get();
    if (!handles) return;
    // The item id is copied into the closure because `handles` is a local that is gone by the time
    // the post runs.
    post_tray_change(state.app, [item = handles->kill_switch_item, engaged](shell::App& app) {
        (void)app.set_menu_item_checked(item, engaged);
    });
}

}  // namespace kestrune
