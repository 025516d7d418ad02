#pragma once
// Where the service's control socket lives, and the checks that make it safe
// to talk to.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "support/expected.hpp"

namespace kestrune {

inline constexpr std::string_view kSocketFileName = "kestrune.sock";

struct SocketLocation {
    std::filesystem::path path;
    // True when the socket lies in the fallback directory (the one given by
    // the caller) rather than in the per-user runtime directory.
    bool in_fallback_dir = false;
};

// `kestrune.sock` in $XDG_RUNTIME_DIR when that is set and not blank (the
// untrimmed value is used), else in `dir`. The variable is read on every call.
SocketLocation socket_location(const std::filesystem::path& dir);
std::filesystem::path socket_path(const std::filesystem::path& dir);
// The same path as display text; bytes that are not UTF-8 become U+FFFD.
std::string socket_path_string(const std::filesystem::path& dir);

// Why a path cannot name a Unix socket, if it cannot; each caller words it.
enum class SocketPathFault { NulByte, TooLong };
std::optional<SocketPathFault> socket_path_fault(const std::filesystem::path& path);
// The longest path a socket name holds, in bytes.
std::size_t max_socket_path_bytes();

// A directory that may hold the socket: it must belong to `uid` and must not be
// writable by group or others, or another user could put a socket of their own
// there. The error says why, for a detail text.
Expected<void, std::string> check_private_dir(const std::filesystem::path& dir, uid_t uid);

}  // namespace kestrune
