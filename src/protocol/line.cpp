#include "protocol/line.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "support/json_syntax.hpp"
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

// Notes the top-level "id" and "event" and the code of a top-level "error"
// (object or [code, message]) as the parser meets them, and stops at the first
// fault with what it has. A repeated key counts as its last value, as in a
// parsed object. Iterative, so a deep line costs no stack.
class ReplyScan final : public nlohmann::json_sax<Json> {
public:
    std::optional<std::string> id;
    std::optional<std::string> code;
    bool has_event = false;
    bool top_is_object = false;

    bool null() override { return scalar(std::nullopt); }
    bool boolean(bool) override { return scalar(std::nullopt); }
    bool number_integer(number_integer_t) override { return scalar(std::nullopt); }
    bool number_unsigned(number_unsigned_t) override { return scalar(std::nullopt); }
    bool number_float(number_float_t, const string_t&) override { return scalar(std::nullopt); }
    bool string(string_t& value) override { return scalar(&value); }
    bool binary(binary_t&) override { return scalar(std::nullopt); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) top_is_object = true;
        if (depth_ == 2 && error_form_ == ErrorForm::Array) ++array_index_;
        if (depth_ == 1 && key_ == Key::Error) error_form_ = ErrorForm::Object;
        open();
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 2 && error_form_ == ErrorForm::Array) ++array_index_;
        if (depth_ == 1 && key_ == Key::Error) error_form_ = ErrorForm::Array;
        open();
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ == 1) {
            key_ = name == "id" ? Key::Id : name == "error" ? Key::Error : name == "event" ? Key::Event : Key::Other;
            if (key_ == Key::Event) has_event = true;
            if (key_ == Key::Id) id.reset();
            if (key_ == Key::Error) {
                code.reset();
                error_form_ = ErrorForm::None;
            }
        } else if (depth_ == 2 && error_form_ == ErrorForm::Object) {
            code_next_ = name == "code";
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Key { None, Id, Error, Event, Other };
    enum class ErrorForm { None, Object, Array };

    void open() {
        ++depth_;
        if (depth_ == 2 && error_form_ == ErrorForm::Array) array_index_ = 0;
        code_next_ = false;
    }
    bool close() {
        if (depth_ == 2) error_form_ = ErrorForm::None;
        --depth_;
        return true;
    }
    bool scalar(std::optional<string_t*> text) {
        if (depth_ == 1 && key_ == Key::Id) {
            if (text) id = std::move(**text);
        } else if (depth_ == 2 && error_form_ == ErrorForm::Object && code_next_) {
            code_next_ = false;
            if (text) code = std::move(**text);
            else code.reset();
        } else if (depth_ == 2 && error_form_ == ErrorForm::Array && array_index_++ == 0) {
            if (text) code = std::move(**text);
        }
        return true;
    }

    std::size_t depth_ = 0;
    Key key_ = Key::None;
    ErrorForm error_form_ = ErrorForm::None;
    bool code_next_ = false;
    std::size_t array_index_ = 0;
};

IncomingLine faulty(std::string_view line, Malformed bad) {
    if (auto failure = unreadable_reply(line)) return UnreadableReply{std::move(*failure), std::move(bad.reason)};
    return bad;
}

std::string_view trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r\n";
    line.remove_prefix(std::min(line.find_first_not_of(kSpace), line.size()));
    line.remove_suffix(line.size() - (line.find_last_not_of(kSpace) + 1));
    return line;
}

// Its object's members as written, the last of a repeated name counting as
// in a parsed object. None for every line that is not an object of a known
// kind that reads cleanly; those are left to the full parse and its failure
// texts.
std::optional<IncomingLine> read_split_line(std::string_view line, std::vector<JsonPart>& members) {
    if (split_json_text(line, members, kMaxJsonDepth) != JsonKind::Object) return std::nullopt;
    const JsonPart* tag = nullptr;
    const JsonPart* id = nullptr;
    for (const auto& member : members) {
        // A name written with escapes might still spell "event" or "id".
        if (member.name.find('\\') != std::string_view::npos) return std::nullopt;
        if (member.name == "event") tag = &member;
        else if (member.name == "id") id = &member;
    }
    if (tag) {
        const std::string_view quoted = tag->value;
        if (quoted.front() != '"' || quoted.find('\\') != std::string_view::npos) return std::nullopt;
        const std::string_view name = quoted.substr(1, quoted.size() - 2);
        if (is_lab_event_name(name)) return LabEvent{std::string(trimmed(line))};
        auto event = read_event_members(name, members);
        if (!event) return std::nullopt;
        return std::move(*event);
    }
    if (!id) return std::nullopt;
    auto envelope = read_response_members(members);
    if (!envelope) return std::nullopt;
    return Reply{std::move(*envelope)};
}


}  // namespace

std::optional<ResponseEnvelope> unreadable_reply(std::string_view line) {
    ReplyScan scan;
    // The parser takes a raw NUL for the end of its input: the scan then reads
    // the part before it, which is what was sent up to the fault.
    (void)Json::sax_parse(line, &scan);
    if (!scan.top_is_object || scan.has_event || !scan.id) return std::nullopt;
    std::string code = scan.code && !scan.code->empty() ? std::move(*scan.code) : std::string(kUnreadableReplyCode);
    return ResponseEnvelope{std::move(*scan.id), false, std::nullopt,
                            ResponseError{std::move(code), std::string(kUnreadableReplyMessage)}};
}

std::optional<IncomingLine> read_line_text(std::string_view line) {
    // One list of members per thread, reused line after line; one that a
    // line of very many members grew is let go rather than kept.
    constexpr std::size_t kKeptMembers = 1024;
    thread_local std::vector<JsonPart> reused;
    std::vector<JsonPart> members = std::move(reused);
    auto read = read_split_line(line, members);
    if (members.capacity() <= kKeptMembers) reused = std::move(members);
    return read;
}

IncomingLine classify_line(std::string_view line) {
    if (is_blank(line)) return Blank{};
    if (auto read = read_line_text(line)) return std::move(*read);
    return classify_parsed_line(line);
}

IncomingLine classify_parsed_line(std::string_view line) {
    if (is_blank(line)) return Blank{};

    auto parsed = parse_json_text(line);
    if (!parsed) return faulty(line, malformed("malformed line from kestruned: {}", parsed.error()));
    Json& value = *parsed;

    if (value.is_object()) {
        auto tag = value.find("event");
        if (tag != value.end()) {
            if (tag->is_string() && is_lab_event_name(tag->get_ref<const std::string&>()))
                return LabEvent{to_json_text(value)};
            auto event = read_event(std::move(value));
            if (!event) return malformed("unrecognised event from kestruned: {}", event.error());
            return std::move(*event);
        }
        if (value.contains("id")) {
            auto envelope = read_response_envelope(std::move(value));
            if (!envelope) return faulty(line, malformed("malformed response from kestruned: {}", envelope.error()));
            return Reply{std::move(*envelope)};
        }
    }
    return malformed("line from kestruned has neither \"event\" nor \"id\": {}", line);
}

}  // namespace kestrune::protocol
