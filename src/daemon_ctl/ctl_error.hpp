#pragma once
// Where a companion program was found, how a control step failed, and the
// {code, message} record the service-control and mesh-helper commands answer
// with.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace kestrune::daemon_ctl {

using Json = nlohmann::ordered_json;

enum class BinarySource { Sidecar, Sibling, Path, Missing };

// The answer of find_sidecar. `path` is absent when nothing usable was found.
struct LocatedBinary {
    std::optional<std::string> path;
    BinarySource source = BinarySource::Missing;
};

const char* source_name(BinarySource source);

// {"path": text or null, "source": word}, in that order.
Json located_binary_to_json(const LocatedBinary& binary);

// The three ways a control step fails.
struct BinaryNotFound {
    std::string program;  // the companion program's name, e.g. "dazaduroz"
};
struct ToolFailed {
    std::string tool;                // "launchctl", "systemctl", "dazaduroz" or "mesh helper"
    std::optional<int> exit_code;    // absent when a signal ended the process
    std::string message;
};
struct SpawnFailed {
    std::string program;
    std::string error;
};
using CtlFailure = std::variant<BinaryNotFound, ToolFailed, SpawnFailed>;

// A successful step yields the tool's trimmed standard output.
using StepResult = Expected<std::string, CtlFailure>;

struct DaemonCtlError {
    std::string code;  // "binary_not_found", "spawn_failed" or "tool_failed"
    std::string message;
};

DaemonCtlError to_ctl_error(CtlFailure failure);

// {"code", "message"}: the same shape as every other command failure.
Json ctl_error_to_json(const DaemonCtlError& error);

// What a command body answers: its JSON result or the error record.
using CtlResult = Expected<Json, DaemonCtlError>;

// A step's text as the command's JSON result, or its failure as the error record.
CtlResult to_command_result(StepResult step);

}  // namespace kestrune::daemon_ctl
