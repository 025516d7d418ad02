#include "protocol/line.hpp"

#include <fmt/format.h>

#include "support/log.hpp"

namespace kestrune::protocol {
namespace {

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Long enough for the reader's own texts (the list of event kinds), short
// enough that a line never lands in the log whole.
constexpr std::size_t kDetailLimit = 512;

Malformed malformed(std::string_view format, std::string_view detail) {
    return {fmt::format(fmt::runtime(format), log::truncated(detail, kDetailLimit))};
}

}  // namespace

IncomingLine classify_line(std::string_view line) {
    if (is_blank(line)) return Blank{};

    auto parsed = parse_json_text(line);
    if (!parsed) return malformed("malformed line from kestruned: {}", parsed.error());
    Json& value = *parsed;

    if (value.is_object()) {
        auto tag = value.find("event");
        if (tag != value.end()) {
            if (tag->is_string() && is_lab_event_name(tag->get_ref<const std::string&>()))
                return LabEvent{std::move(value)};
            auto event = read_event(std::move(value));
            if (!event) return malformed("unrecognised event from kestruned: {}", event.error());
            return std::move(*event);
        }
        if (value.contains("id")) {
            auto envelope = read_response_envelope(std::move(value));
            if (!envelope) return malformed("malformed response from kestruned: {}", envelope.error());
            return Reply{std::move(*envelope)};
        }
    }
    return malformed("line from kestruned has neither \"event\" nor \"id\": {}", line);
}

}  // namespace kestrune::protocol
