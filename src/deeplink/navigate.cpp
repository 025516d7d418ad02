/*
 * Delivers a navigation twice, as a stored request and as an event, because the page may not be
 * listening yet.
 */
#include "deeplink/navigate.hpp"

#include "state/bridge.hpp"
#include "windows/windows.hpp"

namespace kestrune {

NavRequest nav_to(std::string target) { return NavRequest{.target = std::move(target)}; }

void navigate(shell::App& app, const NavRequest& request) {
    // Stored before the window is shown, so a page that starts up then can already find it.
    if (auto state = app.state<AppState>()) {
        state->pending_navigate.set(PendingNavigate{request, std::chrono::steady_clock::now()});
    }
    show_main_window(app);
    (void)app.emit_to(kMainWindow, kNavigateEvent, nav_request_json(request));
}

std::string take_pending_navigate(AppState& state, std::chrono::steady_clock::time_point now) {
    // Emptied before the age check, so an expired request is discarded too.
    auto pending = state.pending_navigate.exchange(std::nullopt);
    if (!pending || now - pending->stored_at > kPendingNavigateMaxAge) return "null";
    return nav_request_json(pending->request);
}

}  // namespace kestrune
