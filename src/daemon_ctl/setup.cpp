/*
 * Works out where this program, the mesh helper's files and the per-user service definition lie on
 * each platform. for_host gathers the lasting parts into one ControlSetup, while
 * service_definition_path stays separate and reads HOME on each call. The fixed paths are not
 * checked for existence here.
 */
#include "daemon_ctl/setup.hpp"

#include <cstdlib>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <vector>
#endif

namespace kestrune::daemon_ctl {

MeshHelperPaths MeshHelperPaths::for_platform(Platform platform) {
    if (platform == Platform::MacOS) {
        // The values fill the fields by position: helper, definition, socket. All three have the
        // same type, so a swap would still compile.
        return {"/Library/PrivilegedHelperTools/sh.tavlo.kestrune.meshd",
                "/Library/LaunchDaemons/sh.tavlo.kestrune.meshd.plist", "/var/run/kestrune-mesh.sock"};
    }
    return {"/usr/local/libexec/sh.tavlo.kestrune.meshd", "/etc/systemd/system/sh.tavlo.kestrune.meshd.service",
            "/run/kestrune-mesh.sock"};
}

ControlSetup ControlSetup::for_host(std::filesystem::path control_socket) {
    ControlSetup setup;
    setup.executable = current_executable();
    setup.control_socket = std::move(control_socket);
    setup.mesh = MeshHelperPaths::for_platform(setup.platform);
    return setup;
}

std::optional<std::filesystem::path> current_executable() {
#if defined(__APPLE__)
    uint32_t size = 0;
    // With a size of 0 this call only stores the length needed; the second call fills the buffer.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buf(size + 1, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
    return std::filesystem::path(buf.data());
#else
    std::error_code ec;
    // The link names the running file itself, so companions are sought beside the real executable
    // even when it was started through a symbolic link.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
#endif
}

std::optional<std::filesystem::path> service_definition_path(Platform platform) {
    // An empty HOME would make the path relative to wherever we were started.
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    std::filesystem::path base(home);
    if (platform == Platform::MacOS) return base / "Library/LaunchAgents/sh.tavlo.kestrune.plist";
    return base / ".config/systemd/user/sh.tavlo.kestrune.service";
}

}  // namespace kestrune::daemon_ctl
