#pragma once
// A check that bytes are one JSON text, without building anything: for text
// that only passes through (event payloads on their way to the pages), where
// a parse into a tree would cost more than the rest of the relay together.
#include <string_view>

namespace kestrune {

// True when `text` is exactly one JSON value (RFC 8259) with optional white
// space around it: strings of well-formed UTF-8 with valid escapes (a high
// surrogate escape only with its low one), numbers that stay finite as
// doubles (1e400 is refused, 1e-400 taken as 0), any nesting depth. A raw NUL
// byte or a byte-order mark is refused.
bool is_json_text(std::string_view text);

}  // namespace kestrune
