#include "shell/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrune::shell {
namespace {

bool label_matches(const Grant& grant, std::string_view label) {
    return std::any_of(grant.windows.begin(), grant.windows.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, label); });
}

bool grants(const Grant& grant, std::string_view operation) {
    return std::find(grant.operations.begin(), grant.operations.end(), operation) != grant.operations.end();
}

// Scheme letters, then "://", then a host with no blanks or controls: enough to
// refuse what a glob alone would let through ("https://*" matches
// "https://a b" or "https:// evil").
bool plausible_absolute_url(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : url.substr(0, colon)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    }
    auto rest = url.substr(colon + 3);
    auto host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string_view::npos) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '\\';
    });
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear enough for labels and URLs.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<void> check_operation(const Context& context, std::string_view window_label, std::string_view operation) {
    for (const auto& grant : context.grants) {
        if (grants(grant, operation) && label_matches(grant, window_label)) return {};
    }
    return unexpected(fmt::format("Command {} not allowed by ACL", operation));
}

Result<void> check_open_url(const Context& context, std::string_view window_label, std::string_view url) {
    if (auto allowed = check_operation(context, window_label, op::kOpenUrl); !allowed) return allowed;
    bool allow = false;
    bool deny = false;
    for (const auto& grant : context.grants) {
        if (!grants(grant, op::kOpenUrl) || !label_matches(grant, window_label)) continue;
        for (const auto& pattern : grant.url_allow) allow = allow || glob_match(pattern, url);
        for (const auto& pattern : grant.url_deny) deny = deny || glob_match(pattern, url);
    }
    if (!allow || deny || !plausible_absolute_url(url)) {
        return unexpected(fmt::format("Not allowed to open url {}", url));
    }
    return {};
}

}  // namespace kestrune::shell
