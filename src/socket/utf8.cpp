/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time. Both public functions rest
 * on sequence_length, so they agree on what is well-formed: valid_utf8 stops at its first 0,
 * lossy_utf8 puts in a replacement and goes on.
 */
#include "socket/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace kestrune {
namespace {

// Length of the well-formed sequence at `i`, or 0 when it is not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    // Plain char may be signed, which would break the range comparisons below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t left = s.size() - i;
    auto cont = [&](std::size_t k) { return (byte(i + k) & 0xC0) == 0x80; };
    if (b0 < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so they fall through to 0. Testing `left` first
    // keeps cont from reading past the end.
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return 0;
        unsigned char b1 = byte(i + 1);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        unsigned char b1 = byte(i + 1);
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Skip ASCII eight bytes at a time: service lines are mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            // memcpy allows any alignment; the mask tests each byte's top bit, so byte order does
            // not matter.
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t len = sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character right after a bad byte survives. A
            // cut-off E2 82 gives two replacements.
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace kestrune
