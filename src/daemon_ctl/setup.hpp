#pragma once
// What the service-control and mesh-helper commands need to know about this
// computer: which platform's tools to speak, where our own executable lies, the
// control socket's path and the mesh helper's fixed paths. Tests build one that
// points at a temporary directory; the program builds it once with for_host().
#include <chrono>
#include <filesystem>
#include <optional>

namespace kestrune::daemon_ctl {

enum class Platform {
    MacOS,  // launchctl agent, osascript administrator prompt
    Linux,  // systemd user unit, pkexec administrator prompt
};

#if defined(__APPLE__)
inline constexpr Platform kHostPlatform = Platform::MacOS;
#else
inline constexpr Platform kHostPlatform = Platform::Linux;
#endif

// The privileged mesh helper's places once installed.
struct MeshHelperPaths {
    std::filesystem::path installed_helper;    // the root-owned copy; it uninstalls itself
    std::filesystem::path service_definition;  // a regular file here means "installed"
    std::filesystem::path socket;              // anything here means "running"

    static MeshHelperPaths for_platform(Platform platform);
};

struct ControlSetup {
    Platform platform = kHostPlatform;
    // Our own executable as the system reports it; companion programs are looked
    // for beside it. None when it cannot be read.
    std::optional<std::filesystem::path> executable;
    // The control socket's path, the same one the bridge connects to.
    std::filesystem::path control_socket;
    MeshHelperPaths mesh;
    // Every visit to the Network view runs the helper's `version` twice.
    std::chrono::milliseconds version_time_limit{5000};

    static ControlSetup for_host(std::filesystem::path control_socket);
};

// Our own executable's path, or none when the system will not say.
std::optional<std::filesystem::path> current_executable();

// The per-user service's definition file: the LaunchAgent property list on
// macOS, the systemd user unit on Linux, under HOME as it is now. None without HOME.
std::optional<std::filesystem::path> service_definition_path(Platform platform);

}  // namespace kestrune::daemon_ctl
