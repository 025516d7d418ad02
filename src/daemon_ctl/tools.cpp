/*
 * Runs outside programs and turns each outcome into a StepResult: trimmed standard output on exit
 * code 0, ToolFailed with the exit code otherwise, and SpawnFailed when run_process reports that
 * there was no run at all. An administrator run takes extra steps: the path is checked first,
 * administrator_command then builds the platform's prompt command around the checked path, and
 * prompt_failure_message words a failure. On macOS the command line is quoted twice, for the shell
 * and then for AppleScript, and the two layers must be applied in that order.
 */
#include "daemon_ctl/tools.hpp"

#include "daemon_ctl/process.hpp"
#include "daemon_ctl/sidecar.hpp"

namespace kestrune::daemon_ctl {
namespace {

// Inserted text is not searched again, so a replacement may contain the text it replaces, as when
// one backslash becomes two. `from` must not be empty: an empty match would never move `at`
// forward and the loop would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        auto hit = text.find(from, at);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(at, hit - at));
        out.append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

StepResult run_service_manager(Platform platform, const std::vector<std::string>& args) {
    const std::string tool = platform == Platform::MacOS ? "launchctl" : "systemctl";
    std::vector<std::string> argv;
    // The flag has to come before the caller's arguments; launchctl gets those arguments alone.
    if (platform == Platform::Linux) argv.emplace_back("--user");
    argv.insert(argv.end(), args.begin(), args.end());

    auto run = run_process(tool, argv);
    if (!run) return unexpected(CtlFailure(SpawnFailed{tool, run.error()}));
    if (run->exit_code == 0) return trimmed_text(run->out);
    return unexpected(CtlFailure(ToolFailed{tool, run->exit_code, trimmed_text(run->err)}));
}

StepResult run_daemon_binary(std::string_view subcommand, const std::optional<std::filesystem::path>& executable) {
    LocatedBinary binary = find_sidecar(kServiceProgram, executable);
    if (!binary.path) return unexpected(CtlFailure(BinaryNotFound{std::string(kServiceProgram)}));

    auto run = run_process(*binary.path, {std::string(subcommand)});
    if (!run) return unexpected(CtlFailure(SpawnFailed{*binary.path, run.error()}));
    if (run->exit_code == 0) return trimmed_text(run->out);
    std::string message = trimmed_text(run->err);
    // Standard output is the fallback, so a program that prints its error there still yields a
    // message.
    if (message.empty()) message = trimmed_text(run->out);
    return unexpected(CtlFailure(ToolFailed{std::string(kServiceProgram), run->exit_code, std::move(message)}));
}

StepResult run_as_administrator(Platform platform, const std::filesystem::path& program,
                                const std::vector<std::string>& args) {
    auto real = admin_runnable_path(program);
    if (!real) {
        // A refused program is reported as a failed start, under the path the caller gave, and
        // nothing is run.
        return unexpected(CtlFailure(SpawnFailed{
            path_text(program),
            "it is not run with administrator rights because " + real.error()}));
    }
    // The command uses the resolved path that was checked, not the caller's: a symbolic link in
    // `program` could lead elsewhere by the time it is run.
    ToolCommand command = administrator_command(platform, real->native(), args);
    auto run = run_process(command.tool, command.args);
    if (!run) return unexpected(CtlFailure(SpawnFailed{command.tool, run.error()}));
    if (run->exit_code == 0) return trimmed_text(run->out);
    std::string message = prompt_failure_message(trimmed_text(run->err), run->exit_code, trimmed_text(run->out));
    return unexpected(CtlFailure(ToolFailed{kMeshHelperTool, run->exit_code, std::move(message)}));
}

std::string shell_quote(std::string_view element) { return "'" + replace_all(element, "'", "'\\''") + "'"; }

std::string administrator_script(std::string_view program, const std::vector<std::string>& args) {
    std::string line = shell_quote(program);
    // Each argument is quoted on its own, so a space inside one does not split it. For the program
    // /bin/x and the argument it's, the line is '/bin/x' 'it'\''s', and its backslash is doubled
    // below.
    for (const auto& a : args) line += " " + shell_quote(a);
    // Backslashes first: the ones the shell quoting added are doubled, the
    // ones escaping double quotes are not.
    std::string escaped = replace_all(replace_all(line, "\\", "\\\\"), "\"", "\\\"");
    return "do shell script \"" + escaped + "\" with administrator privileges";
}

ToolCommand administrator_command(Platform platform, std::string_view program, const std::vector<std::string>& args) {
    if (platform == Platform::MacOS) return {"osascript", {"-e", administrator_script(program, args)}};
    // pkexec takes the program and its arguments as they are: no shell between.
    ToolCommand command{"pkexec", {std::string(program)}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    return command;
}

std::string prompt_failure_message(std::string_view err, std::optional<int> exit_code, std::string_view out) {
    // The order of the tests matters. Exit code 126 counts as a cancelled prompt unless the error
    // text says "Not authorized", which has its own message further down.
    if (contains(err, "User canceled") || contains(err, "(-128)") || contains(err, "Request dismissed") ||
        (exit_code == 126 && !contains(err, "Not authorized"))) {
        return "the administrator prompt was cancelled";
    }
    if (contains(err, "No authentication agent")) {
        return "This desktop has no password prompt running, so kestrune cannot ask for your password. In a "
               "terminal, run: sudo /usr/bin/kestrune-meshd install --uid $(id -u) --source /usr/bin/kestrune-meshd";
    }
    if (contains(err, "Not authorized")) {
        return "This account cannot make administrator changes on this computer. Ask someone who can to sign in "
               "and connect it.";
    }
    // Unrecognised failures keep the tool's own words, and the result is empty when both texts
    // are.
    if (!err.empty()) return std::string(err);
    return std::string(out);
}

}  // namespace kestrune::daemon_ctl
