#pragma once
// Structured log lines on standard output: time stamp, level, target, message,
// then named fields. A filter of `level` / `target=level` directives decides
// what is written; by default only ERROR passes.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace kestrune::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::string_view kApp = "kestrune_ui";
inline constexpr std::string_view kSocket = "kestrune_ui::socket";
inline constexpr std::string_view kTray = "kestrune_ui::tray";
inline constexpr std::string_view kWindows = "kestrune_ui::windows";
inline constexpr std::string_view kShell = "kestrune_ui::shell";
inline constexpr std::string_view kCommands = "kestrune_ui::commands";
inline constexpr std::string_view kDaemonCtl = "kestrune_ui::daemon_ctl";
inline constexpr std::string_view kConsoles = "kestrune_ui::console_lanes";

struct Directive {
    std::optional<std::string> target;  // a module-path prefix; none = every target
    Level level = Level::Error;
};

struct Filter {
    std::vector<Directive> directives;  // empty = the default, ERROR for every target
    // The most specific directive whose target is a module-path prefix of `target` wins.
    Level level_for(std::string_view target) const;
};

struct ParsedFilter {
    Filter filter;
    std::vector<std::string> complaints;  // one "ignoring `{}`: {}" per rejected piece
};

// Splits on ",", skips empty pieces, keeps every piece that parses.
ParsedFilter parse_filter(std::string_view text);

// Colour is off only when NO_COLOR is set and not empty.
bool colour_enabled(const char* no_color_value);

using Field = std::pair<std::string_view, std::string>;

// Installs the process-wide logger; `sink` receives finished lines (tests capture
// them). Without a sink the lines go to standard output.
using Sink = void (*)(std::string_view line, void* user);
void init(Filter filter, bool colour, Sink sink = nullptr, void* user = nullptr);

// Reads the filter from KESTRUNE_LOG and colour from NO_COLOR, reporting
// rejected pieces on standard error.
void init_from_env();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Debug, target, message, fields);
}

// Outside input in a log line is cut to `limit` bytes (at a code-point boundary)
// and marked as cut, so no line ever carries a whole untrusted payload.
std::string truncated(std::string_view text, std::size_t limit = 256);

}  // namespace kestrune::log
