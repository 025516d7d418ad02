#pragma once
// UTF-8 checks and repair for bytes that arrive from outside: service lines,
// links, paths, tool output, page requests. One rule for the whole program.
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

}  // namespace kestrune
