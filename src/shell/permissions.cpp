/*
 * Decides from the context's grants whether a window may use a shell operation or open a URL. A
 * grant counts only when it lists the operation and one of its window patterns matches the label.
 * check_url_scope first asks check_operation about the opener, then weighs the URL patterns of all
 * grants that count; glob_match serves both labels and URLs.
 */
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

// URLs name their scheme in any case; the patterns are written in lower case.
std::string scheme_folded(std::string_view url) {
    std::string out(url);
    auto colon = out.find(':');
    if (colon == std::string::npos) return out;
    for (std::size_t i = 0; i < colon; ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear enough for labels and URLs.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; mark is where the text after its run begins.
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. With "a*bc" on "abbc", c fails against the second b, so the star takes the first
            // b and the rest matches.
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

Result<void> check_url_scope(const Context& context, std::string_view window_label, std::string_view url) {
    if (auto allowed = check_operation(context, window_label, op::kOpenUrl); !allowed) return allowed;
    const std::string folded = scheme_folded(url);
    bool allow = false;
    bool deny = false;
    for (const auto& grant : context.grants) {
        if (!grants(grant, op::kOpenUrl) || !label_matches(grant, window_label)) continue;
        // Patterns add up across grants, so one grant's deny overrides another's allow, whatever
        // their order.
        for (const auto& pattern : grant.url_allow) allow = allow || glob_match(pattern, folded);
        for (const auto& pattern : grant.url_deny) deny = deny || glob_match(pattern, folded);
    }
    if (!allow || deny) {
        return unexpected(fmt::format("Not allowed to open url {}", url));
    }
    return {};
}

}  // namespace kestrune::shell
