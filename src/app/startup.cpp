/*
 * Wires the program together and decides how it reacts to run-loop events. make_builder registers
 * the callbacks; its set-up step calls setup_app, which links the bridge and AppState to each
 * other, adds the tray and hands the shared objects to the app. The runtime is captured by
 * reference, so it must outlive the builder's set-up step. The commands' socket path and the
 * connection both start from app_support_dir(), so they agree on where the service is.
 */
#include "app/startup.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "commands/dispatch.hpp"
#include "console_lanes/console_lanes.hpp"
#include "daemon_ctl/setup.hpp"
#include "deeplink/deeplink.hpp"
#include "socket/connection.hpp"
#include "socket/socket_path.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"
#include "tray/tray.hpp"
#include "console_lanes/machine_window.hpp"
#include "windows/windows.hpp"

namespace kestrune {
namespace {

std::optional<std::string> user_db_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means the user has no entry. The string is copied
    // because pw_dir points into buffer, which ends with this function.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path app_support_dir_from(const char* home, std::optional<std::string> user_db_home,
                                           const char* tmpdir) {
    std::optional<std::string> dir;
    if (home && *home) dir = home;
    else if (user_db_home && !user_db_home->empty()) dir = std::move(user_db_home);
    // Empty strings count as missing. The fallback gets nothing appended: TMPDIR=/var/tmp gives
    // just /var/tmp, while HOME=/home/u gives /home/u/Library/Application
    // Support/sh.tavlo.kestrune.
    if (!dir) return tmpdir && *tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
    return std::filesystem::path(*dir) / "Library/Application Support" / "sh.tavlo.kestrune";
}

std::filesystem::path app_support_dir() {
    return app_support_dir_from(std::getenv("HOME"), user_db_home(), std::getenv("TMPDIR"));
}

shell::Builder make_builder(Runtime& runtime) {
    auto commands = std::make_shared<const commands::CommandServices>(commands::CommandServices{
        runtime, daemon_ctl::ControlSetup::for_host(socket_path(app_support_dir()))});
    shell::Builder builder;
    builder.plugin(shell::Plugin::Opener)
        .plugin(shell::Plugin::Updater)
        .plugin(shell::Plugin::Process)
        .single_instance(on_second_instance)
        .plugin(shell::Plugin::DeepLink)
        .setup_step([&runtime](shell::App& app) { return setup_app(app, runtime); })
        .invoke_handler(commands::command_handler(std::move(commands)));
    return builder;
}

shell::Result<void> setup_app(shell::App& app, Runtime& runtime) {
    auto bridge = std::make_shared<Bridge>(app, runtime);
    bridge->show_approval_window = &show_approval_window;
    auto state = std::make_shared<AppState>(app, bridge);
    bridge->app_state.set(state);
    auto tray = build_tray(app);
    if (!tray) return unexpected(tray.error());
    state->tray.set(std::move(*tray));
    // Captures a plain pointer, so the callback kept in state adds no ownership of the bridge and
    // must not be called after the bridge is gone.
    state->refresh_tray_status = [bridge = bridge.get()](std::string_view bridge_state,
                                                         std::optional<std::string> session_state) {
        update_tray_status(*bridge, bridge_state, std::move(session_state));
    };
    app.manage(state);
    app.manage(std::make_shared<ConsoleLanes>(app_support_dir(), runtime.executor()));
    app.manage(std::make_shared<MachineWindows>());
    for (auto label : {kMainWindow, kApprovalWindow}) {
        if (app.has_window(label)) app.set_window_event_handler(label, on_app_window_event);
    }
    app.listen(shell::kDeepLinkEvent, on_deep_link_event);
    show_main_window(app);
    // Comes last, so the state, tray and window handlers are in place before the connection
    // starts.
    spawn_connection(bridge, app_support_dir());
    return {};
}

void on_run_event(shell::App& app, shell::RunEvent& event) {
    switch (event.kind()) {
        case shell::RunEventKind::Reopen:
            show_main_window(app);
            break;
        case shell::RunEventKind::ExitRequested:
            if (event.exit_code()) break;  // an exit with a code goes ahead
            for (auto label : {kMainWindow, kApprovalWindow}) {
                if (app.has_window(label)) (void)app.hide_window(label);
            }
            // Machine windows are closed, while the two fixed windows are only hidden so that they
            // can be shown again.
            for (const auto& label : app.window_labels()) {
                if (label.starts_with("machine-")) (void)app.close_window(label);
            }
            sync_activation_policy(app);
            event.prevent_exit();
            break;
        default:
            break;
    }
}

void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) {
    show_main_window(app);
}

}  // namespace kestrune
