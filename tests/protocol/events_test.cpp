/*
 * Checks how event lines from the service become the event name and payload given to the pages.
 * Each table case holds a JSON line and the one text expected from it, either "name payload" or
 * "error: ..."; the parameterized test passes the line through outcome, which reads it with
 * read_event and, for tagged objects, compares the result with classify_line. The tables pin down
 * which fields are required, defaulted or nullable, the number ranges, the member order of the
 * output and the exact error wording. Two tests at the end cover the lab event names and the
 * sign-in payload reader used without a tag.
 */
#include <gtest/gtest.h>

#include "protocol/events.hpp"
#include "protocol/line.hpp"

namespace kestrune::protocol {
namespace {

// Joins name and payload with one space, so a single string comparison covers both the routing and
// the content.
std::string shown(const Event& event) {
    return std::string(interface_event_name(event)) + " " + event_payload_json(event);
}

// What the pages would get for a line: "<interface event> <payload>", or the
// reader's error text. The bridge, which reads an event line from its text
// when it can, must come to the same.
std::string outcome(const std::string& line) {
    auto event = read_event(Json::parse(line));
    std::string read = event ? shown(*event) : "error: " + event.error();
    // Only objects that contain the text "event" are compared with classify_line. Positional
    // arrays, the bare string and the line without a tag are checked through read_event alone.
    if (line.starts_with('{') && line.find(R"("event")") != std::string::npos) {
        auto routed = classify_line(line);
        // A Malformed reason carries a prefix of its own before the reader's text. The cut is made
        // at the first ": ", because the reader's text can hold another one, as in "invalid type:
        // null, expected a string". A result that is neither an Event nor Malformed fails the
        // test.
        if (auto* bridged = std::get_if<Event>(&routed)) EXPECT_EQ(shown(*bridged), read) << line;
        else if (auto* bad = std::get_if<Malformed>(&routed))
            EXPECT_EQ("error: " + bad->reason.substr(bad->reason.find(": ") + 2), read) << line;
        else ADD_FAILURE() << line << " kind index " << routed.index();
    }
    return read;
}

// The line must be valid JSON, since outcome parses it before any check. Lines that are meant to
// fail do so on their shape or values, not on their syntax.
struct EventCase {
    const char* what;
    std::string line;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EventCase. Without it, a failing case would be printed as raw bytes instead of its description.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.what; }

class EventLine : public testing::TestWithParam<EventCase> {};

TEST_P(EventLine, ReadsToItsPayloadOrFails) {
    const auto& c = GetParam();
    EXPECT_EQ(outcome(c.line), c.expected);
}

// These macros are string literal fragments that the compiler joins with the literals next to
// them. This one is a single member without a comma on either side, so the place that uses it must
// supply the commas.
#define ATTRIBUTION R"("attribution":{"origin":"agent","actor_name":"a","surface":"s","stated_reason":"r"})"
// Left without its closing brace so that a case can add members: APPROVAL "}" is the shortest
// complete line, and APPROVAL R"(,"prompt_timeout_seconds":30})" adds the optional one.
#define APPROVAL                                                                                  \
    R"({"event":"approval.request","invocation_id":"i","capability":"c","description":"d",)"     \
    R"("risk":"mutate","params_summary":"p","allow_remember":false,)" ATTRIBUTION
// The expected payload for APPROVAL, also left open. It puts attribution before allow_remember
// although the input has them the other way round, so the output order comes from the writer and
// not from the line.
#define APPROVAL_FORM                                                                             \
    R"({"invocation_id":"i","capability":"c","description":"d","risk":"mutate","params_summary":"p",)" \
    R"("attribution":{"origin":"agent","actor_name":"a","surface":"s","stated_reason":"r"},"allow_remember":false)"
// Has neither braces nor running_attempts, which is required. A case adds that field to get a
// valid line, or leaves it out to get the missing-field error.
#define NET_MIN                                                                                    \
    R"("event":"net.state","enabled":true,"paused":false,"cpu_cores":4,"memory_bytes":8589934592,)" \
    R"("max_concurrent":1,"gpu_allowed":false,"kill_switch_engaged":false)"

// Payloads of pending requests are written in a fixed order that is not alphabetical. A missing or
// null approval timeout is left out of the output, not written as null. Other optional members get
// "" or 0 when missing, but choices has no default: an empty list is accepted, while a missing or
// null one is an error. The range cases sit one past the limit: 4294967296 is one above the
// largest u32, and 2147483648 one above the largest i32. Negative choices and times are valid,
// because those fields are signed.
INSTANTIATE_TEST_SUITE_P(
    PendingRequests, EventLine,
    testing::Values(
        EventCase{"approval without timeout", APPROVAL "}", "kestrune://approval-request " APPROVAL_FORM "}"},
        EventCase{"approval with null timeout", APPROVAL R"(,"prompt_timeout_seconds":null})",
                  "kestrune://approval-request " APPROVAL_FORM "}"},
        EventCase{"approval with timeout", APPROVAL R"(,"prompt_timeout_seconds":30,"extra":{"a":[1]}})",
                  "kestrune://approval-request " APPROVAL_FORM R"(,"prompt_timeout_seconds":30})"},
        EventCase{"approval timeout out of range", APPROVAL R"(,"prompt_timeout_seconds":4294967296})",
                  "error: invalid value: integer `4294967296`, expected u32"},
        EventCase{"attribution without surface",
                  R"({"event":"approval.request","invocation_id":"i","capability":"c","description":"d","risk":"r",)"
                  R"("params_summary":"p","allow_remember":true,"attribution":{"origin":"o","actor_name":"a","stated_reason":"r"}})",
                  "error: missing field `surface`"},
        EventCase{"approval without allow_remember (no default)",
                  R"({"event":"approval.request","invocation_id":"i","capability":"c","description":"d","risk":"r",)"
                  R"("params_summary":"p",)" ATTRIBUTION "}",
                  "error: missing field `allow_remember`"},
        EventCase{"host action with defaults", R"({"event":"host_action.request","request_id":"h","action":"free_model_space"})",
                  R"(kestrune://host-action-request {"request_id":"h","action":"free_model_space","note":"",)"
                  R"("requested_at_unix_ms":0,"prompt_timeout_seconds":0})"},
        EventCase{"host action with a negative time and escapes",
                  R"({"event":"host_action.request","request_id":"h","action":"a","note":"line\n\"q\" é","requested_at_unix_ms":-5})",
                  R"(kestrune://host-action-request {"request_id":"h","action":"a","note":"line\n\"q\" é",)"
                  R"("requested_at_unix_ms":-5,"prompt_timeout_seconds":0})"},
        EventCase{"keeper prompt with defaults", R"({"event":"keeper.request","id":"k","title":"t","body":"b"})",
                  R"(kestrune://keeper-request {"id":"k","title":"t","body":"b","reassurance":"","show_label":"",)"
                  R"("preview":"","stop_label":"","program_name":"","machine_label":"","machine_persona":"","key":"",)"
                  R"("op":"","bytes":0,"timeout_seconds":0})"},
        EventCase{"keeper prompt without body", R"({"event":"keeper.request","id":"k","title":"t"})",
                  "error: missing field `body`"},
        EventCase{"sign-in with signed choices",
                  R"({"event":"sign_in.request","sign_in_id":"s","choices":[12,-3],"expires_in_ms":60000})",
                  R"(kestrune://sign-in-request {"sign_in_id":"s","choices":[12,-3],"browser":"","ip_address":"",)"
                  R"("signing_in_to":"","requested_at_unix_ms":0,"expires_at_unix_ms":0,"expires_in_ms":60000})"},
        EventCase{"sign-in with no choices", R"({"event":"sign_in.request","sign_in_id":"s","choices":[]})",
                  R"(kestrune://sign-in-request {"sign_in_id":"s","choices":[],"browser":"","ip_address":"",)"
                  R"("signing_in_to":"","requested_at_unix_ms":0,"expires_at_unix_ms":0,"expires_in_ms":0})"},
        EventCase{"sign-in without choices", R"({"event":"sign_in.request","sign_in_id":"s"})",
                  "error: missing field `choices`"},
        EventCase{"sign-in choice out of range", R"({"event":"sign_in.request","sign_in_id":"s","choices":[1,2147483648]})",
                  "error: invalid value: integer `2147483648`, expected i32"},
        EventCase{"sign-in choices null", R"({"event":"sign_in.request","sign_in_id":"s","choices":null})",
                  "error: invalid type: null, expected a sequence"}));

// These payloads list their members alphabetically, so outcome comes before request_id. A default
// replaces a missing member only: without outcome the result is "", but an explicit null there is
// a type error, just as in a required field. Members that the event does not have are skipped
// without a type check, so "invocation_id":5 does no harm in a session.state line. Booleans are
// not converted from numbers, so 1 is refused.
INSTANTIATE_TEST_SUITE_P(
    SmallEvents, EventLine,
    testing::Values(
        EventCase{"approval resolved", R"({"event":"approval.resolved","invocation_id":"i"})",
                  R"(kestrune://approval-resolved {"invocation_id":"i"})"},
        EventCase{"host action resolved without outcome", R"({"event":"host_action.resolved","request_id":"r"})",
                  R"(kestrune://host-action-resolved {"outcome":"","request_id":"r"})"},
        EventCase{"null in a defaulted field", R"({"event":"host_action.resolved","request_id":"r","outcome":null})",
                  "error: invalid type: null, expected a string"},
        EventCase{"keeper resolved without id", R"({"event":"keeper.resolved","answer":"shown"})",
                  "error: missing field `id`"},
        EventCase{"keeper resolved", R"({"event":"keeper.resolved","id":"k"})",
                  R"(kestrune://keeper-resolved {"answer":"","id":"k"})"},
        EventCase{"sign-in resolved", R"({"event":"sign_in.resolved","sign_in_id":"s","outcome":"gone"})",
                  R"(kestrune://sign-in-resolved {"outcome":"gone","sign_in_id":"s"})"},
        EventCase{"session state; unknown members ignored even when another kind's field",
                  R"({"event":"session.state","state":"connected","extra":{"a":[1]},"invocation_id":5})",
                  R"(kestrune://session-state {"state":"connected"})"},
        EventCase{"session state without state", R"({"event":"session.state"})", "error: missing field `state`"},
        EventCase{"null in a required field", R"({"event":"session.state","state":null})",
                  "error: invalid type: null, expected a string"},
        EventCase{"invocation finished",
                  R"({"event":"invocation.finished","invocation_id":"i","capability":"c","outcome":"allowed","prompted_user":true})",
                  R"(kestrune://invocation-finished {"capability":"c","invocation_id":"i","outcome":"allowed","prompted_user":true})"},
        EventCase{"invocation finished without prompted_user",
                  R"({"event":"invocation.finished","invocation_id":"i","capability":"c","outcome":"allowed"})",
                  "error: missing field `prompted_user`"},
        EventCase{"boolean given a number",
                  R"({"event":"invocation.finished","invocation_id":"i","capability":"c","outcome":"o","prompted_user":1})",
                  "error: invalid type: integer `1`, expected a boolean"}));

// Most flags default to false, but pause_on_battery and auto_evict default to true, so a bare
// serve.state or model.state line shows them set. Nullable members such as mesh_name and
// last_error are written as null whether they were null or missing, while null in state is an
// error. 18446744073709551615 is the largest u64 and would lose digits if it passed through a
// double. In the cores case cpu_cores occurs twice, 4 and then 4294967296, and the error names the
// second, so the last value counts. Entries of in_flight follow the same default rules.
INSTANTIATE_TEST_SUITE_P(
    StateEvents, EventLine,
    testing::Values(
        EventCase{"net state with defaults filled, largest u64 exact",
                  R"({)" NET_MIN R"(,"running_attempts":18446744073709551615})",
                  R"(kestrune://net-state {"auto_paused":false,"cpu_cores":4,"enabled":true,"gpu_allowed":false,)"
                  R"("kill_switch_engaged":false,"max_concurrent":1,"memory_bytes":8589934592,"on_battery":false,)"
                  R"("pause_on_battery":true,"paused":false,"running_attempts":18446744073709551615,"train_allowed":false})"},
        EventCase{"net state without running_attempts", R"({)" NET_MIN R"(})", "error: missing field `running_attempts`"},
        EventCase{"cores out of u32", R"({)" NET_MIN R"(,"running_attempts":0,"cpu_cores":4294967296})",
                  "error: invalid value: integer `4294967296`, expected u32"},
        EventCase{"negative into u64", R"({)" NET_MIN R"(,"running_attempts":0,"memory_bytes":-1})",
                  "error: invalid value: integer `-1`, expected u64"},
        EventCase{"float into u64", R"({)" NET_MIN R"(,"running_attempts":0,"memory_bytes":1.5})",
                  "error: invalid type: floating point `1.5`, expected u64"},
        EventCase{"serve state all defaults", R"({"event":"serve.state"})",
                  R"(kestrune://serve-state {"active_services":0,"auto_paused":false,"channel":"","enabled":false,)"
                  R"("in_flight":0,"kill_switch_engaged":false,"kv_bytes_used":0,"kv_quota_bytes":0,)"
                  R"("max_concurrent_requests":0,"max_services":0,"on_battery":false,"pause_on_battery":true,"paused":false})"},
        EventCase{"mesh state: missing and null optionals both null", R"({"event":"mesh.state","mesh_name":null,"use_exit":"pk"})",
                  R"(kestrune://mesh-state {"address":null,"enabled":false,"exit_node":false,"helper_connected":false,)"
                  R"("helper_outdated":false,"kill_switch_engaged":false,"last_error":null,"mesh_name":null,)"
                  R"("peers_online":0,"state":"","use_exit":"pk","wants_up":false})"},
        EventCase{"mesh state with null state", R"({"event":"mesh.state","state":null,"last_error":null})",
                  "error: invalid type: null, expected a string"},
        EventCase{"pool state counts and listening", R"({"event":"pool.state","listening":"0.0.0.0:7","plans":3,"holding":1})",
                  R"(kestrune://pool-state {"enabled":false,"holding":1,"kill_switch_engaged":false,"label":"",)"
                  R"("last_error":null,"listening":"0.0.0.0:7","memory_budget_bytes":0,"memory_in_use_bytes":0,)"
                  R"("on_battery":false,"plans":3,"ready_plans":0,"thermal":""})"},
        EventCase{"model state defaults", R"({"event":"model.state"})",
                  R"(kestrune://model-state {"auto_evict":true,"disk_budget_bytes":0,"in_flight":[],)"
                  R"("kill_switch_engaged":false,"reason":"","resident_bytes":0,"resident_count":0})"},
        EventCase{"model state pull with defaults",
                  R"({"event":"model.state","in_flight":[{"digest":"d","have_bytes":10,"x":1}],"reason":"pull_progress"})",
                  R"(kestrune://model-state {"auto_evict":true,"disk_budget_bytes":0,)"
                  R"("in_flight":[{"digest":"d","have_bytes":10,"name":"","total_bytes":0}],)"
                  R"("kill_switch_engaged":false,"reason":"pull_progress","resident_bytes":0,"resident_count":0})"},
        EventCase{"model state in_flight null", R"({"event":"model.state","in_flight":null})",
                  "error: invalid type: null, expected a sequence"},
        EventCase{"model pull not a record", R"({"event":"model.state","in_flight":["d"]})",
                  "error: invalid type: string \"d\", expected struct ModelPullWire"},
        EventCase{"model pull as an over-long array", R"({"event":"model.state","in_flight":[["d","n",1,2,3]]})",
                  "error: invalid length 5, expected 4 elements in sequence"}));

// A tag must match exactly, including case. An event may also come as an array: the tag, then the
// fields in the reader's order, which can differ from the output order. In
// ["host_action.resolved","r"] the "r" is request_id, though outcome is written first, and the
// missing outcome gets its default. Reported lengths leave out the tag: ["session.state","a","b"]
// gives length 2 where 1 is expected. An array that ends before a required field is an error, as
// with net.state and one value. Nested records follow the same rule, so an attribution of three
// elements fails.
INSTANTIATE_TEST_SUITE_P(
    Tags, EventLine,
    testing::Values(
        EventCase{"no tag", R"({"state":"connected"})", "error: missing field `event`"},
        EventCase{"tag not a text", R"({"event":5})", "error: invalid type: integer `5`, expected variant identifier"},
        EventCase{"tag differing in case", R"({"event":"Session.State","state":"x"})",
                  "error: unknown variant `Session.State`, expected one of `approval.request`, `approval.resolved`, "
                  "`host_action.request`, `host_action.resolved`, `keeper.request`, `keeper.resolved`, "
                  "`sign_in.request`, `sign_in.resolved`, `session.state`, `net.state`, `serve.state`, `mesh.state`, "
                  "`pool.state`, `model.state`, `invocation.finished`"},
        EventCase{"not an object", R"("session.state")",
                  "error: invalid type: string \"session.state\", expected internally tagged enum Event"},
        EventCase{"positional form", R"(["session.state","connected"])", R"(kestrune://session-state {"state":"connected"})"},
        EventCase{"positional defaults", R"(["host_action.resolved","r"])",
                  R"(kestrune://host-action-resolved {"outcome":"","request_id":"r"})"},
        EventCase{"positional empty", "[]", "error: missing field `event`"},
        EventCase{"positional too long", R"(["session.state","a","b"])",
                  "error: invalid length 2, expected 1 element in sequence"},
        EventCase{"positional too short", R"(["net.state",true])",
                  "error: invalid length 1, expected struct variant Event::NetState with 12 elements"},
        EventCase{"positional sign-in", R"(["sign_in.request","s"])",
                  "error: invalid length 1, expected struct SignInRequestPayload with 8 elements"},
        EventCase{"positional nested attribution",
                  R"(["approval.request","i","c","d","r","p",["o","a","s"],true])",
                  "error: invalid length 3, expected struct AttributionWire with 4 elements"}));

// A name counts when it starts with studio., train. or publish. in lower case and has at least one
// more character. "studio." therefore fails although its prefix is complete, and "studio" fails
// for lack of the dot.
TEST(LabEventName, NeedsSomethingAfterThePrefix) {
    EXPECT_TRUE(is_lab_event_name("studio.progress"));
    EXPECT_TRUE(is_lab_event_name("train.x"));
    EXPECT_TRUE(is_lab_event_name("publish.done"));
    EXPECT_FALSE(is_lab_event_name("studio."));
    EXPECT_FALSE(is_lab_event_name("studio"));
    EXPECT_FALSE(is_lab_event_name("Studio.progress"));
    EXPECT_FALSE(is_lab_event_name("session.state"));
}

TEST(PendingForms, ListOfSignInsComesFromTheSameReader) {
    // The payload reader takes the fields without an event tag, as an object or as an array. In
    // the array "Firefox" is the third field, browser, and the fields after it get their defaults.
    auto first = read_sign_in_request_payload(Json::parse(R"({"sign_in_id":"a","choices":[1]})"));
    auto second = read_sign_in_request_payload(Json::parse(R"(["b",[2,3],"Firefox"])"));
    ASSERT_TRUE(first && second);
    std::string list = "[";
    // The writer appends to the string it is given and adds no separators, so the caller supplies
    // the brackets and the comma. The forms read from the object and from the array come out with
    // the same members in the same order.
    write_sign_in_request_json(list, *first);
    list += ',';
    write_sign_in_request_json(list, *second);
    list += ']';
    EXPECT_EQ(list,
              R"([{"sign_in_id":"a","choices":[1],"browser":"","ip_address":"","signing_in_to":"",)"
              R"("requested_at_unix_ms":0,"expires_at_unix_ms":0,"expires_in_ms":0},)"
              R"({"sign_in_id":"b","choices":[2,3],"browser":"Firefox","ip_address":"","signing_in_to":"",)"
              R"("requested_at_unix_ms":0,"expires_at_unix_ms":0,"expires_in_ms":0}])");
    // Nine elements for eight fields. The untagged reader words this differently from the tagged
    // positional form, which names the expected count, so the two messages are checked separately.
    auto bad = read_sign_in_request_payload(Json::parse(R"(["b",[2],"x","","",0,0,0,9])"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid length 9, expected fewer elements in array");
}

}  // namespace
}  // namespace kestrune::protocol
