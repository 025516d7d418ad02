#pragma once
// UTF-8 checks and repair for bytes that arrive from outside: service lines,
// links, paths, tool output, page requests. One rule for the whole program.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short).
bool valid_utf8(std::string_view bytes);

// `bytes` read as UTF-8 with each maximal invalid subpart (the longest prefix
// of a sequence that could still have become a character, or else one byte)
// replaced by one U+FFFD. The byte that broke a sequence is read again.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point up to U+10FFFF that is not a surrogate.
void append_utf8(std::string& out, char32_t cp);

// Walking text already known to be well-formed; a sequence cut short at the
// end is read as far as it goes.
// The code point that starts at `text[i]`, and its length in bytes.
std::size_t utf8_code_point_at(std::string_view text, std::size_t i, char32_t& cp);
// Where the character that holds `text[i]` starts.
std::size_t utf8_char_start(std::string_view text, std::size_t i);
// Where the character after the one that starts at `text[i]` starts.
std::size_t utf8_next(std::string_view text, std::size_t i);

}  // namespace kestrune
