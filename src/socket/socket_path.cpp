/*
 * Chooses where the control socket lives and offers separate checks on a directory and on a path.
 * socket_location makes the choice and both path functions go through it, so they follow the same
 * rule. Nothing here runs the checks on the chosen path; that is left to the caller.
 */
#include "socket/socket_path.hpp"

#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace kestrune {
namespace {

bool blank(std::string_view text) {
    // An empty text counts as blank too, since the search then finds nothing.
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

SocketLocation socket_location(const std::filesystem::path& dir) {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    // The null test must come first, because the other two read the string. A value that is not
    // UTF-8 falls back to `dir` as well.
    if (runtime_dir && valid_utf8(runtime_dir) && !blank(runtime_dir)) {
        return {std::filesystem::path(runtime_dir) / kSocketFileName, false};
    }
    return {dir / kSocketFileName, true};
}

std::filesystem::path socket_path(const std::filesystem::path& dir) { return socket_location(dir).path; }

std::string socket_path_string(const std::filesystem::path& dir) { return lossy_utf8(socket_path(dir).native()); }

Expected<void, std::string> check_private_dir(const std::filesystem::path& dir, uid_t uid) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        // A missing directory holds no foreign socket; connecting reports it.
        if (errno == ENOENT) return {};
        return unexpected(fmt::format("cannot inspect {}: {}", lossy_utf8(dir.native()), std::strerror(errno)));
    }
    // Mode bits alone would not do, since a directory's owner can change them at will.
    if (info.st_uid != uid) {
        return unexpected(fmt::format("{} belongs to uid {}, not to this user (uid {})", lossy_utf8(dir.native()),
                                      info.st_uid, uid));
    }
    // Only the write bits matter: 0755 passes, 0775 is refused.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        return unexpected(fmt::format("{} is writable by other users", lossy_utf8(dir.native())));
    }
    return {};
}

// One byte is kept for the terminating NUL: where sun_path has 108 bytes, as on Linux, the limit
// is 107.
std::size_t max_socket_path_bytes() { return sizeof(sockaddr_un{}.sun_path) - 1; }

std::optional<SocketPathFault> socket_path_fault(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) return SocketPathFault::NulByte;
    if (path.native().size() > max_socket_path_bytes()) return SocketPathFault::TooLong;
    return std::nullopt;
}

}  // namespace kestrune
