/*
 * Reads a command's arguments out of one JSON payload and turns bad input into a single refusal
 * text. Every read goes through find, which logs the key, stops once a failure is stored and
 * otherwise returns a pointer into the payload; the read then converts that value with the
 * protocol module's readers. Problems end in fail, and the shared failure_ keeps just the first. A
 * failed read still returns a default value, so the caller has to check failure() before it uses
 * any result.
 */
#include "commands/args.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

// The protocol module's value readers, so that an argument and a field of a
// record are refused with the same words.
#include "protocol/field_reader.hpp"
#include "protocol/records.hpp"

namespace kestrune::commands {
namespace {

using nlohmann::json;

// Arguments whose values are secrets: their refusal names the value's kind only.
constexpr std::array<std::string_view, 2> kSecretKeys = {"valueB64", "pairingCode"};

// The match is exact and case-sensitive. mismatch asks this before it stores a reason, so a new
// argument with a secret value must be added to the array above to be masked there.
bool is_secret(std::string_view key) {
    return std::find(kSecretKeys.begin(), kSecretKeys.end(), key) != kSecretKeys.end();
}

// Signed and unsigned integers share one word, so -7 and 7 both come out as "integer".
std::string_view kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer";
        case json::value_t::number_float: return "floating point";
        case json::value_t::string: return "string";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "byte array";
        case json::value_t::discarded: break;
    }
    return "unit value";
}

// Reads one value with the protocol's reader; the payload is only read.
template <class T>
protocol::fields::Failure read_value(T& out, const json& value) {
    // The reader takes a non-const reference while the payload is const, hence the cast. It relies
    // on the reader leaving the value unchanged.
    return protocol::fields::Codec<T>::read(out, const_cast<json&>(value), protocol::fields::kPageValue);
}

}  // namespace

const json* Args::find(std::string_view key, bool required, bool& usable) {
    // Logged before the failure check, so the log also lists the keys read after a bad one.
    if (log_) log_->read(command_, key, required);
    usable = !failure_;
    if (!usable) return nullptr;
    // Tested ahead of the object check: a bytes payload fails optional reads too, while any other
    // non-object payload just looks empty, so only required keys fail on it.
    if (payload_.is_binary()) {
        fail(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_,
                              key));
        usable = false;
        return nullptr;
    }
    if (!payload_.is_object()) return nullptr;
    auto it = payload_.find(key);
    // The pointer leads into the payload itself, so it is good only while the payload lives
    // unchanged.
    return it == payload_.end() ? nullptr : &*it;
}

void Args::fail(std::string_view key, std::string_view reason) {
    // Later failures are dropped, so the text names the first bad argument in reading order.
    if (!failure_) failure_ = fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

// For key "digest" of "models_rm" the stored text is: invalid args `digest` for command
// `models_rm`: command models_rm missing required key digest.
void Args::missing(std::string_view key) {
    fail(key, fmt::format("command {} missing required key {}", command_, key));
}

void Args::mismatch(std::string_view key, const json& value, std::string reason) {
    if (is_secret(key)) {
        const std::string shown = protocol::fields::describe(value);
        // Swaps the first appearance of the described value for its kind; a reason that doesn't
        // contain that description stays as it is.
        if (auto at = reason.find(shown); at != std::string::npos) reason.replace(at, shown.size(), kind_of(value));
    }
    fail(key, reason);
}

// Only an absent key counts as missing here. A JSON null is handed to the reader like any other
// value.
template <class T>
T Args::need(std::string_view key) {
    bool usable = false;
    const json* value = find(key, true, usable);
    T out{};
    if (!usable) return out;
    if (!value) {
        missing(key);
    } else if (auto failure = read_value(out, *value)) {
        mismatch(key, *value, std::move(*failure));
        // A fresh default is returned instead of out, which the reader may have partly filled.
        return T{};
    }
    return out;
}

template <class T>
std::optional<T> Args::maybe(std::string_view key) {
    bool usable = false;
    const json* value = find(key, false, usable);
    // Absent and null both mean "not given". A value of the wrong type is still a failure, not an
    // empty optional.
    if (!usable || !value || value->is_null()) return std::nullopt;
    T out{};
    if (auto failure = read_value(out, *value)) {
        mismatch(key, *value, std::move(*failure));
        return std::nullopt;
    }
    return out;
}

json Args::object(std::string_view key) {
    bool usable = false;
    const json* value = find(key, true, usable);
    if (!usable) return json::object();
    if (!value) {
        missing(key);
    } else if (!value->is_object()) {
        // The type is checked first so that a non-object gets the reader's usual mismatch wording;
        // only an object goes on to read_free_value.
        mismatch(key, *value, protocol::fields::invalid_type(*value, "a map"));
    } else if (auto checked = protocol::read_free_value(*value); !checked) {
        fail(key, checked.error());
    } else {
        return std::move(*checked);
    }
    return json::object();
}

// A null result is ambiguous: it is either a null the page sent or the default after a failure,
// and only failure() tells them apart.
json Args::any(std::string_view key) {
    bool usable = false;
    const json* value = find(key, true, usable);
    if (!usable) return nullptr;
    if (!value) {
        missing(key);
        return nullptr;
    }
    auto checked = protocol::read_free_value(*value);
    if (!checked) {
        fail(key, checked.error());
        return nullptr;
    }
    return std::move(*checked);
}

template <class R>
R Args::record(std::string_view key) {
    bool usable = false;
    const json* value = find(key, true, usable);
    if (!usable) return R{};
    if (!value) {
        missing(key);
        return R{};
    }
    // The record reader's error becomes the reason unchanged, without passing through mismatch.
    auto read = protocol::read_record<R>(*value);
    if (!read) {
        fail(key, read.error());
        return R{};
    }
    return std::move(*read);
}

template <class R>
std::optional<R> Args::maybe_record(std::string_view key) {
    bool usable = false;
    const json* value = find(key, false, usable);
    if (!usable) return std::nullopt;
    // An absent key arrives here as a null pointer, so read_optional_record decides what counts as
    // no record.
    auto read = protocol::read_optional_record<R>(value);
    if (!read) {
        fail(key, read.error());
        return std::nullopt;
    }
    return std::move(*read);
}

// The template bodies live in this source file, so a type used elsewhere needs a line here or the
// program won't link.
template Text Args::need<Text>(std::string_view);
template bool Args::need<bool>(std::string_view);
template std::uint16_t Args::need<std::uint16_t>(std::string_view);
template std::uint32_t Args::need<std::uint32_t>(std::string_view);
template std::uint64_t Args::need<std::uint64_t>(std::string_view);
template std::int32_t Args::need<std::int32_t>(std::string_view);
template TextList Args::need<TextList>(std::string_view);

template std::optional<Text> Args::maybe<Text>(std::string_view);
template std::optional<bool> Args::maybe<bool>(std::string_view);
template std::optional<std::uint16_t> Args::maybe<std::uint16_t>(std::string_view);
template std::optional<std::uint32_t> Args::maybe<std::uint32_t>(std::string_view);
template std::optional<std::uint64_t> Args::maybe<std::uint64_t>(std::string_view);
template std::optional<std::int32_t> Args::maybe<std::int32_t>(std::string_view);
template std::optional<TextList> Args::maybe<TextList>(std::string_view);

// The same holds for records: a command that takes a new parameter record needs its own
// instantiation.
template protocol::TrainStartParams Args::record<protocol::TrainStartParams>(std::string_view);
template protocol::TrainInspectParams Args::record<protocol::TrainInspectParams>(std::string_view);
template protocol::StudioChatParams Args::record<protocol::StudioChatParams>(std::string_view);
template protocol::StudioImageParams Args::record<protocol::StudioImageParams>(std::string_view);
template protocol::StudioDecideParams Args::record<protocol::StudioDecideParams>(std::string_view);
template protocol::PublishStartParams Args::record<protocol::PublishStartParams>(std::string_view);
template std::optional<protocol::PathScopeWire> Args::maybe_record<protocol::PathScopeWire>(std::string_view);

}  // namespace kestrune::commands
