#pragma once
// A check that bytes are one JSON text, without building anything: for text
// that only passes through (event payloads on their way to the pages), where
// a parse into a tree would cost more than the rest of the relay together.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// True when `text` is exactly one JSON value (RFC 8259) with optional white
// space around it: strings of well-formed UTF-8 with valid escapes (a high
// surrogate escape only with its low one), numbers that stay finite as
// doubles (1e400 is refused, 1e-400 taken as 0), any nesting depth. A raw NUL
// byte or a byte-order mark is refused.
bool is_json_text(std::string_view text);

// One member of an object, or one element of an array, as slices of the text
// it was split from. `name` lies between the member name's quotation marks,
// escapes undecoded (empty for an element); `value` is the value's text
// without the white space around it.
struct JsonPart {
    std::string_view name;
    std::string_view value;
};

enum class JsonKind : std::uint8_t { Invalid, Scalar, Array, Object };

// Checks `text` as is_json_text does, and also refuses arrays and objects
// nested deeper than `max_depth` levels (the outermost is level 1). When it
// holds one object or array, `parts` receives its members or elements in the
// order written, repeats included; otherwise `parts` is left empty.
JsonKind split_json_text(std::string_view text, std::vector<JsonPart>& parts,
                         std::size_t max_depth = std::numeric_limits<std::size_t>::max());

// Appends the text of a JSON string (`quoted`, quotation marks included) that
// split_json_text or is_json_text took, its escapes decoded to UTF-8.
void append_json_string_text(std::string& out, std::string_view quoted);

}  // namespace kestrune
