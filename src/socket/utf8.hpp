#pragma once
// UTF-8 checks for bytes that arrive from outside.
#include <string>
#include <string_view>

namespace kestrune {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool valid_utf8(std::string_view bytes);

// `bytes` with each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace kestrune
