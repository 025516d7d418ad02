/*
 * Finds the running program's own file and later runs it again in the same process.
 * relaunch_command reads the /proc link and copies the arguments into a RelaunchCommand; restart
 * turns that record back into a C argument array, lets the caller release its resources and calls
 * execv.
 */
#include "shell/updater/process.hpp"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fmt/format.h>

namespace kestrune::shell::updater {

Result<RelaunchCommand> relaunch_command(int argc, const char* const* argv) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the path's end is known only from the returned
    // length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return unexpected(fmt::format("cannot find the program's own file: {}", std::strerror(errno)));
    RelaunchCommand command;
    command.executable.assign(buffer, static_cast<std::size_t>(n));
    for (int i = 0; i < argc; ++i) command.argv.emplace_back(argv[i] ? argv[i] : "");
    if (command.argv.empty()) command.argv.push_back(command.executable);
    return command;
}

Result<void> restart(const RelaunchCommand& command, const std::function<void()>& release) {
    if (command.executable.empty() || command.executable.front() != '/')
        return unexpected(std::string("cannot restart: the program's path is not known"));
    // The array borrows the strings of `command`, which must stay unchanged until execv has read
    // them; the null pointer pushed last marks its end.
    std::vector<char*> args;
    for (const auto& a : command.argv) args.push_back(const_cast<char*>(a.c_str()));
    if (args.empty()) args.push_back(const_cast<char*>(command.executable.c_str()));
    args.push_back(nullptr);

    // Checked first, so that a program that cannot run keeps its single-instance socket.
    if (::access(command.executable.c_str(), X_OK) != 0)
        return unexpected(fmt::format("cannot restart {}: {}", command.executable, std::strerror(errno)));
    if (release) release();
    // Sockets, pipes and files of this instance must not live on in the next one.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(command.executable.c_str(), args.data());
    // A successful execv never returns, so reaching this line means failure, with `release`
    // already run.
    return unexpected(fmt::format("cannot restart {}: {}", command.executable, std::strerror(errno)));
}

}  // namespace kestrune::shell::updater
