// A URL a page asks the opener to open, and the glob patterns of its scope.
// Input: a URL, or "pattern\ntext" for the matcher.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.hpp"
#include "fuzz_check.hpp"
#include "shell/gtk/gtk_page_access.hpp"
#include "shell/permissions.hpp"
#include "support/utf8.hpp"

using namespace kestrune;

namespace {

// An https URL, its scheme in any case; the opener also wants a host after it.
bool https_prefix(std::string_view url, bool with_more = true) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() < kHttps.size() + (with_more ? 1 : 0)) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
    }
    return true;
}

// The plain dynamic-programming matcher, to hold the fast one to.
bool reference_match(std::string_view pattern, std::string_view text) {
    std::vector<char> row(text.size() + 1, 0), next(text.size() + 1, 0);
    row[0] = 1;
    for (char p : pattern) {
        next.assign(text.size() + 1, 0);
        if (p == '*') {
            for (std::size_t t = 0; t <= text.size(); ++t) next[t] = row[t] || (t > 0 && next[t - 1]);
        } else {
            for (std::size_t t = 1; t <= text.size(); ++t) next[t] = row[t - 1] && text[t - 1] == p;
        }
        row.swap(next);
    }
    return row[text.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto newline = input.find('\n'); newline != std::string_view::npos && size <= 1024) {
        auto pattern = input.substr(0, newline);
        auto text = input.substr(newline + 1);
        FUZZ_CHECK(shell::glob_match(pattern, text) == reference_match(pattern, text));
    }

    if (shell::gtk::check_url_to_open(input)) {
        FUZZ_CHECK(https_prefix(input));
        FUZZ_CHECK(valid_utf8(input));
        for (char c : input) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
    }

    static const shell::Context context = config::build_app_context();
    for (std::string_view label : {"main", "approval", "machine-m1"}) {
        // The scope's patterns are "https://*", which "https://" alone matches.
        if (shell::check_url_scope(context, label, input)) FUZZ_CHECK(https_prefix(input, false));
    }
    // Windows without the opener never pass, whatever the URL.
    FUZZ_CHECK(!shell::check_url_scope(context, "desktop", input));
    FUZZ_CHECK(!shell::check_url_scope(context, "", input));
    return 0;
}
