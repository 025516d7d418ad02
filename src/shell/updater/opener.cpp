/*
 * Hands a web address to the desktop once it has passed a check. open_url runs check_openable_url
 * first, so a refused address does not reach the launcher. Failures come back as messages with the
 * address shortened.
 */
#include "shell/updater/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "support/log.hpp"

namespace kestrune::shell::updater {
namespace {

constexpr std::size_t kMaxUrlLength = 2048;

std::string refused(std::string_view url) { return fmt::format("Not allowed to open url {}", log::truncated(url, 200)); }

}  // namespace

Result<void> check_openable_url(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlLength) return unexpected(refused(url));
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and count as a control character.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return unexpected(refused(url));
    const std::string text(url);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
    if (!uri) {
        g_clear_error(&error);
        return unexpected(refused(url));
    }
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    // `scheme` and `host` belong to `uri`, so the verdict is taken before it is released.
    bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
    g_uri_unref(uri);
    if (!ok) return unexpected(refused(url));
    return {};
}

Result<void> open_url(std::string_view url) {
    if (auto ok = check_openable_url(url); !ok) return ok;
    const std::string text(url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "no handler";
        g_clear_error(&error);
        return unexpected(fmt::format("could not open {}: {}", log::truncated(url, 200), message));
    }
    return {};
}

}  // namespace kestrune::shell::updater
