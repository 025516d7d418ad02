/*
 * Turns what surrounds a launch (arguments, locale variables, the runtime directory, GPU device
 * nodes) into checked values. The functions share no state; links_from_args and dropped_link_notes
 * walk the same arguments with the same tests, so a change to one belongs in the other.
 * private_runtime_dir chains path_component, which makes the name usable, and ensure_private_dir,
 * which creates and checks the result. Refusals come back as error text, while an unreadable
 * locale or name yields a fallback.
 */
#include "shell/gtk/gtk_environment.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

#include "support/utf8.hpp"

namespace kestrune::shell::gtk {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to ASCII case and wants at least one character after the colon: for
// scheme "abc", "ABC:x" matches but "abc:" does not. The length test comes first, so
// text[scheme.size()] is in range.
bool starts_with_scheme(std::string_view text, std::string_view scheme) {
    if (scheme.empty() || text.size() <= scheme.size() + 1 || text[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (lower(text[i]) != lower(scheme[i])) return false;
    }
    return true;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::vector<std::string> links_from_args(std::span<const std::string> args, std::string_view scheme) {
    std::vector<std::string> links;
    // Starts at 1 to skip the program name. Rejected arguments do not use up the limit, which
    // counts kept links.
    for (std::size_t i = 1; i < args.size() && links.size() < kMaxLinksPerLaunch; ++i) {
        const auto& arg = args[i];
        if (arg.size() > kMaxLinkBytes || !starts_with_scheme(arg, scheme) || !valid_utf8(arg)) continue;
        links.push_back(arg);
    }
    return links;
}

std::vector<std::string> dropped_link_notes(std::span<const std::string> args, std::string_view scheme) {
    std::vector<std::string> notes;
    // Mirrors links.size() in links_from_args. With 34 good links, 32 are counted and the last two
    // get a note each; a link refused for length or encoding does not advance it.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (!starts_with_scheme(arg, scheme)) continue;
        std::string why;
        if (arg.size() > kMaxLinkBytes) why = fmt::format("it is longer than {} bytes", kMaxLinkBytes);
        else if (!valid_utf8(arg)) why = "it is not UTF-8";
        else if (kept == kMaxLinksPerLaunch) why = fmt::format("only {} links are taken from one launch", kMaxLinksPerLaunch);
        else ++kept;
        if (!why.empty()) notes.push_back(fmt::format("dropped the link in argument {} ({} bytes): {}", i, arg.size(), why));
    }
    return notes;
}

Result<bool> automation_mode(std::span<const std::string> args, const char* allowed) {
    // The min keeps the start of the search inside the span when args is empty; begin() + 1 would
    // then lie past the end.
    bool flagged = std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), kAutomationFlag) != args.end();
    if (!flagged) return false;
    if (allowed && std::string_view(allowed) == "1") return true;
    return unexpected(fmt::format("{} is only for the test runner ({}=1 is not set)", kAutomationFlag,
                                  kAutomationVariable));
}

std::string language_tag(const char* lc_all, const char* lc_messages, const char* lang) {
    constexpr std::string_view kFallback = "en-US";
    const char* chosen = nullptr;
    for (const char* value : {lc_all, lc_messages, lang}) {
        // An empty variable counts as unset, so LC_ALL="" lets LC_MESSAGES decide.
        if (value && *value) {
            chosen = value;
            break;
        }
    }
    if (!chosen) return std::string(kFallback);

    // "ll_CC.codeset@modifier": only the language and territory matter.
    std::string_view locale(chosen);
    // When neither mark occurs, find_first_of gives npos and substr keeps the whole text.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.size() > 32) return std::string(kFallback);

    std::string tag;
    std::size_t start = 0;
    bool first = true;
    // The test is <= so that an empty last part is still looked at: "en_" leaves start equal to
    // the size, the part is empty, and the result is the fallback.
    while (start <= locale.size()) {
        auto end = locale.find_first_of("_-", start);
        auto part = locale.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "en_GB.UTF-8" was cut to "en_GB" and passes as "en" and "GB", giving "en-GB". "C" is too
        // short for a language and "POSIX" too long, so both end in the fallback.
        bool ok = first ? (part.size() >= 2 && part.size() <= 3 && std::all_of(part.begin(), part.end(), is_alpha))
                        : (part.size() >= 2 && part.size() <= 8 && std::all_of(part.begin(), part.end(), is_alnum));
        if (!ok) return std::string(kFallback);
        if (!first) tag += '-';
        // Only the language part is lowered; later parts keep their case, as in "zh_Hans_CN" to
        // "zh-Hans-CN".
        for (char c : part) tag += first ? lower(c) : c;
        first = false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return tag.empty() ? std::string(kFallback) : tag;
}

std::string path_component(std::string_view name, std::string_view fallback) {
    std::string out;
    // Works byte by byte, so "My App" becomes "My_App" and a two-byte UTF-8 letter becomes two
    // underscores.
    for (char c : name) out += (is_alnum(c) || c == '.' || c == '-' || c == '_') ? c : '_';
    // Refusing a leading dot rules out "." and "..", which would name another directory.
    if (out.empty() || out.front() == '.') return std::string(fallback);
    return out;
}

Result<void> ensure_private_dir(const std::string& path, unsigned mode) {
    // A path that exists already is no failure here; it has to pass the same checks below as a new
    // one.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        return unexpected(fmt::format("cannot create {}: {}", path, std::strerror(errno)));
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0) return unexpected(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return unexpected(fmt::format("{} is not a directory", path));
    if (st.st_uid != ::geteuid()) return unexpected(fmt::format("{} belongs to another user", path));
    // Write access for group or others is refused whatever mode says; the second test refuses
    // permission bits beyond mode. With mode 0700, an existing 0750 directory leaves 050 and
    // fails.
    if ((st.st_mode & 022) != 0 || (st.st_mode & 0777 & ~mode) != 0) {
        return unexpected(fmt::format("{} is open to other users", path));
    }
    return {};
}

Result<std::string> private_runtime_dir(std::string_view name) {
    auto component = path_component(name, "app");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    // A relative value is ignored, since its meaning would depend on the working directory. The
    // /tmp name carries the user id so that users do not collide.
    if (runtime && runtime[0] == '/') {
        dir = fmt::format("{}/{}", runtime, component);
    } else {
        dir = fmt::format("/tmp/{}-{}", component, ::geteuid());
    }
    auto made = ensure_private_dir(dir, 0700);
    if (!made) return unexpected(made.error());
    return dir;
}

bool software_rendering(bool has_render_node, const char* always_software) {
    if (!has_render_node) return true;
    if (!always_software) return false;
    std::string_view asked(always_software);
    return !(asked.empty() || asked == "0" || asked == "false");
}

void set_web_engine_environment() {
    for (const auto& [name, value] : kWebEngineEnvironment) {
        // The last argument 0 keeps a value that is already set.
        setenv(std::string(name).c_str(), std::string(value).c_str(), 0);
    }
}

bool has_render_node() {
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    // A directory that cannot be opened counts as having no render node.
    if (!dir) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir)) {
        if (std::string_view(name).starts_with("renderD")) {
            found = true;
            break;
        }
    }
    g_dir_close(dir);
    return found;
}

}  // namespace kestrune::shell::gtk
