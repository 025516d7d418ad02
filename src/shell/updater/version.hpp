#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) as the update
// feed and the program write them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

Result<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` is older than, equal to or newer than `b`
// by semantic-versioning precedence: build metadata is ignored and a
// pre-release comes before its release.
int compare_versions(const Version& a, const Version& b);
Result<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace kestrune::shell::updater
