/*
 * Finds companion programs and decides whether one may run with administrator rights. find_sidecar
 * takes the first regular file in a fixed order: beside the executable, in the build tree, then in
 * the toolchain's bin directory, and reports which place matched. admin_runnable_path is a
 * separate, stricter step that resolves a path and checks the owner and write permissions of the
 * file and its directory.
 */
#include "daemon_ctl/sidecar.hpp"

#include <cstdlib>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "daemon_ctl/process.hpp"
#include "support/utf8.hpp"

namespace kestrune::daemon_ctl {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset.
const char* env_value(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::optional<fs::path> toolchain_bin_dir() {
    // CARGO_HOME already is the cargo directory: /opt/cargo gives /opt/cargo/bin, while a HOME of
    // /home/user gives /home/user/.cargo/bin.
    if (const char* cargo_home = env_value("CARGO_HOME")) return fs::path(cargo_home) / "bin";
    const char* home = env_value("HOME");
    if (!home) home = env_value("USERPROFILE");
    if (!home) return std::nullopt;
    return fs::path(home) / ".cargo" / "bin";
}

// Owned by root or by us, and writable by nobody else.
std::optional<std::string> ownership_fault(const fs::path& path, const char* what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fmt::format("cannot inspect its {}", what);
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return fmt::format("its {} belongs to another user", what);
    // Either bit is enough to refuse: mode 0775 has the group bit set and fails, 0755 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return fmt::format("its {} can be changed by other users", what);
    return std::nullopt;
}

}  // namespace

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);  // follows symbolic links
}

// For display and JSON, which needs valid UTF-8. Bytes that are not valid are replaced, so such
// text may no longer name the same file.
std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

LocatedBinary find_sidecar(std::string_view name, const std::optional<fs::path>& executable) {
    const std::string file(name);
    // A bare file name has an empty parent, which would turn the places below into paths relative
    // to the working directory.
    if (executable && executable->has_parent_path() && !executable->parent_path().empty()) {
        const fs::path dir = executable->parent_path();
        for (const fs::path& candidate : {dir / file, dir / (file + "-sidecar")}) {
            if (is_regular(candidate)) return {path_text(candidate), BinarySource::Sidecar};
        }
        for (const char* profile : {"debug", "release"}) {
            // Four levels up: from /r/a/b/target/debug this reaches /r/target/debug and then
            // /r/target/release.
            fs::path candidate = dir / ".." / ".." / ".." / ".." / "target" / profile / file;
            if (!is_regular(candidate)) continue;
            std::error_code ec;
            fs::path canonical = fs::canonical(candidate, ec);
            // The search ends here with a source but no path, so callers must test `path` and not
            // the source.
            if (ec) return {std::nullopt, BinarySource::Sibling};
            return {path_text(canonical), BinarySource::Sibling};
        }
    }
    if (auto bin = toolchain_bin_dir()) {
        fs::path candidate = *bin / file;
        if (is_regular(candidate)) return {path_text(candidate), BinarySource::Path};
    }
    return {std::nullopt, BinarySource::Missing};
}

Expected<fs::path, std::string> admin_runnable_path(const fs::path& program) {
    std::error_code ec;
    // Links are resolved first so that the checks judge the real file and its real directory, and
    // the caller gets that same path back.
    fs::path real = fs::canonical(program, ec);
    if (ec) return unexpected(std::string("it cannot be resolved to a real path"));
    if (!is_regular(real)) return unexpected(std::string("it is not a regular file"));
    if (auto fault = ownership_fault(real, "file")) return unexpected(*fault);
    // Whoever can write to the directory can replace the file in it, even when the file itself is
    // read-only.
    if (auto fault = ownership_fault(real.parent_path(), "directory")) return unexpected(*fault);
    return real;
}

}  // namespace kestrune::daemon_ctl
