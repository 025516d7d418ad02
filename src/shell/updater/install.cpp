#include "shell/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/log.hpp"

namespace kestrune::shell::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxNameLength = 4096;

std::string shown(std::string_view name) { return log::truncated(name, 200); }

using Components = std::vector<std::string>;

// Splits a relative name into its components, dropping "." and empty ones.
// An absolute name or a ".." component is refused.
Result<Components> entry_components(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return unexpected(fmt::format("the package holds an entry with an unusable name: {}", shown(name)));
    if (name.front() == '/') return unexpected(fmt::format("the package holds an absolute path: {}", shown(name)));
    Components parts;
    std::string_view rest = name;
    while (!rest.empty()) {
        auto at = rest.find('/');
        auto part = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return unexpected(fmt::format("the package holds a path with \"..\": {}", shown(name)));
        parts.emplace_back(part);
    }
    return parts;
}

std::string joined(const Components& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// The package's symbolic links so far, by their names inside it.
using Links = std::map<std::string, std::string>;

// Follows `target` from the directory `at`, through the package's own links
// as they will be on disk, and tells whether every step stays inside the
// package. A name that climbs through a link is judged where the link leads,
// not where its text seems to point: "dir/b/.." with dir/b -> ".." is above
// the package. `hops` bounds chains and loops of links.
bool resolves_inside(Components& at, std::string_view target, const Links& links, int& hops) {
    if (target.empty() || target.front() == '/') return false;
    while (!target.empty()) {
        auto cut = target.find('/');
        auto part = target.substr(0, cut);
        target = cut == std::string_view::npos ? std::string_view() : target.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.emplace_back(part);
        auto link = links.find(joined(at));
        if (link == links.end()) continue;
        if (++hops > 40) return false;
        at.pop_back();
        if (!resolves_inside(at, link->second, links, hops)) return false;
    }
    return true;
}

// A symbolic link may point anywhere inside the package, judged from the
// directory that holds it; an absolute target or one that climbs out is refused.
bool link_stays_inside(const Components& link, std::string_view target, const Links& links) {
    Components at(link.begin(), link.end() - 1);
    int hops = 0;
    return resolves_inside(at, target, links, hops);
}

// The library's last error; it does not always leave one.
std::string error_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Removes a directory tree when it goes out of scope.
class RemoveOnExit {
public:
    explicit RemoveOnExit(fs::path dir) : dir_(std::move(dir)) {}
    ~RemoveOnExit() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        if (ec) log::warn(log::kShell, "could not remove an update's staging directory", {{"error", ec.message()}});
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    fs::path dir_;
};

Result<void> copy_data(archive* in, archive* out, const std::string& name) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_OK)
            return unexpected(fmt::format("the package is damaged at {}: {}", shown(name), error_text(in)));
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_OK)
            return unexpected(fmt::format("cannot write {}: {}", shown(name), error_text(out)));
    }
}

Result<void> unpack(const fs::path& package, const fs::path& staging, const InstallLimits& limits) {
    std::unique_ptr<archive, ReaderDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> out(archive_write_disk_new());
    if (!in || !out) return unexpected(std::string("cannot start unpacking the update"));
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Ownership is never restored, and nothing is written through a link or above the staging root.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(in.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK)
        return unexpected(fmt::format("cannot open the update package: {}", error_text(in.get())));

    std::set<std::string> regular_files;
    Links links;
    std::set<std::string> written;
    std::uint64_t entries = 0, bytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN)
            return unexpected(fmt::format("the update package is damaged: {}", error_text(in.get())));

        const char* raw_name = archive_entry_pathname(entry);
        std::string name = raw_name ? raw_name : "";
        auto parts = entry_components(name);
        if (!parts) return unexpected(parts.error());
        auto type = archive_entry_filetype(entry);
        if (parts->empty()) {
            if (type == AE_IFDIR) continue;  // the package's own root, "./"
            return unexpected(fmt::format("the package holds an entry with an unusable name: {}", shown(name)));
        }
        if (++entries > limits.max_entries) return unexpected(std::string("the update package holds too many entries"));
        const std::string relative = joined(*parts);

        if (const char* hardlink = archive_entry_hardlink(entry)) {
            auto target = entry_components(hardlink);
            if (!target) return unexpected(target.error());
            // Only to a file unpacked before: a hard link to a symbolic link would
            // carry that link's target to a place where it may point outside.
            if (!regular_files.count(joined(*target)))
                return unexpected(fmt::format("the package holds a link that leaves it: {}", shown(name)));
            archive_entry_set_hardlink(entry, (staging / joined(*target)).c_str());
            regular_files.insert(relative);
            links.erase(relative);
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !link_stays_inside(*parts, target, links))
                return unexpected(fmt::format("the package holds a link that leaves it: {}", shown(name)));
            regular_files.erase(relative);  // a later entry replaced the file
            links[relative] = target;
        } else if (type == AE_IFREG) {
            regular_files.insert(relative);
            links.erase(relative);
        } else if (type == AE_IFDIR) {
            regular_files.erase(relative);  // a link in its place stays one: the library may keep it
        } else {
            return unexpected(fmt::format("the package holds a device file or other special entry: {}", shown(name)));
        }

        bytes += static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
        if (bytes > limits.max_unpacked_bytes) return unexpected(std::string("the update package unpacks too large"));

        // No set-id bits and nothing writable by others, whatever the package says.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_pathname(entry, (staging / relative).c_str());
        if (archive_write_header(out.get(), entry) < ARCHIVE_OK)
            return unexpected(fmt::format("cannot unpack {}: {}", shown(name), error_text(out.get())));
        if (archive_entry_size(entry) > 0) {
            if (auto copied = copy_data(in.get(), out.get(), name); !copied) return copied;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_OK)
            return unexpected(fmt::format("cannot unpack {}: {}", shown(name), error_text(out.get())));
        written.insert(relative);
    }
    // A link checked early may lead elsewhere once later links are in place.
    for (const auto& [name, target] : links) {
        auto parts = entry_components(name);
        if (!parts || !link_stays_inside(*parts, target, links))
            return unexpected(fmt::format("the package holds a link that leaves it: {}", shown(name)));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return unexpected(fmt::format("cannot finish unpacking: {}", error_text(out.get())));
    if (written.empty()) return unexpected(std::string("the update package is empty"));
    return {};
}

Result<void> flush_to_disk(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unexpected(fmt::format("cannot open the staging directory: {}", std::strerror(errno)));
    int r = ::syncfs(fd);
    int err = errno;
    ::close(fd);
    if (r != 0) return unexpected(fmt::format("cannot write the update to disk: {}", std::strerror(err)));
    return {};
}

// Puts `staging` where `install_dir` is. Afterwards `staging` names the old
// version (or nothing, on a first install).
Result<void> swap_into_place(const fs::path& staging, const fs::path& install_dir) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) == 0) return {};
    int err = errno;
    if (err == ENOENT &&
        ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (err != EINVAL && err != ENOSYS)
        return unexpected(fmt::format("cannot put the update in place: {}", std::strerror(err)));

    // A file system without exchange: move the old version aside first and
    // bring it back if the new one cannot take its place.
    fs::path aside = staging;
    aside += ".old";
    if (::rename(install_dir.c_str(), aside.c_str()) != 0)
        return unexpected(fmt::format("cannot put the update in place: {}", std::strerror(errno)));
    if (::rename(staging.c_str(), install_dir.c_str()) != 0) {
        err = errno;
        ::rename(aside.c_str(), install_dir.c_str());
        return unexpected(fmt::format("cannot put the update in place: {}", std::strerror(err)));
    }
    std::error_code ec;
    fs::remove_all(aside, ec);
    if (ec) log::warn(log::kShell, "could not remove the previous version", {{"error", ec.message()}});
    return {};
}

}  // namespace

Result<void> install_package(const fs::path& package, const fs::path& install_dir, const InstallLimits& limits) {
    std::error_code ec;
    auto target = fs::absolute(install_dir, ec).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();  // "dir/" names "dir"
    if (ec || !target.has_filename())
        return unexpected(fmt::format("the install directory {} is not usable", install_dir.string()));
    // Canonical, so that the link checks while unpacking see no link above the staging root.
    auto parent = fs::canonical(target.parent_path(), ec);
    if (ec) return unexpected(fmt::format("the install directory's parent is not usable: {}", ec.message()));
    target = parent / target.filename();

    mode_t mode = 0755;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return unexpected(fmt::format("{} is not a directory", target.string()));
        mode = st.st_mode & 0755;
    }

    // Beside the install directory, so the final rename stays on one file system.
    std::string pattern = (parent / ("." + target.filename().string() + ".staging-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return unexpected(fmt::format("cannot make a staging directory for the update: {}", std::strerror(errno)));
    fs::path staging = pattern;
    RemoveOnExit cleanup(staging);

    if (auto unpacked = unpack(package, staging, limits); !unpacked) return unpacked;
    if (::chmod(staging.c_str(), mode) != 0)
        return unexpected(fmt::format("cannot prepare the update: {}", std::strerror(errno)));
    if (auto flushed = flush_to_disk(staging); !flushed) return flushed;
    return swap_into_place(staging, target);
}

}  // namespace kestrune::shell::updater
