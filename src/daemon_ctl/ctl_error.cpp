/*
 * Turns the outcome of a step into what a command returns: JSON on success, or a fixed code with a
 * readable message on failure. to_command_result passes a failed step through to_ctl_error, which
 * picks code and text by the kind of failure, and ctl_error_to_json renders that pair. A located
 * binary is reported apart from this, as a path and a source name.
 */
#include "daemon_ctl/ctl_error.hpp"

#include <fmt/format.h>

namespace kestrune::daemon_ctl {
namespace {

constexpr const char* kServiceNotFound =
    "could not find the kestruned binary. In a release build it ships inside the app bundle; for a dev build, "
    "build the service in the source tree (apps/kestrune) so that it lands in target/debug or target/release, "
    "or install it into ~/.cargo/bin (or $CARGO_HOME/bin).";

// Administrator runs accept only the copy beside the application, so the
// advice for the helper names that place alone.
constexpr const char* kMeshHelperNotFound =
    "could not find the kestrune-meshd helper. It ships beside the kestrune program; for a dev build, "
    "place kestrune-meshd next to the kestrune executable.";

}  // namespace

const char* source_name(BinarySource source) {
    switch (source) {
        case BinarySource::Sidecar: return "sidecar";
        case BinarySource::Sibling: return "sibling";
        case BinarySource::Path: return "path";
        case BinarySource::Missing: return "missing";
    }
    // Reached only by a value that matches no case above.
    return "missing";
}

Json located_binary_to_json(const LocatedBinary& binary) {
    Json out = Json::object();
    // The key stays present as null when there is no path.
    out["path"] = binary.path ? Json(*binary.path) : Json(nullptr);
    out["source"] = source_name(binary.source);
    return out;
}

DaemonCtlError to_ctl_error(CtlFailure failure) {
    struct Visitor {
        DaemonCtlError operator()(const BinaryNotFound& f) const {
            // Any program name but this exact one gets the service's advice.
            return {"binary_not_found", f.program == "kestrune-meshd" ? kMeshHelperNotFound : kServiceNotFound};
        }
        DaemonCtlError operator()(const SpawnFailed& f) const {
            return {"spawn_failed", fmt::format("could not run {}: {}", f.program, f.error)};
        }
        DaemonCtlError operator()(const ToolFailed& f) const {
            // Without an exit code the parenthesis drops out whole: "x failed (exit 3): denied"
            // becomes "x failed: denied".
            std::string exit_part = f.exit_code ? fmt::format(" (exit {})", *f.exit_code) : std::string();
            return {"tool_failed", fmt::format("{} failed{}: {}", f.tool, exit_part, f.message)};
        }
    };
    // A new alternative in CtlFailure needs an overload in Visitor, or this does not compile.
    return std::visit(Visitor{}, failure);
}

Json ctl_error_to_json(const DaemonCtlError& error) {
    Json out = Json::object();
    out["code"] = error.code;
    out["message"] = error.message;
    return out;
}

CtlResult to_command_result(StepResult step) {
    if (!step) return unexpected(to_ctl_error(std::move(step).error()));
    return Json(std::move(step).value());
}

}  // namespace kestrune::daemon_ctl
