#pragma once
// The shell's own operations that a page may call (beside the program's
// commands, which every page may invoke). Which window may call which is the
// configuration's grants (shell/permissions.hpp).
#include <optional>
#include <string>
#include <string_view>

#include <jsc/jsc.h>

#include "shell/shell.hpp"

namespace kestrune::shell::gtk {

enum class ShellOp {
    Listen,
    AppVersion,
    WindowClose,
    WindowIsFullscreen,
    WindowSetFullscreen,
    OpenUrl,
    UpdaterCheck,
    UpdaterDownload,
    UpdaterInstall,
    UpdaterDownloadAndInstall,
    Restart,
};

// One call from a page, read from the JSON text the page script posts:
// {"kind":"command"|"shell","name":…,"args":{…}}.
struct PageCall {
    std::string kind;
    std::string name;
    Json args;  // an object; absent or null arguments give an empty one
};

// Reads a page call with the same depth-limited reader as every other outside
// text. Fails with the text the page is answered with.
Result<PageCall> read_page_call(std::string_view text);

// The whole text of a string value posted by a page, NUL bytes included, so
// that the reader sees and refuses them rather than a text cut short at one.
std::string page_call_text(JSCValue* value);

// The page-side names ("event.listen", "window.close", …); unknown names give none.
std::optional<ShellOp> shell_op_named(std::string_view name);

// Only https URLs with a host may be opened; the check is made on the parsed
// URL. Fails with "Not allowed to open url {}".
Result<void> check_url_to_open(std::string_view url);

}  // namespace kestrune::shell::gtk
