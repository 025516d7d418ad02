/*
 * Reports the state of the privileged helper and installs or removes it behind the administrator
 * prompt. Status probes the shipped and installed copies on the blocking pool and folds the
 * answers into one JSON record. Install and uninstall share one coroutine, which checks the
 * calling window, runs a plain blocking function on the pool and turns its StepResult into the
 * command's answer. An exception from a pool job becomes an error record there, while status falls
 * back to a record of negatives.
 */
#include "daemon_ctl/mesh_helper.hpp"

#include <exception>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

#include "daemon_ctl/blocking.hpp"
#include "daemon_ctl/process.hpp"
#include "daemon_ctl/sidecar.hpp"
#include "daemon_ctl/tools.hpp"

namespace kestrune::daemon_ctl {
namespace {

namespace fs = std::filesystem;

// A program run as the administrator must be the copy shipped beside the
// application: the build-tree and tool-directory places serve the service only.
LocatedBinary find_mesh_helper(const ControlSetup& setup) {
    LocatedBinary found = find_sidecar(kMeshHelperProgram, setup.executable);
    // Any other source is swapped for the default value, so `path` is absent and the source reads
    // Missing. find_sidecar tries the sidecar places first, so a copy elsewhere cannot hide a
    // shipped one.
    if (found.source != BinarySource::Sidecar) return {};
    return found;
}

// Shared by the probe and the fallback, so both answers carry the same keys. Json is an ordered
// type: the order of the assignments is the order in the output.
Json status_record(bool installed, bool running, const std::optional<std::string>& installed_version,
                   const std::optional<std::string>& bundled_version, const LocatedBinary& bundled, bool outdated,
                   const fs::path& socket) {
    auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json status = Json::object();
    status["installed"] = installed;
    status["running"] = running;
    status["installedVersion"] = text_or_null(installed_version);
    status["bundledVersion"] = text_or_null(bundled_version);
    status["bundled"] = located_binary_to_json(bundled);
    status["outdated"] = outdated;
    status["socketPath"] = path_text(socket);
    return status;
}

// Runs up to two processes one after the other, each with its own limit, so at the default of 5000
// ms it can hold a pool thread for about 10 seconds.
Json probe_mesh_helper(const ControlSetup& setup) {
    const auto limit = setup.version_time_limit;
    LocatedBinary bundled = find_mesh_helper(setup);
    std::optional<std::string> bundled_version;
    if (bundled.path) bundled_version = binary_version(*bundled.path, limit);

    const bool installed = is_regular(setup.mesh.service_definition);
    std::error_code ec;
    // Only the presence of the path is tested; no connection is made. The error_code form makes a
    // failed lookup read as "not running" instead of throwing.
    const bool running = fs::exists(setup.mesh.socket, ec);

    std::optional<std::string> installed_version;
    bool outdated = false;
    if (installed) {
        // The comparison is between optionals: an installed copy whose version cannot be read is
        // none, which differs from a shipped "1.4.0", so it counts as outdated. If neither can be
        // read, it does not.
        installed_version = binary_version(setup.mesh.installed_helper, limit);
        // Without a readable shipped copy there is nothing to be behind.
        outdated = bundled_version && installed_version != bundled_version;
    }
    return status_record(installed, running, installed_version, bundled_version, bundled, outdated,
                         setup.mesh.socket);
}

StepResult run_mesh_helper_install(const ControlSetup& setup) {
    LocatedBinary bundled = find_mesh_helper(setup);
    if (!bundled.path) return unexpected(CtlFailure(BinaryNotFound{std::string(kMeshHelperProgram)}));
    // The program that runs and the source the helper copies itself from are
    // the same resolved file.
    auto real = admin_runnable_path(*bundled.path);
    // No process has been started at this point, yet the refusal travels as SpawnFailed so that
    // the caller gets the reason in the usual error record.
    if (!real) {
        return unexpected(CtlFailure(
            SpawnFailed{*bundled.path, "it is not run with administrator rights because " + real.error()}));
    }
    const std::string source = real->native();
    // The uid is read here, before any rights are raised, so it is that of the user running the
    // application.
    return run_as_administrator(setup.platform, *real,
                                {"install", "--uid", std::to_string(::getuid()), "--source", source});
}

// Prefers the installed copy, so removal does not depend on the application still shipping a
// helper. The shipped copy serves only when no regular file is at the installed path.
StepResult run_mesh_helper_uninstall(const ControlSetup& setup) {
    fs::path program;
    if (is_regular(setup.mesh.installed_helper)) {
        program = setup.mesh.installed_helper;
    } else if (LocatedBinary bundled = find_mesh_helper(setup); bundled.path) {
        program = *bundled.path;
    } else {
        return unexpected(CtlFailure(BinaryNotFound{std::string(kMeshHelperProgram)}));
    }
    return run_as_administrator(setup.platform, program, {"uninstall"});
}

// Label and setup are taken by value because they must live in the coroutine frame across the
// suspension; the pool is a reference and must outlive it.
asio::awaitable<CtlResult> run_admin_command(std::string caller_label, ControlSetup setup, asio::thread_pool& pool,
                                             StepResult (*operation)(const ControlSetup&)) {
    if (auto allowed = check_mesh_helper_caller(caller_label); !allowed) co_return unexpected(allowed.error());
    auto task = on_blocking_pool(pool, [setup = std::move(setup), operation] { return operation(setup); });
    // The optional carries the result out of the try block, so only the awaited job is covered by
    // the handler and not the conversion below.
    std::optional<StepResult> result;
    try {
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        co_return unexpected(to_ctl_error(SpawnFailed{kMeshHelperTool, e.what()}));
    }
    co_return to_command_result(std::move(*result));
}

}  // namespace

std::optional<std::string> binary_version(const fs::path& program, std::chrono::milliseconds time_limit) {
    auto run = run_process(program.native(), {"version"}, time_limit);
    // A process ended by a signal has no exit code, and an absent optional also compares unequal
    // to 0, so that case is rejected here too.
    if (!run || run->timed_out || run->exit_code != 0) return std::nullopt;
    std::string version = trimmed_text(run->out);
    if (version.empty()) return std::nullopt;
    return version;
}

Expected<void, DaemonCtlError> check_mesh_helper_caller(std::string_view caller_label) {
    if (caller_label == "main") return {};
    std::string window_error = fmt::format(
        "the '{}' window may not perform this operation; it is only accepted from the '{}' window ({})", caller_label,
        "main", "window_not_authorized");
    // The exit code is absent because no tool ran.
    return unexpected(to_ctl_error(ToolFailed{kMeshHelperTool, std::nullopt, std::move(window_error)}));
}

asio::awaitable<CtlResult> mesh_helper_status(ControlSetup setup, asio::thread_pool& pool) {
    // A probe job that does not complete is tried once more; the status never fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The setup is copied into the job, not moved, because a second attempt and the fallback
        // record still need it.
        auto task = on_blocking_pool(pool, [setup] { return probe_mesh_helper(setup); });
        try {
            Json status = co_await std::move(task);
            co_return status;
        } catch (const std::exception&) {
        }
    }
    co_return status_record(false, false, std::nullopt, std::nullopt, {}, false, setup.mesh.socket);
}

// Not a coroutine itself: it passes its arguments on, and the caller check runs once the returned
// awaitable is awaited.
asio::awaitable<CtlResult> mesh_helper_install(std::string caller_label, ControlSetup setup, asio::thread_pool& pool) {
    return run_admin_command(std::move(caller_label), std::move(setup), pool, run_mesh_helper_install);
}

asio::awaitable<CtlResult> mesh_helper_uninstall(std::string caller_label, ControlSetup setup,
                                                 asio::thread_pool& pool) {
    return run_admin_command(std::move(caller_label), std::move(setup), pool, run_mesh_helper_uninstall);
}

}  // namespace kestrune::daemon_ctl
