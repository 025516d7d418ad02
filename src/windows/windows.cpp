/*
 * Shows windows, turns close requests into hiding, and matches the macOS activation policy to what
 * is visible. Showing sets the Regular policy directly; hiding has to ask every window, since
 * another may still be open.
 */
#include "windows/windows.hpp"

#include "support/log.hpp"

namespace kestrune {
namespace {

// A refused policy is logged and otherwise ignored, so callers carry on with their window work.
void set_policy(shell::App& app, shell::ActivationPolicy policy) {
    auto result = app.set_activation_policy(policy);
    if (!result) log::warn(log::kWindows, "could not switch macOS activation policy", {{"error", result.error()}});
}

}  // namespace

void show_window(shell::App& app, std::string_view label) {
    set_regular_activation_policy(app);
    (void)app.show_window(label);
    (void)app.unminimize_window(label);
    (void)app.focus_window(label);
}

void show_main_window(shell::App& app) {
    if (app.has_window(kMainWindow)) show_window(app, kMainWindow);
}

void show_approval_window(shell::App& app) {
    if (app.has_window(kApprovalWindow)) show_window(app, kApprovalWindow);
}

void sync_activation_policy(shell::App& app) {
    bool any_visible = false;
    for (const auto& label : app.window_labels()) {
        auto visible = app.is_window_visible(label);
        // Tests first that the query succeeded, then its answer; one visible window settles the
        // result.
        if (visible && *visible) {
            any_visible = true;
            break;
        }
    }
    set_policy(app, any_visible ? shell::ActivationPolicy::Regular : shell::ActivationPolicy::Accessory);
}

void set_regular_activation_policy(shell::App& app) { set_policy(app, shell::ActivationPolicy::Regular); }

void on_app_window_event(shell::App& app, std::string_view label, shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEventKind::CloseRequested) return;
    // Prevent the close first, so the window survives to be shown again. The policy is synced
    // after hiding, or this window could still count as visible and keep it Regular.
    event.prevent_close();
    (void)app.hide_window(label);
    sync_activation_policy(app);
}

}  // namespace kestrune
