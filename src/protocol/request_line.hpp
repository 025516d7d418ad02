#pragma once
// How a request line is written. Internal to the protocol module: an operation
// gets a `ParamTable` (its parameters in the order they are written) and
// serialize_request writes every line from those tables. Rows name a struct
// member and its key once; what a row cannot say (constants, fields written
// only together) goes in the table's hand-written `also`.
#include <algorithm>
#include <forward_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/field_reader.hpp"
#include "protocol/records.hpp"

namespace kestrune::protocol {

// The members of one request line, collected as references to the request's
// own fields and written once, sorted: no JSON tree is built for the line.
class LineBuilder {
public:
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, std::string_view, const Json*,
                               const std::vector<std::string>*>;

    LineBuilder() { members_.reserve(24); }

    void put(std::string_view key, Value value) { members_.push_back({key, members_.size(), std::move(value)}); }

    // A record written as an object; the line keeps it until written.
    const Json& keep(Json value) {
        kept_.push_front(std::move(value));
        return kept_.front();
    }

    // Members of a record or a free object go to the top level, but never over
    // the line's own "id" and "op".
    void merge_top_level(const Json& object) {
        if (!object.is_object()) return;
        for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
            if (key == "id" || key == "op") continue;
            put(key, &value);
        }
    }

    std::string write() {
        // Ascending byte order of the keys; of a key put twice, the later wins.
        std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
            return a.key != b.key ? a.key < b.key : a.order < b.order;
        });
        std::string out;
        out.reserve(160);
        out += '{';
        bool first = true;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key) continue;
            if (!first) out += ',';
            first = false;
            append_json_string(out, members_[i].key);
            out += ':';
            std::visit([&](const auto& v) { append_value(out, v); }, members_[i].value);
        }
        out += '}';
        return out;
    }

private:
    struct Member {
        std::string_view key;
        std::size_t order;
        Value value;
    };

    static void append_value(std::string& out, std::nullptr_t) { out += "null"; }
    static void append_value(std::string& out, bool v) { out += v ? "true" : "false"; }
    static void append_value(std::string& out, std::int64_t v) { append_json(out, Json(v)); }
    static void append_value(std::string& out, std::uint64_t v) { append_json(out, Json(v)); }
    static void append_value(std::string& out, std::string_view v) { append_json_string(out, v); }
    static void append_value(std::string& out, const Json* v) { append_json(out, *v); }
    static void append_value(std::string& out, const std::vector<std::string>* v) {
        out += '[';
        for (std::size_t i = 0; i < v->size(); ++i) {
            if (i) out += ',';
            append_json_string(out, (*v)[i]);
        }
        out += ']';
    }

    std::vector<Member> members_;
    std::forward_list<Json> kept_;  // stable addresses for the members that point into them
};

namespace params {

using fields::Emit;

inline LineBuilder::Value wire(LineBuilder&, const std::string& v) { return std::string_view(v); }
inline LineBuilder::Value wire(LineBuilder&, bool v) { return v; }
inline LineBuilder::Value wire(LineBuilder&, const Json& v) { return &v; }
inline LineBuilder::Value wire(LineBuilder&, const std::vector<std::string>& v) { return &v; }
inline LineBuilder::Value wire(LineBuilder& line, const PathScopeWire& v) { return &line.keep(to_wire_json(v)); }
template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
LineBuilder::Value wire(LineBuilder&, I v) {
    if constexpr (std::is_signed_v<I>) return static_cast<std::int64_t>(v);
    else return static_cast<std::uint64_t>(v);
}

// One row of an operation's table.
template <class R>
struct Param {
    std::string_view name;
    Emit emit;
    void (*put)(LineBuilder&, const R&, std::string_view name, Emit);
};

template <class R>
struct ParamTable;  // specialised per operation with parameters: `params`, and `also` where needed

template <auto M>
void put_member(LineBuilder& line, const fields::RecordOf<M>& request, std::string_view name, Emit emit) {
    using T = fields::TypeOf<M>;
    const T& value = request.*M;
    if constexpr (fields::kIsOptional<T>) {
        if (value) line.put(name, wire(line, *value));
        else if (emit == Emit::NullIfAbsent) line.put(name, nullptr);
    } else {
        line.put(name, wire(line, value));
    }
}

template <auto M>
void merge_member(LineBuilder& line, const fields::RecordOf<M>& request, std::string_view, Emit) {
    const auto& value = request.*M;
    if constexpr (std::is_same_v<fields::TypeOf<M>, Json>) line.merge_top_level(value);
    else line.merge_top_level(line.keep(to_wire_json(value)));
}

// A parameter under its own key. An optional is left out when it has no
// value, or written as null with Emit::NullIfAbsent.
template <auto M>
constexpr Param<fields::RecordOf<M>> param(std::string_view name, Emit emit = Emit::OmitIfAbsent) {
    return {name, emit, &put_member<M>};
}

// A record or free object whose members go to the top level of the line. An
// object's members may be overridden by the rows after it; anything that is not
// an object adds nothing.
template <auto M>
constexpr Param<fields::RecordOf<M>> merged() {
    return {{}, Emit::Always, &merge_member<M>};
}

template <class R>
void write_params(LineBuilder& line, const R& request) {
    if constexpr (!std::is_empty_v<R>) {
        for (const auto& row : ParamTable<R>::params) row.put(line, request, row.name, row.emit);
        if constexpr (requires { ParamTable<R>::also(line, request); }) ParamTable<R>::also(line, request);
    }
}

}  // namespace params
}  // namespace kestrune::protocol
