#pragma once
// Process control: re-running the program in place of this process.
#include <functional>
#include <string>
#include <vector>

#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

struct RelaunchCommand {
    std::string executable;         // absolute path of the program file
    std::vector<std::string> argv;  // argv[0] included
};

// Taken at start-up, before an update can replace the program's directory:
// afterwards /proc/self/exe names the old, removed file, and re-running it
// would bring the old version back.
Result<RelaunchCommand> relaunch_command(int argc, const char* const* argv);

// Calls `release` (which gives up the single-instance socket and anything
// else the next instance needs), then replaces this process with the program.
// Descriptors are not passed on. Returns only when the program cannot be run.
Result<void> restart(const RelaunchCommand& command, const std::function<void()>& release);

}  // namespace kestrune::shell::updater
