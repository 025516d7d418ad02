/*
 * Checks how a parsed JSON reply becomes a response envelope, or an error text when it does not
 * fit. Each table row pairs a JSON line with one string, and the test flattens a successful read
 * into that same form, so good and bad rows share a single comparison. The first table holds
 * replies that must be read, the second holds replies that must be refused with an exact message.
 */
#include <gtest/gtest.h>

#include "protocol/response.hpp"

namespace kestrune::protocol {
namespace {

struct EnvelopeCase {
    const char* line;
    // Expected outcome: the error text, or a description of what was read.
    std::string expected;
};

// GoogleTest finds this overload through argument-dependent lookup, so a failing case is shown as
// its JSON line instead of the raw bytes of the struct.
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.line; }

// Unset optionals print as "absent", which keeps a missing result apart from a JSON false, printed
// as "result=false".
std::string summary(const ResponseEnvelope& e) {
    std::string s = "id=" + e.id + " ok=" + (e.ok ? "true" : "false");
    s += " result=" + (e.result ? to_json_text(*e.result) : std::string("absent"));
    s += " error=" + (e.error ? e.error->code + "/" + e.error->message : std::string("absent"));
    return s;
}

class Envelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, ReadsOrNamesTheFault) {
    const auto& c = GetParam();
    // Parsing happens before the reader is called, so each row must be valid JSON; the faults
    // under test concern shape and type, not syntax.
    auto read = read_response_envelope(Json::parse(c.line));
    EXPECT_EQ(read ? summary(*read) : read.error(), c.expected);
}

// An envelope may be an object, read by name, or an array, read by position as id, ok, result,
// error, where the last two may be left off. Null counts as absent for result and error, unknown
// fields are skipped, and `ok` is not checked against which of the two is present. The largest
// unsigned 64-bit number must come through without rounding.
INSTANTIATE_TEST_SUITE_P(
    Replies, Envelope,
    testing::Values(
        EnvelopeCase{R"({"id":"a","ok":true})", "id=a ok=true result=absent error=absent"},
        EnvelopeCase{R"({"id":"a","ok":true,"result":null,"error":null})", "id=a ok=true result=absent error=absent"},
        EnvelopeCase{R"({"id":"","ok":true,"result":false})", "id= ok=true result=false error=absent"},
        EnvelopeCase{R"({"id":"a","ok":true,"result":[]})", "id=a ok=true result=[] error=absent"},
        EnvelopeCase{R"({"id":"a","ok":true,"result":{"n":18446744073709551615,"f":1.0}})",
                     "id=a ok=true result={\"f\":1.0,\"n\":18446744073709551615} error=absent"},
        EnvelopeCase{R"({"id":"a","ok":false,"error":{"code":"c","message":"m","hint":1},"extra":[1]})",
                     "id=a ok=false result=absent error=c/m"},
        EnvelopeCase{R"({"id":"a","ok":false})", "id=a ok=false result=absent error=absent"},
        EnvelopeCase{R"({"id":"a","ok":true,"error":["c","m"],"result":1})", "id=a ok=true result=1 error=c/m"},
        EnvelopeCase{R"(["a",true])", "id=a ok=true result=absent error=absent"},
        EnvelopeCase{R"(["a",true,{"x":1},["c","m"]])", "id=a ok=true result={\"x\":1} error=c/m"}));

// Messages are compared whole, so a change of wording breaks these rows. When both required fields
// are missing, as in {"x":1}, `id` is the one named.
INSTANTIATE_TEST_SUITE_P(
    Faults, Envelope,
    testing::Values(
        EnvelopeCase{R"({"ok":true})", "missing field `id`"},
        EnvelopeCase{R"({"id":"a"})", "missing field `ok`"},
        EnvelopeCase{R"({"x":1})", "missing field `id`"},
        EnvelopeCase{R"({"id":7,"ok":true})", "invalid type: integer `7`, expected a string"},
        EnvelopeCase{R"({"id":"a","ok":"true"})", "invalid type: string \"true\", expected a boolean"},
        EnvelopeCase{R"({"id":"a","ok":1})", "invalid type: integer `1`, expected a boolean"},
        // Members are visited in name order, so "error" is faulted before "id".
        EnvelopeCase{R"({"id":7,"ok":true,"error":"boom"})",
                     "invalid type: string \"boom\", expected struct ResponseError"},
        EnvelopeCase{R"({"id":"a","ok":false,"error":{"code":"c"}})", "missing field `message`"},
        EnvelopeCase{R"({"id":"a","ok":false,"error":{}})", "missing field `code`"},
        EnvelopeCase{R"({"id":"a","ok":false,"error":["c"]})",
                     "invalid length 1, expected struct ResponseError with 2 elements"},
        EnvelopeCase{R"({"id":"a","ok":false,"error":["c","m",3]})", "invalid length 3, expected fewer elements in array"},
        EnvelopeCase{R"(["a"])", "invalid length 1, expected struct ResponseEnvelope with 4 elements"},
        EnvelopeCase{R"([])", "invalid length 0, expected struct ResponseEnvelope with 4 elements"},
        EnvelopeCase{R"(["a",true,null,null,5])", "invalid length 5, expected fewer elements in array"},
        EnvelopeCase{R"("a")", "invalid type: string \"a\", expected struct ResponseEnvelope"},
        EnvelopeCase{R"(1.5)", "invalid type: floating point `1.5`, expected struct ResponseEnvelope"},
        EnvelopeCase{R"(-3)", "invalid type: integer `-3`, expected struct ResponseEnvelope"},
        EnvelopeCase{R"(true)", "invalid type: boolean `true`, expected struct ResponseEnvelope"},
        EnvelopeCase{R"(null)", "invalid type: null, expected struct ResponseEnvelope"}));

}  // namespace
}  // namespace kestrune::protocol
