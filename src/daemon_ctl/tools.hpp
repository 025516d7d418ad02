#pragma once
// The three tool runners: the per-user service manager, the service program's
// own subcommands, and a program run with administrator rights behind the
// system's password prompt. Each blocks until its process ends.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon_ctl/ctl_error.hpp"
#include "daemon_ctl/setup.hpp"

namespace kestrune::daemon_ctl {

// launchctl on macOS, `systemctl --user` on Linux, found on PATH. A failure's
// message is the tool's trimmed standard error, even when empty.
StepResult run_service_manager(Platform platform, const std::vector<std::string>& args);

// Runs the located service program with one subcommand ("install" or
// "uninstall"). A failure's message is its standard error, else its output.
StepResult run_daemon_binary(std::string_view subcommand, const std::optional<std::filesystem::path>& executable);

// Runs `program` with `args` as the administrator: osascript's prompt on macOS,
// pkexec on Linux. Only a program that nobody else can change is run, by its
// real path. Failures carry the tool name "mesh helper".
StepResult run_as_administrator(Platform platform, const std::filesystem::path& program,
                                const std::vector<std::string>& args);

// One element quoted for the POSIX shell: ' becomes '\'' and the whole is put
// between single quotes.
std::string shell_quote(std::string_view element);

// The AppleScript handed to `osascript -e`: the quoted command line, escaped
// for an AppleScript string, inside "do shell script ... with administrator privileges".
std::string administrator_script(std::string_view program, const std::vector<std::string>& args);

// The tool and its arguments that run `program` with `args` as the administrator.
struct ToolCommand {
    std::string tool;
    std::vector<std::string> args;
};
ToolCommand administrator_command(Platform platform, std::string_view program, const std::vector<std::string>& args);

// The message of a failed administrator run, from its trimmed standard error
// and output and its exit code.
std::string prompt_failure_message(std::string_view err, std::optional<int> exit_code, std::string_view out);

}  // namespace kestrune::daemon_ctl
