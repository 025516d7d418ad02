#pragma once
// Start-up and the run loop's callbacks: the set-up step that creates the
// shared state and shows the main window, the run-event handler that keeps the
// program alive in the tray, and the second-launch callback.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace kestrune {

class Runtime;

// Home (HOME when set and not empty, else the user database's entry) joined
// with "Library/Application Support/sh.tavlo.kestrune" — the service puts its
// socket there. Without a home: the temporary directory. Creates nothing.
std::filesystem::path app_support_dir();
// The same rule over given inputs: HOME, the user database's home, TMPDIR.
std::filesystem::path app_support_dir_from(const char* home, std::optional<std::string> user_db_home,
                                           const char* tmpdir);

// The builder with the plug-ins in their order, the set-up step and the
// command handler.
shell::Builder make_builder(Runtime& runtime);

shell::Result<void> setup_app(shell::App& app, Runtime& runtime);
void on_run_event(shell::App& app, shell::RunEvent& event);
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace kestrune
