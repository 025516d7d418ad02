#pragma once
// The service's reply to one request. A read envelope guarantees: `id` is a
// text, `ok` a boolean, a present `result` is never null, a present `error`
// has both texts. Nothing ties `ok` to `result` or `error`; the caller decides.
#include <optional>
#include <span>
#include <string>

#include "protocol/json_text.hpp"
#include "support/json_syntax.hpp"

namespace kestrune::protocol {

struct ResponseError {
    std::string code;     // lower-case snake_case, such as "malformed_request"
    std::string message;  // a sentence for the user
};

struct ResponseEnvelope {
    std::string id;
    bool ok = false;
    std::optional<Json> result;
    std::optional<ResponseError> error;
};

// Reads an already parsed reply. Unknown members are skipped, null counts as
// absent for `result` and `error`, and the first faulty member in name order
// gives the error text ("missing field `id`", "invalid type: integer `7`,
// expected a string", ...). The value is consumed.
Expected<ResponseEnvelope, std::string> read_response_envelope(Json value);

// Reads a reply from its object's members as written (split_json_text); only
// a result is parsed, from its own text. None when the reply is left to
// read_response_envelope (any fault, an error in array form); whatever it
// reads, that reader reads the same.
std::optional<ResponseEnvelope> read_response_members(std::span<const JsonPart> members);

}  // namespace kestrune::protocol
