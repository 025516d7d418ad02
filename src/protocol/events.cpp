/*
 * Turns service event lines into Event values and Event values into the JSON text for the pages. A
 * tag is looked up in EVENT_TAGS, and its index picks a function from a table with one entry per
 * alternative of Event, so the tag order, the tables and the variant index must agree; all three
 * follow the variant's own order. Parsed trees go through read_event, by name or by position,
 * while read_event_members works on unparsed member text and gives nothing when it cannot finish.
 */
#include "protocol/events.hpp"

#include <span>
#include <utility>

#include "protocol/event_fields.hpp"
#include "support/overloaded.hpp"

namespace kestrune::protocol {
namespace {

using fields::kServiceEvent;
using Read = Expected<Event, std::string>;

// The record read for a variant: the variant itself, except the sign-in
// request, whose payload record stands beside "event".
template <class V>
struct BodyOf {
    using type = V;
};
template <>
struct BodyOf<SignInRequest> {
    using type = SignInRequestPayload;
};

template <std::size_t I>
using Alternative = std::variant_alternative_t<I, Event>;
template <std::size_t I>
using Body = typename BodyOf<Alternative<I>>::type;

// Builds the alternative by index rather than by type, so the result's index is the one its tag
// was found at. The sign-in payload is first wrapped in SignInRequest, since the variant does not
// hold the payload type itself.
template <std::size_t I>
Event make_event(Body<I>&& body) {
    if constexpr (std::is_same_v<Alternative<I>, SignInRequest>) return Event(std::in_place_index<I>, SignInRequest{std::move(body)});
    else return Event(std::in_place_index<I>, std::move(body));
}

template <std::size_t I>
Read read_by_name(Json::object_t& members) {
    // The braces matter: a defaulted field missing from the line keeps whatever this
    // initialisation gave it.
    Body<I> body{};
    if (auto failure = fields::read_members(body, members, kServiceEvent)) return unexpected(std::move(*failure));
    return make_event<I>(std::move(body));
}

// A failure may leave the body half filled; it is dropped here, so the caller never sees a partial
// event.
template <std::size_t I>
std::optional<Event> take_by_name(std::span<const JsonPart> members) {
    Body<I> body{};
    if (!fields::take_members(body, members)) return std::nullopt;
    return make_event<I>(std::move(body));
}

template <std::size_t I>
Read read_by_position(std::span<Json> elements) {
    Body<I> body{};
    if (auto failure = fields::read_positional(body, elements, kServiceEvent)) return unexpected(std::move(*failure));
    return make_event<I>(std::move(body));
}

constexpr std::size_t kKinds = std::variant_size_v<Event>;

// Instantiates the reader once per index, so entry i fills alternative i. A new alternative in
// Event gets its entry without an edit here, but needs a FieldTable to compile.
template <std::size_t... I>
constexpr auto by_name_table(std::index_sequence<I...>) {
    return std::array<Read (*)(Json::object_t&), kKinds>{&read_by_name<I>...};
}
template <std::size_t... I>
constexpr auto take_by_name_table(std::index_sequence<I...>) {
    return std::array<std::optional<Event> (*)(std::span<const JsonPart>), kKinds>{&take_by_name<I>...};
}
template <std::size_t... I>
constexpr auto by_position_table(std::index_sequence<I...>) {
    return std::array<Read (*)(std::span<Json>), kKinds>{&read_by_position<I>...};
}

constexpr auto kByName = by_name_table(std::make_index_sequence<kKinds>{});
constexpr auto kByPosition = by_position_table(std::make_index_sequence<kKinds>{});
constexpr auto kTakeByName = take_by_name_table(std::make_index_sequence<kKinds>{});

// Built on the first unknown tag and then reused.
const std::string& expected_tags_text() {
    static const std::string text = [] {
        std::string s = "one of ";
        for (std::size_t i = 0; i < EVENT_TAGS.size(); ++i) {
            if (i) s += ", ";
            s += '`';
            s += EVENT_TAGS[i];
            s += '`';
        }
        return s;
    }();
    return text;
}

// The index returned is also the variant index and the position in the reader tables. Matching is
// exact, including case.
Expected<std::size_t, std::string> kind_of(const Json& tag) {
    if (!tag.is_string()) return unexpected(fields::invalid_type(tag, "variant identifier"));
    const auto& name = tag.get_ref<const std::string&>();
    for (std::size_t i = 0; i < EVENT_TAGS.size(); ++i) {
        if (EVENT_TAGS[i] == name) return i;
    }
    return unexpected("unknown variant `" + name + "`, expected " + expected_tags_text());
}

}  // namespace

bool is_lab_event_name(std::string_view name) {
    for (std::string_view prefix : {"studio.", "train.", "publish."}) {
        if (name.size() > prefix.size() && name.starts_with(prefix)) return true;
    }
    return false;
}

Expected<Event, std::string> read_event(Json value) {
    if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        auto tag = members.find("event");
        if (tag == members.end()) return unexpected(fields::missing_field("event"));
        auto kind = kind_of(tag->second);
        if (!kind) return unexpected(std::move(kind).error());
        // The kind is already a plain index here; erasing sooner would leave kind_of reading a
        // destroyed value.
        members.erase(tag);
        return kByName[*kind](members);
    }
    if (value.is_array()) {
        auto& elements = value.get_ref<Json::array_t&>();
        if (elements.empty()) return unexpected(fields::missing_field("event"));
        auto kind = kind_of(elements.front());
        if (!kind) return unexpected(std::move(kind).error());
        // The tag is cut off so that index 0 is the first table field: ["session.state","offline"]
        // passes just "offline", which becomes state.
        return kByPosition[*kind](std::span<Json>(elements).subspan(1));
    }
    return unexpected(fields::invalid_type(value, "internally tagged enum Event"));
}

std::optional<Event> read_event_members(std::string_view tag, std::span<const JsonPart> members) {
    for (std::size_t i = 0; i < EVENT_TAGS.size(); ++i) {
        if (EVENT_TAGS[i] == tag) return kTakeByName[i](members);
    }
    return std::nullopt;
}

std::string event_payload_json(const Event& event) {
    std::string out;
    // The exact overloads win over the generic one, so only the four pending requests take their
    // own writers. An alternative added later falls to the sorted table writer unless it gets a
    // line here.
    std::visit(Overloaded{
                   [&](const ApprovalRequest& r) { write_approval_request_json(out, r); },
                   [&](const HostActionRequest& r) { write_host_action_request_json(out, r); },
                   [&](const KeeperRequest& r) { write_keeper_request_json(out, r); },
                   [&](const SignInRequest& r) { write_sign_in_request_json(out, r.payload); },
                   [&](const auto& r) { fields::append_sorted_record(out, r); },
               },
               event);
    return out;
}

}  // namespace kestrune::protocol
