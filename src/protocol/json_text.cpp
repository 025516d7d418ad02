/*
 * Converts Json values to compact text and text back to Json values. Writing is one recursive walk
 * that picks a form by the node's type and appends to the caller's string, passing strings and
 * doubles to their own public writers. Reading scans the text for raw NUL bytes and excess nesting
 * first, then runs nlohmann's parser and turns its exceptions into error strings. The writing walk
 * has no depth check of its own, so a value built in code rather than parsed can be tested
 * beforehand with json_depth_within.
 */
#include "protocol/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace kestrune::protocol {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

template <class Int>
void append_integer(std::string& out, Int value) {
    // A 64-bit integer takes at most 20 characters (-9223372036854775808), so the conversion
    // always fits and ec can be ignored.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void append_value(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += value.get_ref<const Json::boolean_t&>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            append_integer(out, value.get_ref<const Json::number_integer_t&>());
            return;
        case Json::value_t::number_unsigned:
            append_integer(out, value.get_ref<const Json::number_unsigned_t&>());
            return;
        case Json::value_t::number_float:
            append_json_double(out, value.get_ref<const Json::number_float_t&>());
            return;
        case Json::value_t::string:
            append_json_string(out, value.get_ref<const Json::string_t&>());
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_ref<const Json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                append_value(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            // The object's map is ordered by std::less over std::string, which
            // compares as unsigned bytes: ascending UTF-8 byte order.
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                append_json_string(out, key);
                out += ':';
                append_value(out, member);
            }
            out += '}';
            return;
        }
        case Json::value_t::binary:     // never produced by the parser or our records
        case Json::value_t::discarded:  // only exists inside a parser callback
            out += "null";
            return;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    // Exact when nothing needs an escape: the text plus its two quotation marks.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        // Skip eight plain bytes at a time: most texts need no escape at all.
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101ull;
            constexpr std::uint64_t kHigh = 0x8080808080808080ull;
            // A byte below 0x20 borrows into its high bit: 0x0A - 0x20 gives 0xEA. Masking with
            // ~word drops bytes from 0x80 up, so UTF-8 text stays on the fast path. A borrow may
            // also flag the byte above a real match, which is harmless because a hit only leads to
            // the exact test below.
            const std::uint64_t control = (word - kOnes * 0x20) & ~word;
            // XOR turns a matching byte into zero, and zero minus one sets the high bit. The
            // backslash test works the same way.
            const std::uint64_t quote = ((word ^ (kOnes * '"')) - kOnes) & ~(word ^ (kOnes * '"'));
            const std::uint64_t backslash = ((word ^ (kOnes * '\\')) - kOnes) & ~(word ^ (kOnes * '\\'));
            if (((control | quote | backslash) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        // Reached when a word has a hit or fewer than eight bytes remain. One byte is settled,
        // then the word test is tried again from the next offset, which is why the load goes
        // through memcpy.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c)) {
            ++i;
            continue;
        }
        // Copies the pending plain bytes in one go, then starts the next run after the escaped
        // byte. For a"b this appends a, then the escape, and leaves b for the final append.
        out.append(text.data() + run, i - run);
        run = ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void append_json_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[64];
    const double magnitude = std::fabs(value);
    // Zero lies below the range and needs its own test. Its sign survives: -0.0 is written as
    // -0.0.
    if (magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
        // Plain digits: the shortest that read back, never an exponent.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        out.append(buf, end);
        // Without the suffix, 1.0 would come out as 1 and be parsed back as an integer.
        if (std::string_view(buf, end - buf).find('.') == std::string_view::npos) out += ".0";
        return;
    }
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, end - buf);
    // to_chars writes a sign and at least two exponent digits, so 1e+16 is trimmed to 1e16 and
    // 1.5e-07 to 1.5e-7.
    auto e = text.find('e');
    out.append(text.substr(0, e + 1));
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    else if (exponent.front() == '-') {
        out += '-';
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out.append(exponent);
}

void append_json(std::string& out, const Json& value) { append_value(out, value); }

std::string to_json_text(const Json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string depth_error_text() { return fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth); }

Expected<Json, std::string> parse_json_text(std::string_view text) {
    // The parser takes a raw NUL for the end of the text and would accept
    // whatever comes before it; JSON allows none outside an escape.
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        return unexpected(fmt::format("syntax error at byte {}: raw NUL byte", nul + 1));
    // Count brackets outside strings before parsing. For any text the parser
    // accepts, this count is exact, so a too-deep text never gets built.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Steps over the escaped character, so \" does not end the string, while in \\" the
            // quotation mark does.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return unexpected(depth_error_text());
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth zero is left for the parser to report; decrementing
            // there would wrap the unsigned count.
            --depth;
        }
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // Not only syntax: a number out of range (1e400) is refused with an
        // out_of_range exception.
        return unexpected(std::string(e.what()));
    }
}

bool json_depth_within(const Json& value, std::size_t limit) {
    // Each entry pairs a node with the number of containers around it.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        // With a limit of 1, [] passes, but the inner array of [[]] has depth 1 and fails.
        if (depth + 1 > limit) return false;
        for (const auto& child : *node) {
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

}  // namespace kestrune::protocol
