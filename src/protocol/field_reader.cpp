/*
 * Builds the failure texts that the table-driven readers return. describe puts the found value
 * into words, invalid_type and invalid_value add what was expected, and the length functions cover
 * array forms with too many or too few values. Nothing is stored between calls.
 */
#include "protocol/field_reader.hpp"

#include <fmt/format.h>

namespace kestrune::protocol::fields {
namespace {

// A text shown inside an error: quoted, with the escapes of a debug print.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, bytes of 0x80 and above would be negative and pass the test for
        // control characters below; as unsigned they are copied unchanged, so UTF-8 text stays
        // readable.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe(const Json& found) {
    switch (found.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", found.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", found.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", found.get<std::uint64_t>());
        case Json::value_t::number_float: {
            // Goes through the JSON writer's own number format, so the error shows the float as
            // written output would.
            std::string number;
            append_json_double(number, found.get<double>());
            return fmt::format("floating point `{}`", number);
        }
        case Json::value_t::string: return "string " + debug_quoted(found.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: break;
    }
    return "unit value";
}

std::string invalid_type(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

// The given count leaves out the tag for events: "session.state" followed by two values has given
// 2 and fields_read 1, so it reads "invalid length 2, expected 1 element in sequence".
std::string too_long(std::size_t given, std::size_t fields_read, const Ctx& ctx) {
    if (!ctx.event_sequence) return invalid_length(given, "fewer elements in array");
    if (fields_read == 1) return invalid_length(given, "1 element in sequence");
    return invalid_length(given, fmt::format("{} elements in sequence", fields_read));
}

// Here read is the index of the first required field that had no value.
std::string too_short(std::size_t read, std::string_view expecting, std::size_t field_count) {
    return invalid_length(read, fmt::format("{} with {} elements", expecting, field_count));
}

}  // namespace kestrune::protocol::fields
