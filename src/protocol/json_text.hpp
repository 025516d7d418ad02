#pragma once
// JSON text in and out for everything that crosses the control socket or goes
// to the pages.
//
// Writing: compact, object members in ascending byte order of their names (the
// order nlohmann::json keeps), 64-bit integers exact, doubles in their shortest
// round-trip digits and always as floats (1 -> 1.0, 1e16, non-finite -> null), strings
// escaped only where JSON needs it and otherwise written as raw UTF-8.
//
// Reading: every text from outside is parsed through parse_json_text, which
// refuses nesting deeper than kMaxJsonDepth before the parser builds anything,
// so no later recursive walk (writer, copy, comparison) can exhaust the stack.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace kestrune::protocol {

using Json = nlohmann::json;

// Arrays and objects may nest this deep; protocol records need a handful of
// levels, free values from the pages a few dozen at most.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Appends `value` as compact JSON text.
void append_json(std::string& out, const Json& value);
std::string to_json_text(const Json& value);

// Appends `text` as a JSON string: quotation mark, reverse solidus and control
// characters escaped, everything else byte for byte.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest digits that read back to `value`: plain for
// 1e-5 <= |value| < 1e16 (a whole number gets ".0"), otherwise with an
// exponent that has no "+" and no leading zeros (1e16, 1.5e-7). A value that
// is not finite is written as null.
void append_json_double(std::string& out, double value);

// Parses one JSON text. The error is the parser's own message, or the depth
// message when the text nests deeper than kMaxJsonDepth.
Expected<Json, std::string> parse_json_text(std::string_view text);

// True when no array or object inside `value` lies deeper than `limit` levels
// (a scalar has depth 0). Walks without recursion.
bool json_depth_within(const Json& value, std::size_t limit = kMaxJsonDepth);

// The message of a refused deep value.
std::string depth_error_text();

}  // namespace kestrune::protocol
