/*
 * Checks, repairs and walks UTF-8 byte strings. Checking and repairing share one step function
 * that classifies the sequence at an index, so the two agree on what is malformed; repair runs the
 * check first and copies well-formed input unchanged. The walking functions do not validate: they
 * trust lead and continuation bits, so their input must have passed the check or the repair
 * before.
 */
#include "support/utf8.hpp"

#include <algorithm>

#include <cstdint>
#include <cstring>

namespace kestrune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
    std::size_t length;  // bytes taken: the character, or the invalid subpart
    bool valid;
};

// The character at `i`, or the maximal invalid subpart there.
Step step_at(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        // Covers stray continuation bytes 80 to BF, C0 and C1, which could only start overlong
        // forms, and F5 to FF.
        return {1, false};
    }
    std::size_t j = 1;
    // Running out of text ends the loop with j below length, so a sequence cut short is reported
    // as invalid just like one broken by a wrong byte.
    for (; j < length && i + j < s.size(); ++j) {
        unsigned char c = byte(i + j);
        if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) break;
    }
    return {j, j == length};
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Skip ASCII eight bytes at a time: service lines are mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter. A hit leaves `i` in place, and the code below steps over one character
            // before the fast path is tried again.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The fast loop can end exactly at `n`, where step_at would read past the end.
        if (i >= n) break;
        Step step = step_at(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    if (valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // One bad byte becomes three, so the spare two bytes cover a single such replacement; more of
    // them just make the string grow.
    out.reserve(bytes.size() + 2);
    for (std::size_t i = 0; i < bytes.size();) {
        Step step = step_at(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            out.append(kReplacement);
        }
        i += step.length;
    }
    return out;
}

// U+20AC takes the three-byte branch: its top four bits give E2, the middle six give 82 and the
// low six give AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Needs `i` below `text.size()` and on a lead byte. When only E2 82 is left, wanted is 3 but
// length is 2, so `cp` becomes 0x82 and 2 is returned, which keeps the caller inside the text.
std::size_t utf8_code_point_at(std::string_view text, std::size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t wanted = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t length = std::min(wanted, text.size() - i);
    cp = wanted == 1 ? lead : wanted == 2 ? lead & 0x1F : wanted == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return length;
}

namespace {
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
}  // namespace

// Reads `text[i]` whenever `i` is above 0, so `i` must then be a valid index, not the end.
std::size_t utf8_char_start(std::string_view text, std::size_t i) {
    while (i > 0 && continuation(text[i])) --i;
    return i;
}

std::size_t utf8_next(std::string_view text, std::size_t i) {
    ++i;
    while (i < text.size() && continuation(text[i])) ++i;
    return i;
}

}  // namespace kestrune
