// The service-line reader that reads from the line's own text against the
// full parse it falls back to: for every line both give the same kind, the
// same fields, the same page payload and the same failure text. An event's
// payload, written straight from its record, is the text the parsed object
// of the record's fields would give.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "protocol/event_fields.hpp"
#include "protocol/line.hpp"
#include "support/overloaded.hpp"

using namespace kestrune;
using namespace kestrune::protocol;

namespace {

std::string envelope_text(const ResponseEnvelope& envelope) {
    std::string out = envelope.id + (envelope.ok ? " ok " : " failed ");
    out += envelope.result ? to_json_text(*envelope.result) : "-";
    if (envelope.error) out += " [" + envelope.error->code + "] [" + envelope.error->message + "]";
    return out;
}

// Everything a line hands on, as one text.
std::string outcome(const IncomingLine& line) {
    return std::visit(
        Overloaded{
            [](const Blank&) { return std::string("blank"); },
            [](const Reply& reply) { return "reply " + envelope_text(reply.envelope); },
            [](const Event& event) {
                return "event " + std::string(interface_event_name(event)) + " " + event_payload_json(event);
            },
            [](const LabEvent& lab) {
                // The text reader passes the line as sent, the parse its object
                // written out: the same value.
                auto value = parse_json_text(lab.payload);
                FUZZ_CHECK(value);
                return "lab " + to_json_text(*value);
            },
            [](const UnreadableReply& bad) { return "unreadable " + envelope_text(bad.failure) + " " + bad.reason; },
            [](const Malformed& bad) { return "malformed " + bad.reason; },
        },
        line);
}

void check_payload(const Event& event) {
    std::visit(Overloaded{
                   [](const ApprovalRequest&) {},
                   [](const HostActionRequest&) {},
                   [](const KeeperRequest&) {},
                   [](const SignInRequest&) {},
                   [&](const auto& record) {
                       FUZZ_CHECK(event_payload_json(event) == to_json_text(fields::record_to_json(record)));
                   },
               },
               event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto by_parse = classify_parsed_line(line);
        const auto by_text = read_line_text(line);
        if (by_text) {
            // The text reader takes only lines that read cleanly.
            FUZZ_CHECK(!std::holds_alternative<Malformed>(*by_text) && !std::holds_alternative<UnreadableReply>(*by_text));
            FUZZ_CHECK(by_text->index() == by_parse.index());
            FUZZ_CHECK(outcome(*by_text) == outcome(by_parse));
        }
        FUZZ_CHECK(outcome(classify_line(line)) == outcome(by_parse));
        if (const auto* event = std::get_if<Event>(&by_parse)) check_payload(*event);
    }
    return 0;
}
