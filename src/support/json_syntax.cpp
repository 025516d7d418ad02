#include "support/json_syntax.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace kestrune {
namespace {

class Scan {
public:
    explicit Scan(std::string_view text)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

    bool text() {
        // Containers open, innermost last: '{' or '['. Iterative, so depth costs no stack.
        std::string open;
        for (;;) {
            skip_space();
            if (p_ == end_) return false;
            // A value.
            if (*p_ == '{' || *p_ == '[') {
                const unsigned char kind = *p_++;
                skip_space();
                if (p_ == end_) return false;
                if (*p_ == (kind == '{' ? '}' : ']')) {
                    ++p_;
                } else {
                    open.push_back(static_cast<char>(kind));
                    if (kind == '{' && !member_name()) return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: close what ends here, then a separator or the end.
            for (;;) {
                skip_space();
                if (open.empty()) return p_ == end_;
                if (p_ == end_) return false;
                const char kind = open.back();
                if (*p_ == (kind == '{' ? '}' : ']')) {
                    ++p_;
                    open.pop_back();
                    continue;
                }
                if (*p_ != ',') return false;
                ++p_;
                if (kind == '{' && !member_name()) return false;
                break;
            }
        }
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // A member's name and its colon; the value follows.
    bool member_name() {
        skip_space();
        if (p_ == end_ || *p_ != '"' || !string()) return false;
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

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

    int hex4() {
        if (end_ - p_ < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = p_[i];
            int digit;
            if (is_digit(c)) digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return -1;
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
                        if (second < 0xDC00 || second > 0xDFFF) return false;
                    }
                    break;
                }
                default: return false;
            }
        }
    }

    bool number() {
        const unsigned char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        // The decimal exponent of the first significant digit, for telling an
        // overflow from an underflow below.
        long long magnitude = 0;
        bool significant = false;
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
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p_ - '0');
                ++p_;
            }
            if (negative) exponent = -exponent;
        }
        double value;
        const auto [stop, error] = std::from_chars(reinterpret_cast<const char*>(start),
                                                   reinterpret_cast<const char*>(p_), value);
        if (error == std::errc::result_out_of_range) {
            // Too small reads as zero; too large is refused.
            return magnitude + exponent <= 0;
        }
        return error == std::errc() && stop == reinterpret_cast<const char*>(p_) && std::isfinite(value);
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

}  // namespace

bool is_json_text(std::string_view text) { return Scan(text).text(); }

}  // namespace kestrune
