#pragma once
// Running one tool: an argument vector, never a shell; empty standard input;
// standard output and error captured together without deadlock. Blocks the
// calling thread, so callers run it on the blocking pool.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace kestrune::daemon_ctl {

struct ProcessExit {
    std::optional<int> exit_code;  // absent when a signal ended the process
    bool timed_out = false;        // killed at the time limit
    std::string out;               // raw bytes, at most kOutputCap
    std::string err;
};

// Each stream keeps at most this much; the rest is read and dropped so the
// child never blocks on a full pipe.
inline constexpr std::size_t kOutputCap = 1 << 20;

// `program` is looked up on PATH when it holds no '/'. Without a time limit the
// call waits as long as the process runs. Fails with the system's description
// of why the process could not be started.
Expected<ProcessExit, std::string> run_process(const std::string& program, const std::vector<std::string>& args,
                                               std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Decoded as UTF-8 (see lossy_utf8) and with leading and trailing white space removed.
std::string trimmed_text(std::string_view bytes);

}  // namespace kestrune::daemon_ctl
