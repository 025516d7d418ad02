#pragma once
// Table-driven reading and writing of protocol records. Internal to the
// protocol module: a record type gets a `FieldTable` (its expectation text and its
// fields in declaration order) and then reads, writes as a sorted JSON object,
// and writes as compact text in declaration order, all from that one table.
//
// Reading follows one rule set everywhere (records from the pages, reply
// envelopes, service events): members are visited in the object's order
// (ascending names); a member that names no field is skipped unread; a field of
// the wrong kind fails with "invalid type: {found}, expected {what}"; an integer
// out of its range fails with "invalid value: ..."; after the members, the first
// required field in declaration order that was missing fails with
// "missing field `{}`"; a missing defaulted field keeps the value the record was
// built with; null is accepted only by optional fields and by free JSON values.
// A record may also come as an array of its field values in declaration order.
//
// Service lines are mostly read without a tree: `take` reads a field from its
// own text (a slice that split_json_text took) by the same rules, but only on
// the path where everything reads; on any doubt it says no and the caller reads
// the line through the tree, which then gives the failure text.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/json_text.hpp"
#include "support/json_syntax.hpp"

namespace kestrune::protocol::fields {

using Failure = std::optional<std::string>;  // empty = the read succeeded

enum class Presence : std::uint8_t {
    Required,  // missing -> "missing field"; null -> invalid type (free values take null)
    Optional,  // missing or null -> no value
    Default,   // missing -> the record's initial value; null -> invalid type
};

enum class Emit : std::uint8_t {
    Always,
    OmitIfAbsent,  // an optional without a value is left out
    NullIfAbsent,  // an optional without a value is written as null
    OmitIfFalse,   // a bool written only when true
    OmitIfEmpty,   // a list written only when it has elements
};

// Where a value comes from; it decides the texts and the checks that differ.
struct Ctx {
    // Service events say "{n} elements in sequence" for an over-long array form,
    // standalone values "fewer elements in array".
    bool event_sequence = false;
    // Free values from the pages were parsed elsewhere and get their depth
    // checked here; service lines are checked when parsed.
    bool check_depth = false;
    // The input may be emptied: texts and free values are moved, not copied.
    bool consume = false;
};

inline constexpr Ctx kPageValue{.event_sequence = false, .check_depth = true, .consume = false};
inline constexpr Ctx kServiceValue{.event_sequence = false, .check_depth = false, .consume = true};
inline constexpr Ctx kServiceEvent{.event_sequence = true, .check_depth = false, .consume = true};

// Failure texts, worded like the JSON reader's record decoding.
std::string describe(const Json& found);  // "integer `5`", "string \"a\"", "null", "map" ...
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string missing_field(std::string_view name);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string too_long(std::size_t given, std::size_t fields_read, const Ctx& ctx);
std::string too_short(std::size_t read, std::string_view expecting, std::size_t field_count);

template <class R>
struct FieldTable;  // specialised per record: `expecting` and `fields`

template <class R>
concept Record = requires {
    FieldTable<R>::expecting;
    FieldTable<R>::fields;
};

template <class T>
struct Codec;

template <class R>
struct Field {
    std::string_view name;
    Presence presence;
    Emit emit;
    Failure (*read)(R&, Json&, const Ctx&);
    void (*put)(const R&, Json::object_t&, std::string_view name, Emit);
    bool (*append)(const R&, std::string&, std::string_view name, bool first);
    bool (*take)(R&, std::string_view text);
    bool (*append_sorted)(const R&, std::string&, std::string_view name, Emit, bool first);
};

template <class R>
std::span<const Field<R>> fields_of() {
    return FieldTable<R>::fields;
}

// ---- value codecs --------------------------------------------------------

template <>
struct Codec<std::string> {
    static Failure read(std::string& out, Json& v, const Ctx& ctx) {
        if (!v.is_string()) return invalid_type(v, "a string");
        auto& text = v.get_ref<Json::string_t&>();
        if (ctx.consume) out = std::move(text);
        else out = text;
        return std::nullopt;
    }
    static Json to_json(const std::string& v) { return v; }
    static void append(std::string& out, const std::string& v) { append_json_string(out, v); }
    static bool take(std::string& out, std::string_view text) {
        if (text.front() != '"') return false;
        out.clear();
        if (text.find('\\') == std::string_view::npos) out.assign(text.substr(1, text.size() - 2));
        else append_json_string_text(out, text);
        return true;
    }
    static void append_sorted(std::string& out, const std::string& v) { append(out, v); }
};

template <>
struct Codec<bool> {
    static Failure read(bool& out, Json& v, const Ctx&) {
        if (!v.is_boolean()) return invalid_type(v, "a boolean");
        out = v.get<bool>();
        return std::nullopt;
    }
    static Json to_json(bool v) { return v; }
    static void append(std::string& out, bool v) { out += v ? "true" : "false"; }
    static bool take(bool& out, std::string_view text) {
        if (text != "true" && text != "false") return false;
        out = text == "true";
        return true;
    }
    static void append_sorted(std::string& out, bool v) { append(out, v); }
};

template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
}

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
    static Failure read(I& out, Json& v, const Ctx&) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                return invalid_value(v, integer_name<I>());
            out = static_cast<I>(u);
            return std::nullopt;
        }
        if (v.is_number_integer()) {  // a negative number (the parser keeps the others unsigned)
            const auto i = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<I>::max())
                    return invalid_value(v, integer_name<I>());
            } else {
                if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max())
                    return invalid_value(v, integer_name<I>());
            }
            out = static_cast<I>(i);
            return std::nullopt;
        }
        return invalid_type(v, integer_name<I>());  // a float, even 3.0, is not an integer
    }
    static Json to_json(I v) { return v; }
    static void append(std::string& out, I v) { append_json(out, Json(v)); }
    // Plain digits only: the tree reader keeps a fraction or an exponent as a
    // float, which no integer field takes. A number past 64 bits or outside
    // the type is refused too, for its failure text.
    static bool take(I& out, std::string_view text) {
        if (text.find_first_of(".eE") != std::string_view::npos) return false;
        const char* end = text.data() + text.size();
        if (text.front() == '-') {
            std::int64_t value;
            auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end) return false;
            if constexpr (std::is_unsigned_v<I>) {
                if (value != 0) return false;  // "-0" reads as 0
            } else if (value < std::numeric_limits<I>::min()) {
                return false;
            }
            out = static_cast<I>(value);
            return true;
        }
        std::uint64_t value;
        auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || stop != end) return false;
        if (value > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return false;
        out = static_cast<I>(value);
        return true;
    }
    static void append_sorted(std::string& out, I v) { append(out, v); }
};

template <>
struct Codec<double> {
    static Failure read(double& out, Json& v, const Ctx&) {
        if (!v.is_number()) return invalid_type(v, "f64");
        out = v.get<double>();
        return std::nullopt;
    }
    // Stored as a float so that the writer shows it as one (1 -> 1.0).
    static Json to_json(double v) { return Json(static_cast<Json::number_float_t>(v)); }
    static void append(std::string& out, double v) { append_json_double(out, v); }
    static bool take(double& out, std::string_view text);  // below, through a tree
    static void append_sorted(std::string& out, double v) { append(out, v); }
};

// A free JSON value, passed on with the same structure and values.
template <>
struct Codec<Json> {
    static Failure read(Json& out, Json& v, const Ctx& ctx) {
        if (ctx.check_depth && !json_depth_within(v)) return depth_error_text();
        if (ctx.consume) out = std::move(v);
        else out = v;
        return std::nullopt;
    }
    static Json to_json(const Json& v) { return v; }
    static void append(std::string& out, const Json& v) { append_json(out, v); }
    // The value's own text is parsed: a free value is the one thing a reader
    // needs as a tree. The whole line has passed the depth limit already.
    static bool take(Json& out, std::string_view text) {
        out = Json::parse(text.begin(), text.end(), nullptr, false);
        return !out.is_discarded();
    }
    static void append_sorted(std::string& out, const Json& v) { append(out, v); }
};

inline bool Codec<double>::take(double& out, std::string_view text) {
    Json value;
    return Codec<Json>::take(value, text) && !Codec<double>::read(out, value, kServiceValue);
}

template <class T>
struct Codec<std::vector<T>> {
    static Failure read(std::vector<T>& out, Json& v, const Ctx& ctx) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        auto& elements = v.get_ref<Json::array_t&>();
        out.clear();
        out.reserve(elements.size());
        for (auto& element : elements) {
            if (auto failure = Codec<T>::read(out.emplace_back(), element, ctx)) return failure;
        }
        return std::nullopt;
    }
    static Json to_json(const std::vector<T>& v) {
        Json array = Json::array();
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(v.size());
        for (const auto& element : v) elements.push_back(Codec<T>::to_json(element));
        return array;
    }
    static void append(std::string& out, const std::vector<T>& v) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            Codec<T>::append(out, v[i]);
        }
        out += ']';
    }
    static bool take(std::vector<T>& out, std::string_view text) {
        if (text.front() != '[') return false;
        std::vector<JsonPart> elements;
        if (split_json_text(text, elements) != JsonKind::Array) return false;
        out.clear();
        out.reserve(elements.size());
        for (const auto& element : elements) {
            if (!Codec<T>::take(out.emplace_back(), element.value)) return false;
        }
        return true;
    }
    static void append_sorted(std::string& out, const std::vector<T>& v) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            Codec<T>::append_sorted(out, v[i]);
        }
        out += ']';
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static Failure read(std::optional<T>& out, Json& v, const Ctx& ctx) {
        T value{};
        if (auto failure = Codec<T>::read(value, v, ctx)) return failure;
        out = std::move(value);
        return std::nullopt;
    }
    static Json to_json(const std::optional<T>& v) { return v ? Codec<T>::to_json(*v) : Json(nullptr); }
    static void append(std::string& out, const std::optional<T>& v) {
        if (v) Codec<T>::append(out, *v);
        else out += "null";
    }
    static bool take(std::optional<T>& out, std::string_view text) {
        T value{};
        if (!Codec<T>::take(value, text)) return false;
        out = std::move(value);
        return true;
    }
    static void append_sorted(std::string& out, const std::optional<T>& v) {
        if (v) Codec<T>::append_sorted(out, *v);
        else out += "null";
    }
};

// ---- records -------------------------------------------------------------

template <Record R>
Failure read_positional(R& out, std::span<Json> elements, const Ctx& ctx) {
    const auto fields = fields_of<R>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        if (i >= elements.size()) {
            if (field.presence == Presence::Required) return too_short(i, FieldTable<R>::expecting, fields.size());
            continue;
        }
        if (elements[i].is_null() && field.presence == Presence::Optional) continue;
        if (auto failure = field.read(out, elements[i], ctx)) return failure;
    }
    if (elements.size() > fields.size()) return too_long(elements.size(), fields.size(), ctx);
    return std::nullopt;
}

template <Record R>
Failure read_members(R& out, Json::object_t& members, const Ctx& ctx) {
    const auto fields = fields_of<R>();
    std::uint32_t seen = 0;  // one bit per field; records have far fewer than 32
    for (auto& [name, value] : members) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != name) continue;
            seen |= std::uint32_t{1} << i;
            if (!(value.is_null() && fields[i].presence == Presence::Optional)) {
                if (auto failure = fields[i].read(out, value, ctx)) return failure;
            }
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].presence == Presence::Required && !(seen & (std::uint32_t{1} << i)))
            return missing_field(fields[i].name);
    }
    return std::nullopt;
}

template <Record R>
Failure read_record(R& out, Json& v, const Ctx& ctx) {
    if (v.is_object()) return read_members(out, v.get_ref<Json::object_t&>(), ctx);
    if (v.is_array()) return read_positional(out, std::span<Json>(v.get_ref<Json::array_t&>()), ctx);
    return invalid_type(v, FieldTable<R>::expecting);
}

// Reads a record from the members of its object as written: the last of a
// repeated name counts, as in a parsed object. False when the tree reader
// must read it (a fault, a member that cannot be read from its text, a name
// written with escapes, which might spell a field's name).
template <Record R>
bool take_members(R& out, std::span<const JsonPart> members) {
    const auto fields = fields_of<R>();
    std::array<std::string_view, std::size(FieldTable<R>::fields)> last{};  // a value's text; empty = no member
    for (const auto& member : members) {
        if (member.name.find('\\') != std::string_view::npos) return false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == member.name) {
                last[i] = member.value;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (last[i].empty()) {
            if (fields[i].presence == Presence::Required) return false;
            continue;
        }
        if (last[i] == "null" && fields[i].presence == Presence::Optional) continue;
        if (!fields[i].take(out, last[i])) return false;
    }
    return true;
}

// The record as a JSON object (members sorted by the object itself).
template <Record R>
Json record_to_json(const R& record) {
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    for (const auto& field : fields_of<R>()) field.put(record, members, field.name, field.emit);
    return object;
}

// The record as compact JSON text with its members in declaration order.
template <Record R>
void append_record_text(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    for (const auto& field : fields_of<R>()) {
        if (field.append(record, out, field.name, first)) first = false;
    }
    out += '}';
}

// The fields' indices in ascending byte order of their names.
template <Record R>
inline constexpr auto kSortedFields = [] {
    constexpr auto& fields = FieldTable<R>::fields;
    std::array<std::size_t, std::size(fields)> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fields[a].name < fields[b].name; });
    return order;
}();

// The same text as append_json(out, record_to_json(record)), written straight
// from the record.
template <Record R>
void append_sorted_record(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    for (const std::size_t i : kSortedFields<R>) {
        const auto& field = FieldTable<R>::fields[i];
        if (field.append_sorted(record, out, field.name, field.emit, first)) first = false;
    }
    out += '}';
}

template <Record R>
struct Codec<R> {
    static Failure read(R& out, Json& v, const Ctx& ctx) { return read_record(out, v, ctx); }
    static Json to_json(const R& v) { return record_to_json(v); }
    static void append(std::string& out, const R& v) { append_record_text(out, v); }
    static bool take(R& out, std::string_view text) {
        if (text.front() != '{') return false;  // the positional form is left to the tree
        std::vector<JsonPart> members;
        return split_json_text(text, members) == JsonKind::Object && take_members(out, members);
    }
    static void append_sorted(std::string& out, const R& v) { append_sorted_record(out, v); }
};

// ---- field descriptors ---------------------------------------------------

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
    using record = C;
    using type = T;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <auto M>
using RecordOf = typename MemberTraits<decltype(M)>::record;
template <auto M>
using TypeOf = typename MemberTraits<decltype(M)>::type;

template <auto M>
Failure read_member(RecordOf<M>& record, Json& v, const Ctx& ctx) {
    return Codec<TypeOf<M>>::read(record.*M, v, ctx);
}

template <auto M>
void put_member(const RecordOf<M>& record, Json::object_t& members, std::string_view name, Emit emit) {
    using T = TypeOf<M>;
    const T& value = record.*M;
    if constexpr (kIsOptional<T>) {
        if (!value) {
            if (emit == Emit::NullIfAbsent) members.insert_or_assign(std::string(name), Json(nullptr));
            return;
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (emit == Emit::OmitIfFalse && !value) return;
    } else if constexpr (requires { value.empty(); }) {
        if (emit == Emit::OmitIfEmpty && value.empty()) return;
    }
    members.insert_or_assign(std::string(name), Codec<T>::to_json(value));
}

template <auto M>
bool append_member(const RecordOf<M>& record, std::string& out, std::string_view name, bool first) {
    using T = TypeOf<M>;
    const T& value = record.*M;
    if constexpr (kIsOptional<T>) {
        if (!value) return false;  // the text forms leave an absent value out
    }
    if (!first) out += ',';
    append_json_string(out, name);
    out += ':';
    Codec<T>::append(out, value);
    return true;
}

template <auto M>
bool take_member(RecordOf<M>& record, std::string_view text) {
    return Codec<TypeOf<M>>::take(record.*M, text);
}

// As put_member decides, written as text.
template <auto M>
bool append_sorted_member(const RecordOf<M>& record, std::string& out, std::string_view name, Emit emit, bool first) {
    using T = TypeOf<M>;
    const T& value = record.*M;
    auto write = [&](auto&& write_value) {
        if (!first) out += ',';
        append_json_string(out, name);
        out += ':';
        write_value();
        return true;
    };
    if constexpr (kIsOptional<T>) {
        if (!value) {
            if (emit != Emit::NullIfAbsent) return false;
            return write([&] { out += "null"; });
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (emit == Emit::OmitIfFalse && !value) return false;
    } else if constexpr (requires { value.empty(); }) {
        if (emit == Emit::OmitIfEmpty && value.empty()) return false;
    }
    return write([&] { Codec<T>::append_sorted(out, value); });
}

template <auto M>
constexpr Field<RecordOf<M>> field(std::string_view name, Presence presence, Emit emit) {
    return {name, presence, emit, &read_member<M>, &put_member<M>, &append_member<M>, &take_member<M>,
            &append_sorted_member<M>};
}

template <auto M>
constexpr Field<RecordOf<M>> required(std::string_view name) {
    return field<M>(name, Presence::Required, Emit::Always);
}

template <auto M>
constexpr Field<RecordOf<M>> optional(std::string_view name, Emit emit = Emit::OmitIfAbsent) {
    static_assert(kIsOptional<TypeOf<M>>, "an optional field holds a std::optional");
    return field<M>(name, Presence::Optional, emit);
}

template <auto M>
constexpr Field<RecordOf<M>> defaulted(std::string_view name, Emit emit = Emit::Always) {
    return field<M>(name, Presence::Default, emit);
}

// Public readers wrap this: a fresh record, or the failure text.
template <Record R>
Expected<R, std::string> read_as(Json& v, const Ctx& ctx) {
    R record{};
    if (auto failure = read_record(record, v, ctx)) return unexpected(std::move(*failure));
    return record;
}

}  // namespace kestrune::protocol::fields
