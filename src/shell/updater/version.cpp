/*
 * Parses semantic versions strictly and puts them in order. parse_version cuts off the build
 * metadata and then the pre-release, and checks each piece with the small helpers;
 * compare_versions relies on what parsing ensures, above all that numeric identifiers have no
 * leading zeros.
 */
#include "shell/updater/version.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace kestrune::shell::updater {
namespace {

constexpr std::size_t kMaxVersionLength = 256;

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

// Empty parts are kept, so "1..2" gives "1", "" and "2", and the callers' checks can reject the
// empty one.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// from_chars reports a number too large for 64 bits as an error, so it is refused rather than
// wrapped.
bool parse_number(std::string_view digits, std::uint64_t& out) {
    if (!is_digits(digits) || has_leading_zero(digits)) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
}

int compare_identifiers(const std::string& a, const std::string& b) {
    bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        // No leading zeros, so the longer number is the larger one.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    } else if (a_num != b_num) {
        return a_num ? -1 : 1;  // numeric identifiers come first
    }
    // Digits of equal length sort as text just as they do as numbers: "9" and "10" were settled by
    // length above, "12" and "15" are settled here.
    int c = a.compare(b);
    return (c > 0) - (c < 0);
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    auto bad = [&] { return unexpected(fmt::format("\"{}\" is not a semantic version", text.substr(0, 64))); };
    if (text.empty() || text.size() > kMaxVersionLength) return bad();

    // The metadata goes first because it may itself contain '-': "1.0.0+a-b" has no pre-release.
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return bad();
        text = text.substr(0, plus);
    }
    std::string_view pre;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        // Without this, "1.0.0-" would pass as the release 1.0.0, since an empty `pre` means a
        // release below.
        if (pre.empty()) return bad();
    }

    auto core = split(text, '.');
    Version v;
    if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
        !parse_number(core[2], v.patch))
        return bad();
    if (!pre.empty()) {
        for (auto id : split(pre, '.')) {
            if (!is_identifier(id) || (is_digits(id) && has_leading_zero(id))) return bad();
            v.pre_release.emplace_back(id);
        }
    }
    return v;
}

int compare_versions(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        if (a.pre_release.empty() == b.pre_release.empty()) return 0;
        return a.pre_release.empty() ? 1 : -1;
    }
    // The first differing identifier decides; if all shared ones are equal, the longer list is
    // newer, so "alpha" comes before "alpha.1".
    auto n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compare_identifiers(a.pre_release[i], b.pre_release[i])) return c;
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

Result<int> compare_versions(std::string_view a, std::string_view b) {
    auto va = parse_version(a);
    if (!va) return unexpected(va.error());
    auto vb = parse_version(b);
    if (!vb) return unexpected(vb.error());
    return compare_versions(*va, *vb);
}

}  // namespace kestrune::shell::updater
