/*
 * Walks a JSON text once from front to back and either accepts it whole or refuses it at the first
 * mismatch. All steps share one cursor: each consumes what it recognises and leaves the cursor
 * just behind it for the next. The main loop tracks open containers and, when asked, stores slices
 * of the outermost container's parts; these are views, so the input must outlive them. Decoding
 * escapes is a separate step that relies on the scan having accepted the string and repeats none
 * of its checks.
 */
#include "support/json_syntax.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "support/utf8.hpp"

namespace kestrune {
namespace {

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Good for one call of text(), because the cursor is never reset. A null `parts` means that only
// the verdict is wanted.
class Scan {
public:
    Scan(std::string_view text, std::vector<JsonPart>* parts, std::size_t max_depth)
        : p_(reinterpret_cast<const unsigned char*>(text.data())),
          end_(p_ + text.size()),
          parts_(parts),
          max_depth_(max_depth) {}

    JsonKind text() {
        // Containers open, innermost last: '{' or '['. Iterative, so depth costs no stack.
        std::string open;
        JsonKind kind = JsonKind::Scalar;
        const unsigned char* value_start = p_;  // of the current member of the outermost container
        // Each round reads one value or opens one container. In `[1,[2]]` the 1 is stored at depth
        // 1, the 2 at depth 2 is not, and the inner `]` brings the depth back to 1, which stores
        // `[2]` as one slice.
        for (;;) {
            skip_space();
            if (p_ == end_) return JsonKind::Invalid;
            // Deeper values leave the start alone, so it still points at a nested container's
            // opening bracket when that container closes.
            if (open.size() == 1) value_start = p_;
            // A value.
            if (*p_ == '{' || *p_ == '[') {
                const unsigned char container = *p_++;
                // `open` counts the containers around this one. With a limit of 1, `[1]` passes
                // and `[[]]` is refused, since the test comes before the shortcut for empty
                // containers.
                if (open.size() >= max_depth_) return JsonKind::Invalid;
                if (open.empty()) kind = container == '{' ? JsonKind::Object : JsonKind::Array;
                skip_space();
                if (p_ == end_) return JsonKind::Invalid;
                // An empty container counts as a finished value and is never pushed. This is the
                // one place where a closing bracket may stand instead of a first item, so `[1,]`
                // is refused.
                if (*p_ == closing(container)) {
                    ++p_;
                } else {
                    open.push_back(static_cast<char>(container));
                    if (container == '{' && !member_name(open.size() == 1)) return JsonKind::Invalid;
                    continue;
                }
            } else if (!scalar()) {
                return JsonKind::Invalid;
            }
            // After a value: close what ends here, then a separator or the end.
            for (;;) {
                // Runs before white space is skipped, so the slice ends at the value's last byte.
                // In an outermost array `name_` is never set and stays empty.
                if (open.size() == 1 && parts_) parts_->push_back({name_, slice(value_start, p_)});
                skip_space();
                // Outside all containers only white space may follow the value: `1 2` ends here as
                // Invalid.
                if (open.empty()) return p_ == end_ ? kind : JsonKind::Invalid;
                if (p_ == end_) return JsonKind::Invalid;
                const char container = open.back();
                if (*p_ == closing(container)) {
                    ++p_;
                    open.pop_back();
                    continue;
                }
                if (*p_ != ',') return JsonKind::Invalid;
                ++p_;
                if (container == '{' && !member_name(open.size() == 1)) return JsonKind::Invalid;
                break;
            }
        }
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    static char closing(unsigned char container) { return container == '{' ? '}' : ']'; }

    static std::string_view slice(const unsigned char* from, const unsigned char* to) {
        return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
    }

    // A member's name and its colon; the value follows. `outermost` keeps the
    // name for the member's part.
    bool member_name(bool outermost) {
        skip_space();
        if (p_ == end_ || *p_ != '"') return false;
        const unsigned char* start = p_;
        if (!string()) return false;
        if (outermost) name_ = slice(start + 1, p_ - 1);
        skip_space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        return true;
    }

    bool scalar() {
        switch (*p_) {
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    // Compares only the word's own length. `truex` passes here and is refused by the main loop,
    // which finds `x` where a separator or the end must stand.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

    // Moves the cursor only when all four digits are valid; otherwise returns -1, which no valid
    // unit (0 to 0xFFFF) can equal.
    int hex4() {
        if (end_ - p_ < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit(p_[i]);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        p_ += 4;
        return value;
    }

    // One UTF-8 sequence that starts with a byte of 0x80 or more.
    bool multibyte() {
        const unsigned char c = *p_;
        std::ptrdiff_t length;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte sequences begin at
        // 0xC2.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;       // no overlong forms
            else if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            else if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length test must come first: it keeps the reads of the second and later bytes inside
        // the text.
        if (end_ - p_ < length || p_[1] < low || p_[1] > high) return false;
        for (std::ptrdiff_t i = 2; i < length; ++i) {
            if ((p_[i] & 0xC0) != 0x80) return false;
        }
        p_ += length;
        return true;
    }

    bool string() {
        ++p_;  // the opening quotation mark
        for (;;) {
            if (p_ == end_) return false;
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            // Raw control characters must be escaped in JSON; 0x7F is not among them and passes.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!multibyte()) return false;
                continue;
            }
            ++p_;
            if (c != '\\') continue;
            if (p_ == end_) return false;
            const unsigned char escaped = *p_++;
            switch (escaped) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u': {
                    const int unit = hex4();
                    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        const int second = hex4();
                        // The lower bound also catches the -1 of a malformed escape.
                        if (second < 0xDC00 || second > 0xDFFF) return false;
                    }
                    break;
                }
                default: return false;
            }
        }
    }

    // Checks the grammar by hand before converting, because std::from_chars also takes forms that
    // JSON forbids, such as `1.` or `inf`.
    bool number() {
        const unsigned char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        // The decimal exponent of the first significant digit, for telling an
        // overflow from an underflow below.
        long long magnitude = 0;
        bool significant = false;
        // A leading zero ends the integer part. In `01` the 1 is left over and the main loop
        // refuses it.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && is_digit(*p_)) {
                significant = true;
                ++magnitude;
                ++p_;
            }
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            // Zeros before the first significant digit lower the magnitude: 0.001 gives -2, as
            // 0.1e-2, while 123 gives 3, as 0.123e3.
            while (p_ != end_ && is_digit(*p_)) {
                if (!significant && *p_ != '0') significant = true;
                else if (!significant) --magnitude;
                ++p_;
            }
        }
        long long exponent = 0;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            bool negative = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negative = *p_++ == '-';
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ != end_ && is_digit(*p_)) {
                // Further digits are consumed but no longer counted, so the exponent stays below
                // ten thousand million and cannot overflow.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p_ - '0');
                ++p_;
            }
            if (negative) exponent = -exponent;
        }
        double value;
        const auto [stop, error] = std::from_chars(reinterpret_cast<const char*>(start),
                                                   reinterpret_cast<const char*>(p_), value);
        // For `1e400` the sum is 1 + 400 = 401, an overflow; for `1e-400` it is 1 - 400 = -399, an
        // underflow.
        if (error == std::errc::result_out_of_range) {
            // Too small reads as zero; too large is refused.
            return magnitude + exponent <= 0;
        }
        return error == std::errc() && stop == reinterpret_cast<const char*>(p_) && std::isfinite(value);
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<JsonPart>* parts_;
    std::size_t max_depth_;
    std::string_view name_;  // of the outermost object's current member
};

// Four hex digits of a \u escape that the scan has checked.
char32_t unit_at(std::string_view text, std::size_t at) {
    char32_t unit = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        unit = unit * 16 + static_cast<char32_t>(hex_digit(static_cast<unsigned char>(text[i])));
    return unit;
}

}  // namespace

bool is_json_text(std::string_view text) {
    return Scan(text, nullptr, std::numeric_limits<std::size_t>::max()).text() != JsonKind::Invalid;
}

// Parts are stored while the scan runs: `[1,2` has already stored both elements when the closing
// bracket turns out to be missing. The second clear drops them, so a refused text leaves nothing
// behind.
JsonKind split_json_text(std::string_view text, std::vector<JsonPart>& parts, std::size_t max_depth) {
    parts.clear();
    const JsonKind kind = Scan(text, &parts, max_depth).text();
    if (kind == JsonKind::Invalid) parts.clear();
    return kind;
}

// Copies the stretches between escapes in one go. For `a\nb` it appends `a`, then a line break,
// moves `run` to 3, and the final append adds `b`. The reads past a backslash stay in range only
// because the scan took the string.
void append_json_string_text(std::string& out, std::string_view quoted) {
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = body.find('\\'); i != std::string_view::npos; i = body.find('\\', run)) {
        out.append(body.data() + run, i - run);
        const char escaped = body[i + 1];
        run = i + 2;
        switch (escaped) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t code = unit_at(body, i + 2);
                run = i + 6;
                // The check let a high surrogate through only with its low one.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (unit_at(body, i + 8) - 0xDC00);
                    run = i + 12;
                }
                append_utf8(out, code);
                break;
            }
            default: out += escaped;  // '"', '\\' or '/'
        }
    }
    out.append(body.data() + run, body.size() - run);
}

}  // namespace kestrune
