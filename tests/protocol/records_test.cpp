/*
 * Follows parameters given as JSON through the record reader and out again as a request line, or
 * to the reader's error text. One table holds inputs that are accepted and another those refused,
 * both run by the same parameterised test. The remaining tests call the readers directly, for an
 * optional record that may be missing or null and for free values, whose nesting is limited
 * because their shape is not otherwise checked.
 */
#include <gtest/gtest.h>

#include "protocol/records.hpp"
#include "protocol/request.hpp"

namespace kestrune::protocol {
namespace {

// Reads `params` as the record of `Op` and writes the request line, or returns
// the reader's error text.
template <class Op>
std::string line_or_error(const char* params) {
    // The record type is taken from the operation's own params member, so naming the operation is
    // enough to pick the right reader. The text must be valid JSON, because Json::parse throws
    // otherwise; just the reading of the record is under test.
    auto record = read_record<decltype(Op::params)>(Json::parse(params));
    if (!record) return "error: " + record.error();
    // The record is moved into the operation as its first member, and the fixed id "r" makes the
    // whole line predictable.
    return serialize_request("r", Op{std::move(*record)});
}

// Holds one input with its expected outcome. Success and refusal share one string, so a case that
// is wrongly accepted shows the full line it produced.
struct RecordCase {
    const char* what;
    // A plain function pointer, so cases for different record types can stand in one table.
    std::string (*run)(const char*);
    const char* params;
    std::string expected;  // the request line, or "error: " and the reader's text
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RecordCase; it
// makes a failing case show its label.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class RecordFromPage : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordFromPage, IsReadAndWrittenOrRefused) {
    const auto& c = GetParam();
    EXPECT_EQ(c.run(c.params), c.expected);
}

// Each name fixes the template to one operation, and they share a single pointer type, as the run
// field requires.
constexpr auto kTrain = &line_or_error<req::TrainStart>;
constexpr auto kChat = &line_or_error<req::StudioChat>;
constexpr auto kImage = &line_or_error<req::StudioImage>;
constexpr auto kDecide = &line_or_error<req::StudioDecide>;
constexpr auto kPublish = &line_or_error<req::PublishStart>;
constexpr auto kInspect = &line_or_error<req::TrainInspect>;

// A macro because adjacent string literals are joined at compile time, which a named constant
// could not do. It has no outer braces and leaves out base, so each case closes the object itself
// and can supply base or break it.
#define TRAIN_BASE R"("kind":"lora","name":"n","dataset":{"path":"/d"})"

// Two kinds of absence meet here. An optional that is missing or null, such as distill, leaves no
// trace in the line, while a defaulted field is written out: a trace with just layers set gains
// buckets 0 and top_k 0. Output members are sorted by name whatever the input order. Unknown
// members are dropped, which is why an id of "evil" in the parameters cannot replace the request's
// own "r".
INSTANTIATE_TEST_SUITE_P(
    Accepted, RecordFromPage,
    testing::Values(
        RecordCase{"empty base, camelCase member ignored", kTrain, "{" TRAIN_BASE R"(,"base":{"hfRepo":"x"}})",
                   R"({"base":{},"dataset":{"path":"/d"},"id":"r","kind":"lora","name":"n","op":"train.start"})"},
        RecordCase{"integer into a float field written as float; absent optionals left out", kTrain,
                   "{" TRAIN_BASE R"(,"base":{},"hyper":{"learning_rate":1,"lora_targets":["q","k"]},"distill":null})",
                   R"({"base":{},"dataset":{"path":"/d"},"hyper":{"learning_rate":1.0,"lora_targets":["q","k"]},)"
                   R"("id":"r","kind":"lora","name":"n","op":"train.start"})"},
        RecordCase{"array form of a record", kInspect, R"(["/data", null])",
                   R"({"id":"r","op":"train.inspect","path":"/data"})"},
        RecordCase{"record members named id and op never reach the envelope", kChat,
                   R"({"id":"evil","op":"status","model":"m","messages":[]})",
                   R"({"id":"r","messages":[],"model":"m","op":"studio.chat"})"},
        RecordCase{"images only when not empty; vocabulary only when true; trace defaults", kChat,
                   R"({"model":"m","messages":[{"role":"user","content":"hi","images":[]},)"
                   R"({"role":"user","content":"x","images":["a"]}],"fetch_vocabulary":false,"trace":{"layers":true}})",
                   R"({"id":"r","messages":[{"content":"hi","role":"user"},{"content":"x","images":["a"],"role":"user"}],)"
                   R"("model":"m","op":"studio.chat","trace":{"buckets":0,"layers":true,"top_k":0}})"},
        RecordCase{"vocabulary written when true", kChat, R"({"model":"m","messages":[],"fetch_vocabulary":true})",
                   R"({"fetch_vocabulary":true,"id":"r","messages":[],"model":"m","op":"studio.chat"})"},
        RecordCase{"preview defaults written", kImage, R"({"prompt":"p","width":4294967295,"height":1,"preview":{}})",
                   R"({"height":1,"id":"r","op":"studio.image","preview":{"every":0,"max_side":0},"prompt":"p","width":4294967295})"},
        RecordCase{"question without options; null state kept", kDecide,
                   R"({"state":null,"questions":[{"id":"q","type":"t","instructions":"i"}]})",
                   R"({"id":"r","op":"studio.decide","questions":[{"id":"q","instructions":"i","options":[],"type":"t"}],"state":null})"},
        RecordCase{"state passed on with its structure, re-sorted", kDecide,
                   R"({"state":{"z":[1,-2,3.5],"a":{"c":true,"b":"x"}},"questions":[]})",
                   R"({"id":"r","op":"studio.decide","questions":[],"state":{"a":{"b":"x","c":true},"z":[1,-2,3.5]}})"},
        RecordCase{"largest u64", kPublish,
                   R"({"digest":"d","name":"n","visibility":"public","license":"mit","context_len":18446744073709551615})",
                   R"({"context_len":18446744073709551615,"digest":"d","id":"r","license":"mit","name":"n","op":"publish.start","visibility":"public"})"}));

// The wording separates a wrong type from a value out of range: 3.0 is refused by an integer field
// as a type although it is whole, while -1 and 4294967296, one past the largest u32, are integers
// with a bad value. A base of [1] is read as the array form, so the complaint is about its first
// element and not about the record. Reading stops at the first fault: a name of 5 is reported and
// the missing dataset is not.
INSTANTIATE_TEST_SUITE_P(
    Refused, RecordFromPage,
    testing::Values(
        RecordCase{"missing nested field", kTrain, "{" TRAIN_BASE R"(,"base":{},"distill":{"teacher":"t"}})",
                   "error: missing field `prompts_path`"},
        RecordCase{"missing top-level field", kTrain, R"({"kind":"lora","name":"n","base":{}})",
                   "error: missing field `dataset`"},
        RecordCase{"wrong type", kTrain, R"({"kind":"lora","name":5})",
                   "error: invalid type: integer `5`, expected a string"},
        RecordCase{"not an object", kTrain, R"("params")",
                   "error: invalid type: string \"params\", expected struct TrainStartParams"},
        RecordCase{"nested record of the wrong type", kTrain, "{" TRAIN_BASE R"(,"base":[1]})",
                   "error: invalid type: integer `1`, expected a string"},
        RecordCase{"nested record not a map", kTrain, "{" TRAIN_BASE R"(,"base":true})",
                   "error: invalid type: boolean `true`, expected struct BaseModelWire"},
        RecordCase{"3.0 into an integer field", kTrain, "{" TRAIN_BASE R"(,"base":{},"hyper":{"epochs":3.0}})",
                   "error: invalid type: floating point `3.0`, expected u32"},
        RecordCase{"negative into an unsigned field", kImage, R"({"prompt":"p","width":-1,"height":1})",
                   "error: invalid value: integer `-1`, expected u32"},
        RecordCase{"too large for u32", kImage, R"({"prompt":"p","width":4294967296,"height":1})",
                   "error: invalid value: integer `4294967296`, expected u32"},
        RecordCase{"null into a defaulted list", kChat, R"({"model":"m","messages":[{"role":"u","content":"c","images":null}]})",
                   "error: invalid type: null, expected a sequence"},
        RecordCase{"null into a required text", kChat, R"({"model":null,"messages":[]})",
                   "error: invalid type: null, expected a string"},
        RecordCase{"array form too short", kInspect, R"([])",
                   "error: invalid length 0, expected struct TrainInspectParams with 2 elements"},
        RecordCase{"array form too long", kInspect, R"(["/d",null,1])",
                   "error: invalid length 3, expected fewer elements in array"},
        RecordCase{"string text escaped in the message", kImage, R"({"prompt":"p","width":"a\"b\n","height":1})",
                   "error: invalid type: string \"a\\\"b\\n\", expected u32"}));

TEST(PathScope, MissingOrNullGivesNoScope) {
    auto args = Json::parse(R"({"paths":null})");
    // The argument is a pointer so that a member that is absent (null pointer) and one that is
    // present but null can both be passed. Each gives a success holding an empty optional, which
    // is distinct from an error.
    auto none = read_optional_record<PathScopeWire>(&args["paths"]);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    auto missing = read_optional_record<PathScopeWire>(nullptr);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    // The assignment yields args itself, so the address is that of a named object that outlives
    // the call. Both layers are then checked: that reading worked, and that a scope was found.
    auto scope = read_optional_record<PathScopeWire>(&(args = Json::parse(R"({"roots":["/a"]})")));
    ASSERT_TRUE(scope && scope->has_value());
    EXPECT_EQ(to_json_text(to_wire_json(**scope)), R"({"deny_globs":[],"roots":["/a"]})");

    // The list of deny globs may be left out, as the case above shows, but roots may not, even
    // when the other member is given.
    auto bad = read_optional_record<PathScopeWire>(&(args = Json::parse(R"({"deny_globs":[]})")));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "missing field `roots`");
}

// Wraps the number 1 in one more array per turn, so depth 0 gives the bare number. Moving the
// inner value avoids copying the whole nest each time, and the loop builds even very deep values
// without recursion.
Json nested(std::size_t depth) {
    Json v = 1;
    for (std::size_t i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
}

TEST(FreeValues, DeepNestingIsRefusedWithAClearError) {
    // The state member takes any JSON, so the field's type gives no bound on depth; here it is
    // over the limit by itself.
    Json params = {{"state", nested(kMaxJsonDepth + 1)}, {"questions", Json::array()}};
    auto decide = read_record<StudioDecideParams>(params);
    ASSERT_FALSE(decide);
    EXPECT_EQ(decide.error(), "JSON nested deeper than 128 levels");

    // With a limit of 128, a state of 127 levels inside the record makes exactly 128, the deepest
    // that passes.
    params["state"] = nested(kMaxJsonDepth - 1);  // the record itself is one more level
    EXPECT_TRUE(read_record<StudioDecideParams>(params));

    EXPECT_FALSE(read_free_value(nested(100000)));
    // Read on its own, the value has no record around it and may use the full depth.
    EXPECT_TRUE(read_free_value(nested(kMaxJsonDepth)));
}

}  // namespace
}  // namespace kestrune::protocol
