#pragma once
// Which window may use which of the shell's own operations. A page asks for an
// operation by name; the shell answers only when a grant matches the label of
// the window that holds the calling page.
#include <string_view>

#include "shell/shell.hpp"

namespace kestrune::shell {

// The operations the page interface offers; every other name is refused.
namespace op {
inline constexpr std::string_view kAppVersion = "app.version";
inline constexpr std::string_view kEventListen = "event.listen";
inline constexpr std::string_view kWindowClose = "window.close";
inline constexpr std::string_view kWindowIsFullscreen = "window.is_fullscreen";
inline constexpr std::string_view kWindowSetFullscreen = "window.set_fullscreen";
inline constexpr std::string_view kOpenUrl = "opener.open_url";
inline constexpr std::string_view kUpdaterCheck = "updater.check";
inline constexpr std::string_view kUpdaterDownload = "updater.download";
inline constexpr std::string_view kUpdaterInstall = "updater.install";
inline constexpr std::string_view kUpdaterDownloadAndInstall = "updater.download_and_install";
inline constexpr std::string_view kProcessRestart = "process.restart";
}  // namespace op

// `*` matches any run of characters; the whole text must match.
bool glob_match(std::string_view pattern, std::string_view text);

// Refused with "Command {} not allowed by ACL".
Result<void> check_operation(const Context& context, std::string_view window_label, std::string_view operation);

// The opener's URL scope for the calling window: the URL (its scheme compared
// in lower case) must match an allow pattern of a grant that gives the window
// the opener, and no deny pattern. Refused with "Not allowed to open url {}".
// The backend still parses the URL before opening it.
Result<void> check_url_scope(const Context& context, std::string_view window_label, std::string_view url);

}  // namespace kestrune::shell
