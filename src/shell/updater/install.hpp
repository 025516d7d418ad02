#pragma once
// Installing a verified gzip-and-tar package: unpacked into a staging
// directory beside the installed program, then swapped into place.
#include <cstdint>
#include <filesystem>

#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

struct InstallLimits {
    std::uint64_t max_unpacked_bytes = 2ull << 30;
    std::uint64_t max_entries = 100'000;
};

// Unpacks `package` (its entries are relative to `install_dir`) into a new
// directory beside `install_dir` and exchanges the two in one rename, so the
// old version stays whole until the new one is in place; the old one is
// removed afterwards. Refuses, before anything is swapped, an entry with an
// absolute path or a ".." component, a link that leaves the package, and any
// device, pipe or socket; a refused or broken package leaves `install_dir` as
// it was and nothing of the staging directory behind. `install_dir` must be
// the application's own directory: the package replaces all of it.
Result<void> install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             const InstallLimits& limits = {});

}  // namespace kestrune::shell::updater
