/*
 * Decides by target and level which log lines are written, formats those that pass and hands them
 * to a sink or to standard output. Filter, colour flag and sink sit in one process-wide logger
 * behind one mutex, and init replaces them together. write takes that lock for short spells and
 * formats the line between them, without holding it. Until init has run, the filter is empty and
 * only errors pass.
 */
#include "support/log.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kestrune::log {
namespace {

struct Logger {
    std::mutex mutex;
    Filter filter;
    bool colour = true;
    Sink sink = nullptr;
    void* user = nullptr;
};

// Built on first use, which the language makes thread-safe, so logging works even while other
// static objects are being initialised.
Logger& logger() {
    static Logger instance;
    return instance;
}

// The order must match the values of Level, because parse_level casts the index to the enum:
// "info" at index 3 becomes Level::Info.
constexpr std::array<std::string_view, 6> kLevelWords = {"off", "error", "warn", "info", "debug", "trace"};

std::optional<Level> parse_level(std::string_view word) {
    std::string lower;
    for (char c : word) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    for (std::size_t i = 0; i < kLevelWords.size(); ++i) {
        if (lower == kLevelWords[i]) return static_cast<Level>(i);
    }
    if (lower == "warning") return Level::Warn;
    return std::nullopt;
}

bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    for (char c : target) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A directive's target covers the target itself and every module below it.
bool covers(std::string_view prefix, std::string_view target) {
    if (target.substr(0, prefix.size()) != prefix) return false;
    // The `::` test stops at module borders: `kestrune_ui` covers `kestrune_ui::tray` but not
    // `kestrune_uix`.
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

std::string_view level_label(Level level) {
    // Every label is five characters wide, so the targets line up.
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return " WARN";
        case Level::Info: return " INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "  OFF";
}

std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[32m";
        case Level::Debug: return "\x1b[34m";
        default: return "\x1b[35m";
    }
}

// Control characters would let outside input forge log lines; escape them.
void append_escaped(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out.push_back(static_cast<char>(c));
    }
}

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:06}Z", buf, micros);
}

}  // namespace

Level Filter::level_for(std::string_view target) const {
    // With `info,kestrune_ui=warn,kestrune_ui::tray=trace`, the tray target gets trace,
    // `kestrune_ui::shell` gets warn and an unrelated target gets info. The order of directives
    // matters only between equal targets or between several global levels, where the last one
    // wins.
    if (directives.empty()) return Level::Error;
    std::optional<Level> global;
    std::size_t best_len = 0;
    std::optional<Level> best;
    for (const auto& d : directives) {
        if (!d.target) {
            global = d.level;
        } else if (covers(*d.target, target) && (!best || d.target->size() >= best_len)) {
            best = d.level;
            best_len = d.target->size();
        }
    }
    if (best) return *best;
    if (global) return *global;
    // Once there is a directive, the ERROR default is gone: `kestrune_ui::tray=debug` alone
    // silences every target it does not cover, errors included.
    return Level::Off;
}

ParsedFilter parse_filter(std::string_view text) {
    ParsedFilter out;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Surrounding blanks are not part of a directive.
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            // A bare word is tried as a level first, so a target named `debug` has to be written
            // with its level, as `debug=trace`. A bare target lets everything through.
            if (auto level = parse_level(piece)) {
                out.filter.directives.push_back({std::nullopt, *level});
            } else if (valid_target(piece)) {
                out.filter.directives.push_back({std::string(piece), Level::Trace});
            } else {
                out.complaints.push_back(fmt::format("ignoring `{}`: invalid filter directive", piece));
            }
            continue;
        }
        // Splits at the first `=`; a second one ends up in the level word, which is then refused.
        std::string_view target = piece.substr(0, eq);
        std::string_view level_word = piece.substr(eq + 1);
        if (!valid_target(target)) {
            out.complaints.push_back(fmt::format("ignoring `{}`: invalid target `{}`", piece, target));
            continue;
        }
        auto level = parse_level(level_word);
        if (!level) {
            out.complaints.push_back(fmt::format(
                "ignoring `{}`: invalid level `{}`, expected one of off, error, warn, info, debug, trace", piece,
                level_word));
            continue;
        }
        out.filter.directives.push_back({std::string(target), *level});
    }
    return out;
}

bool colour_enabled(const char* no_color_value) { return no_color_value == nullptr || *no_color_value == '\0'; }

void init(Filter filter, bool colour, Sink sink, void* user) {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    l.filter = std::move(filter);
    l.colour = colour;
    l.sink = sink;
    l.user = user;
}

void init_from_env() {
    const char* raw = std::getenv("KESTRUNE_LOG");
    auto parsed = parse_filter(raw ? raw : "");
    for (const auto& complaint : parsed.complaints) std::fprintf(stderr, "%s\n", complaint.c_str());
    init(std::move(parsed.filter), colour_enabled(std::getenv("NO_COLOR")));
}

bool enabled(Level level, std::string_view target) {
    // Off has the lowest number, so without this line the comparison below would let it pass every
    // filter.
    if (level == Level::Off) return false;
    auto& l = logger();
    // The lock covers the lookup too, since init may replace the directives from another thread.
    std::lock_guard lock(l.mutex);
    return static_cast<int>(level) <= static_cast<int>(l.filter.level_for(target));
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    if (!enabled(level, target)) return;
    auto& l = logger();
    std::string line = timestamp();
    line += ' ';
    bool colour;
    {
        std::lock_guard lock(l.mutex);
        colour = l.colour;
    }
    if (colour) line += level_colour(level);
    line += level_label(level);
    if (colour) line += "\x1b[0m";
    line += ' ';
    line += target;
    line += ": ";
    append_escaped(line, message);
    for (const auto& [name, value] : fields) {
        line += ' ';
        line += name;
        line += '=';
        append_escaped(line, value);
    }
    // Held during output so that lines from several threads do not mix. The sink also runs under
    // it and must not call this logger, whose mutex is not recursive. It gets the line without a
    // line break.
    std::lock_guard lock(l.mutex);
    if (l.sink) {
        l.sink(line, l.user);
    } else {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

std::string truncated(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // text[limit] exists because the text is longer than the limit. With limit 2, the three bytes
    // of `aé` are cut to 1, since byte 2 continues the `é`, giving `a… (3 bytes)`. The mark comes
    // on top of the limit.
    std::size_t cut = limit;
    // Back up to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return fmt::format("{}… ({} bytes)", text.substr(0, cut), text.size());
}

}  // namespace kestrune::log
