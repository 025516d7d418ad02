/*
 * Carries out the service commands by calling the platform's service manager or the daemon's own
 * binary. Install, uninstall, start and stop go through serialized, which runs a blocking step on
 * the pool under one process-wide mutex and converts its StepResult afterwards. Status takes no
 * mutex, so it need not wait for a running command and may see one half done.
 */
#include "daemon_ctl/service_control.hpp"

#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "daemon_ctl/blocking.hpp"
#include "daemon_ctl/process.hpp"
#include "daemon_ctl/sidecar.hpp"
#include "daemon_ctl/tools.hpp"

namespace kestrune::daemon_ctl {
namespace {

namespace fs = std::filesystem;

// Both names must agree with the file names that service_definition_path builds, since
// start_service falls back from the name to that file.
constexpr const char* kServiceLabel = "sh.tavlo.kestrune";
constexpr const char* kServiceUnit = "sh.tavlo.kestrune.service";

// Two clicks must not run two service-manager or install runs at once.
std::mutex service_control_mutex;

std::string user_id() { return std::to_string(::getuid()); }

StepResult start_service(const ControlSetup& setup) {
    const Platform platform = setup.platform;
    const std::string uid = user_id();
    // Both forms restart a running service: kickstart -k kills the old instance first, and
    // systemctl restart also starts a stopped unit.
    StepResult quick = platform == Platform::MacOS
                           ? run_service_manager(platform, {"kickstart", "-k", "gui/" + uid + "/" + kServiceLabel})
                           : run_service_manager(platform, {"restart", kServiceUnit});
    if (quick) return quick;

    // A service that is installed but not loaded (stopped, or never loaded) is
    // loaded again from its definition file; any kind of file there counts.
    auto definition = service_definition_path(platform);
    std::error_code ec;
    // With no definition file there is nothing to load, so the caller gets the first attempt's
    // failure.
    if (!definition || !fs::exists(*definition, ec)) return quick;
    if (platform == Platform::MacOS) {
        // bootstrap takes the domain and the file, for example gui/501 and the property list,
        // whereas kickstart takes the domain with the label appended.
        return run_service_manager(platform, {"bootstrap", "gui/" + uid, path_text(*definition)});
    }
    // systemd must reread its unit files first, or it could start from an outdated view of them.
    StepResult reload = run_service_manager(platform, {"daemon-reload"});
    if (!reload) return reload;
    return run_service_manager(platform, {"start", kServiceUnit});
}

StepResult stop_service(const ControlSetup& setup) {
    if (setup.platform == Platform::MacOS) {
        // bootout unloads the agent instead of just stopping it, so the next start finds kickstart
        // failing and goes through bootstrap.
        return run_service_manager(setup.platform, {"bootout", "gui/" + user_id() + "/" + kServiceLabel});
    }
    return run_service_manager(setup.platform, {"stop", kServiceUnit});
}

// Opens and closes a connection without sending a byte. A full backlog means a
// listener is there, so it counts as reachable; the call never waits.
bool socket_accepts(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& native = path.native();
    // sun_path is a fixed array that must also hold the terminator: where it has 108 bytes, 107 is
    // the longest path. An embedded NUL would cut the path short and name another socket.
    if (native.empty() || native.size() >= sizeof(addr.sun_path) || native.find('\0') != std::string::npos) {
        return false;
    }
    std::memcpy(addr.sun_path, native.c_str(), native.size() + 1);
#if defined(__APPLE__)
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
#else
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
#endif
    // A socket file left without a listener gives ECONNREFUSED and a missing one ENOENT, so both
    // read as unreachable. errno is examined before close can overwrite it.
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 || errno == EAGAIN;
    ::close(fd);
    return ok;
}

Json service_status(const ControlSetup& setup) {
    auto definition = service_definition_path(setup.platform);
    std::error_code ec;
    // A missing HOME gives no definition path and therefore "not installed"; a lookup error also
    // reads as false.
    bool installed = definition && fs::is_regular_file(*definition, ec);

    Json status = Json::object();
    status["reachable"] = socket_accepts(setup.control_socket);
    status["installed"] = installed;
    status["binary"] = located_binary_to_json(find_sidecar(kServiceProgram, setup.executable));
    status["socketPath"] = path_text(setup.control_socket);
    status["serviceDefinitionPath"] = definition ? Json(path_text(*definition)) : Json(nullptr);
    return status;
}

// The lock is taken inside the pool job, so a waiting command occupies a pool thread and not the
// awaiting executor. The job's call operator is const, so Step must be callable as a const object.
template <class Step>
asio::awaitable<CtlResult> serialized(asio::thread_pool& pool, Step step) {
    auto task = on_blocking_pool(pool, [step = std::move(step)]() -> StepResult {
        std::lock_guard lock(service_control_mutex);
        return step();
    });
    StepResult result = co_await std::move(task);
    co_return to_command_result(std::move(result));
}

}  // namespace

asio::awaitable<CtlResult> daemon_install(ControlSetup setup, asio::thread_pool& pool) {
    // Only the executable's path is captured, as the daemon binary is located from that alone.
    return serialized(pool, [exe = setup.executable] { return run_daemon_binary("install", exe); });
}

asio::awaitable<CtlResult> daemon_uninstall(ControlSetup setup, asio::thread_pool& pool) {
    return serialized(pool, [exe = setup.executable] { return run_daemon_binary("uninstall", exe); });
}

asio::awaitable<CtlResult> daemon_start(ControlSetup setup, asio::thread_pool& pool) {
    return serialized(pool, [setup = std::move(setup)] { return start_service(setup); });
}

asio::awaitable<CtlResult> daemon_stop(ControlSetup setup, asio::thread_pool& pool) {
    return serialized(pool, [setup = std::move(setup)] { return stop_service(setup); });
}

asio::awaitable<CtlResult> daemon_status(ControlSetup setup, asio::thread_pool& pool) {
    auto task = on_blocking_pool(pool, [setup = std::move(setup)] { return service_status(setup); });
    Json status = co_await std::move(task);
    co_return status;
}

}  // namespace kestrune::daemon_ctl
