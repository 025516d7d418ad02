#pragma once
// Finding a companion program on disk, and deciding whether one may be run
// with administrator rights.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "daemon_ctl/ctl_error.hpp"

namespace kestrune::daemon_ctl {

inline constexpr std::string_view kServiceProgram = "dazaduroz";
inline constexpr std::string_view kMeshHelperProgram = "kestrune-meshd";
// How errors name the mesh helper.
inline constexpr const char* kMeshHelperTool = "mesh helper";

// A regular file, following symbolic links; false when it is missing or cannot be looked at.
bool is_regular(const std::filesystem::path& path);
// A path as text for records and messages (never fails on bytes that are not UTF-8).
std::string path_text(const std::filesystem::path& path);

// Tries, in order: beside `executable` (the plain name, then "<name>-sidecar"),
// the development build trees four levels up (target/debug, then
// target/release), then the tool chain's binary directory ($CARGO_HOME/bin,
// else ~/.cargo/bin). The first regular file wins; never fails.
LocatedBinary find_sidecar(std::string_view name, const std::optional<std::filesystem::path>& executable);

// The real path of `program` when it is a regular file that only its owner
// (root or this user) can change, in a directory of which the same holds;
// otherwise the reason it may not run with administrator rights.
Expected<std::filesystem::path, std::string> admin_runnable_path(const std::filesystem::path& program);

}  // namespace kestrune::daemon_ctl
