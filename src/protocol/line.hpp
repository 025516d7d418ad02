#pragma once
// One incoming line from the service, parsed once and sorted by kind before
// anything acts on it. Route with std::visit:
//     std::visit(Overloaded{
//         [](Blank) {},                                 // skip silently
//         [](Reply& r) { /* r.envelope to its waiting call */ },
//         [](Event& e) { /* relay */ },
//         [](LabEvent& l) { /* l.payload to the main window */ },
//         [](UnreadableReply& u) { /* u.failure to its waiting call, else drop */ },
//         [](Malformed& m) { /* WARN "{}, ignoring" with m.reason */ },
//     }, line);
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/events.hpp"
#include "protocol/json_text.hpp"
#include "protocol/response.hpp"

namespace kestrune::protocol {

struct Blank {};  // empty or white space only

struct Reply {
    ResponseEnvelope envelope;
};

// A model-lab event, passed on as it came: the line's own text, or the parsed
// object written out when the line was read through a tree.
struct LabEvent {
    std::string payload;
};

// A line to drop. `reason` is ready to log: outside text in it is cut short.
struct Malformed {
    std::string reason;
};

// A reply whose id can be read but which is otherwise faulty. Its call ends
// with `failure` at once rather than waiting out its time-out: ok false, the
// service's error code when one could be read, and a fixed message.
struct UnreadableReply {
    ResponseEnvelope failure;
    std::string reason;  // as Malformed's
};

inline constexpr std::string_view kUnreadableReplyCode = "bridge_bad_answer";
inline constexpr std::string_view kUnreadableReplyMessage = "the background service sent a reply that could not be read";

using IncomingLine = std::variant<Blank, Reply, Event, LabEvent, UnreadableReply, Malformed>;

// Reads the line (without its line feed) and decides its kind: an object with
// "event" is a lab event or a service event (even when it also has "id"); else
// an object with "id" is a reply; anything else is malformed. A line that
// cannot be read but whose top-level "id" text comes before its fault, with no
// "event" beside it, is an unreadable reply.
// A line is first read from its own text, decoding only the fields it needs;
// every line that does not read that way cleanly goes through
// classify_parsed_line, so kinds, fields and failure texts are the same.
IncomingLine classify_line(std::string_view line);

// The first step alone: the line read from its own text, or none where
// classify_line goes on to the full parse.
std::optional<IncomingLine> read_line_text(std::string_view line);

// The same as classify_line, always through a full parse into a tree.
IncomingLine classify_parsed_line(std::string_view line);

// The failure that a faulty line carrying a readable reply id stands for, or
// none. Reads the text only as far as its first fault, without building it.
std::optional<ResponseEnvelope> unreadable_reply(std::string_view line);

}  // namespace kestrune::protocol
