#pragma once
// What the desktop backend reads from its surroundings: links on the command
// line, the user's language, and the per-user directories it writes to. Pure
// where it can be, so the rules are testable without a display.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.hpp"

namespace kestrune::shell::gtk {

// A link longer than this is not a link the program makes or accepts.
inline constexpr std::size_t kMaxLinkBytes = 8192;
// More links than this in one launch are dropped; nobody opens more by hand.
inline constexpr std::size_t kMaxLinksPerLaunch = 32;

// The arguments after the program name that are URLs of `scheme` (compared
// without regard to case), valid UTF-8 and at most kMaxLinkBytes long, in
// order. The payload of the link event is these as a JSON array.
std::vector<std::string> links_from_args(std::span<const std::string> args, std::string_view scheme);

// One line for standard error for each argument of `scheme` that
// links_from_args leaves out, saying which argument and why: longer than
// kMaxLinkBytes, not UTF-8, or past the kMaxLinksPerLaunch-th link. The links
// themselves are not shown: they may carry a pairing code.
std::vector<std::string> dropped_link_notes(std::span<const std::string> args, std::string_view scheme);

// WebKit's WebDriver may drive the program only when the launch carries this
// flag and the environment sets this variable to "1". Only a test runner does
// both; a link or a desktop launch can add neither.
inline constexpr std::string_view kAutomationFlag = "--automation";
inline constexpr std::string_view kAutomationVariable = "KESTRUNE_AUTOMATION";

// Whether this launch runs under automation: false without the flag among the
// arguments after the program name; true with it when `allowed` (the
// variable's value, may be null) is "1"; an error saying so otherwise.
Result<bool> automation_mode(std::span<const std::string> args, const char* allowed);

// A BCP 47 tag ("en-GB") from the first set locale variable of LC_ALL,
// LC_MESSAGES and LANG ("en_GB.UTF-8@euro"); "en-US" for C, POSIX or anything
// that does not read as a language. Arguments may be null.
std::string language_tag(const char* lc_all, const char* lc_messages, const char* lang);

// A name safe as one path component: letters, digits, '.', '-', '_' kept,
// anything else replaced by '_'; `fallback` when the result would be empty or
// start with '.'.
std::string path_component(std::string_view name, std::string_view fallback);

// The private per-user runtime directory of the program (created 0700 when
// missing): `<XDG_RUNTIME_DIR>/<name>` when that variable names an absolute
// directory, else `/tmp/<name>-<uid>`. Fails when the directory is not ours, is
// a link, or others may enter it.
Result<std::string> private_runtime_dir(std::string_view name);

// Whether the web engine would draw with a software GL stack: true without a
// GPU render node, or when LIBGL_ALWAYS_SOFTWARE (`always_software`, may be
// null) asks for it with anything but "", "0" or "false". Composited drawing
// then costs far more than it saves.
bool software_rendering(bool has_render_node, const char* always_software);

// Whether /dev/dri holds a GPU render node (renderD*).
bool has_render_node();

// The web engine's settings that the web processes take from their environment
// (they inherit ours).
// - Every collection of the JavaScript heap is a whole one. A page that is
//   left is garbage with its document, but under a stream of service events
//   young-generation collections promote the page's objects while it is
//   shown, and only a whole collection, which comes rarely, frees them: tens
//   of MiB of documents after a few minutes of page changes (bench/pages
//   links-soak).
// - Two threads mark the heap. The engine takes one per core, and on a large
//   machine waking eight of them for each collection of these small heaps
//   doubled the web process's CPU under a busy agent's events (bench/pages
//   activity), for no shorter pause the pages could feel.
// - Collections that the engine starts on a timer, to give back memory soon
//   after allocations, use at most 1% of a core instead of 5%. Its rule was
//   made for cheap young-generation collections; with whole ones only, it ran
//   about two a second under a busy service and was the largest part of a
//   shown page's CPU (bench/pages busy). A heap grown past its limit is still
//   collected at once.
inline constexpr std::pair<std::string_view, std::string_view> kWebEngineEnvironment[] = {
    {"JSC_useGenerationalGC", "0"},
    {"JSC_numberOfGCMarkers", "2"},
    {"JSC_collectionTimerMaxPercentCPU", "0.01"},
};

// Sets each of kWebEngineEnvironment that is not set already (a value of the
// user's own stays); must run before the first web process starts.
void set_web_engine_environment();

// Creates `path` as a directory with `mode` unless it exists, then checks that
// it is a real directory owned by this user that no one else may write to.
Result<void> ensure_private_dir(const std::string& path, unsigned mode);

}  // namespace kestrune::shell::gtk
