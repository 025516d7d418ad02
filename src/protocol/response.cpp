/*
 * Pairs the two reply records with rows of required and optional members, and offers two readers
 * of an envelope: one takes a parsed value and reports a fault as text, the other takes the
 * members as written and reports a fault only as none.
 */
#include "protocol/response.hpp"

#include "protocol/field_reader.hpp"

namespace kestrune::protocol {
namespace fields {

template <>
struct FieldTable<ResponseError> {
    using R = ResponseError;
    static constexpr std::string_view expecting = "struct ResponseError";
    static constexpr Field<R> fields[] = {
        required<&R::code>("code"),
        required<&R::message>("message"),
    };
};

template <>
struct FieldTable<ResponseEnvelope> {
    using R = ResponseEnvelope;
    static constexpr std::string_view expecting = "struct ResponseEnvelope";
    static constexpr Field<R> fields[] = {
        required<&R::id>("id"),
        required<&R::ok>("ok"),
        optional<&R::result>("result"),
        optional<&R::error>("error"),
    };
};

}  // namespace fields

Expected<ResponseEnvelope, std::string> read_response_envelope(Json value) {
    return fields::read_as<ResponseEnvelope>(value, fields::kServiceValue);
}

std::optional<ResponseEnvelope> read_response_members(std::span<const JsonPart> members) {
    ResponseEnvelope envelope;
    // A fault drops the partly filled envelope, so a caller never sees half a reply.
    if (!fields::take_members(envelope, members)) return std::nullopt;
    return envelope;
}

}  // namespace kestrune::protocol
