/*
 * Fixes the request lines that are sent to the service, down to the byte. The first test ties the
 * table of operation names to its expected order, and a table of cases then turns filled-in
 * requests into text through serialize_request. Those cases settle the order of members, what
 * becomes of absent fields, which constants are added, and how strings and numbers are spelled.
 * Two last tests cover float fields given a whole number or an infinity.
 */
#include <gtest/gtest.h>

#include <limits>

#include "protocol/request.hpp"

namespace kestrune::protocol {
namespace {

TEST(OperationTable, NamesFollowTheVariantOrder) {
    // The wire names in operation-number order; the variant order must match.
    const std::string_view expected[] = {
        "status", "grants.list", "grants.set", "grants.revoke", "grants.reset", "audit.recent", "audit.verify",
        "killswitch.set", "net.get", "net.set", "mesh.get", "mesh.set", "pool.get", "pool.set", "pool.plan",
        "pool.up", "pool.down", "pool.status", "pool.rm", "serve.get", "serve.set", "models.list",
        "models.available", "models.pull", "models.rm", "models.prune", "models.config.set", "approval.respond",
        "host_action.respond", "sign_in.respond", "sign_in.pending", "front_end.identify", "capabilities.list",
        "plugins.list", "plugins.set_enabled", "plugins.configure", "session.reconnect", "diagnostics", "enroll",
        "deenroll", "shutdown", "studio.models", "studio.engine", "studio.chat", "studio.image", "studio.decide",
        "studio.cancel", "models.pictures", "studio.runs", "train.bases", "train.inspect", "train.start",
        "train.list", "train.get", "train.stop", "train.resume", "train.rm", "publish.start", "publish.list",
        "publish.cancel", "publish.visibility", "publish.withdraw", "machines.list", "machines.console.open",
        "machines.console.input", "machines.console.poll", "machines.console.close", "secrets.overview",
        "secrets.put", "secrets.remove", "secrets.retry", "secrets.start_over", "secrets.forget", "keeper.state",
        "keeper.set", "keeper.key_create", "keeper.key_remove", "keeper.audit", "keeper.allow", "keeper.revoke",
        "keeper.unstop", "keeper.respond", "vault.status", "vault.runs", "vault.kept", "vault.key", "vault.put",
        "vault.allow", "vault.preview"};
    // Has to be an assertion, because the loop below indexes both lists by the length of one and
    // would run past the end of a shorter one.
    ASSERT_EQ(std::size(expected), OP_NAMES.size());
    for (std::size_t i = 0; i < OP_NAMES.size(); ++i) EXPECT_EQ(OP_NAMES[i], expected[i]) << "operation " << i;
    // Links a request type to its name. The last entry is used because a shift anywhere before it
    // would move it as well.
    EXPECT_EQ(op_name(req::VaultPreview{}), "vault.preview");
}

// One request with the exact line it must give. The id stands apart from the request because it
// belongs to the envelope and is passed to the serializer separately.
struct LineCase {
    const char* what;
    std::string id;
    // Holds any operation, so a single table can mix them; fields that a case does not name keep
    // their defaults.
    Request request;
    std::string line;
};

// Without this GoogleTest has no readable form for the struct and would print its raw bytes in a
// failure.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

// Needs no setup of its own; it exists to bind the case type to the parameterised test.
class RequestLine : public testing::TestWithParam<LineCase> {};

TEST_P(RequestLine, IsWrittenByteForByte) {
    const auto& c = GetParam();
    // Compares text and not parsed JSON, since parsing would hide a changed member order or an
    // escape written in another way.
    EXPECT_EQ(serialize_request(c.id, c.request), c.line);
}

// 18446744073709551615, a value a double cannot hold exactly, so a detour through floating point
// would show in the line.
constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();

// An absent optional is treated in one of three ways, depending on the operation: written as null
// (the scope of grants.set), left out (the keys of a net.set patch), or left out unless its
// partner is present, so cols 80 without rows vanishes. Fixed members such as "from":"app" appear
// although no case sets them. In pool.plan an object model is spread into the line, but its op, id
// and devices lose to the request's own, leaving name and b; a text or null model contributes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Operations, RequestLine,
    testing::Values(
        LineCase{"no parameters", "a", req::Status{}, R"({"id":"a","op":"status"})"},
        LineCase{"empty id", "", req::GrantsList{}, R"({"id":"","op":"grants.list"})"},
        LineCase{"members sorted whatever their source; absent scope is null", "r1",
                 req::GrantsSet{.capability = "fs.read", .mode = "ask"},
                 R"({"capability":"fs.read","id":"r1","mode":"ask","op":"grants.set","paths":null})"},
        LineCase{"scope written with its defaulted list", "r1",
                 req::GrantsSet{.capability = "c", .mode = "m", .paths = PathScopeWire{.roots = {"/a"}}},
                 R"({"capability":"c","id":"r1","mode":"m","op":"grants.set","paths":{"deny_globs":[],"roots":["/a"]}})"},
        LineCase{"patch with one key", "r", req::NetSet{.paused = true},
                 R"({"id":"r","op":"net.set","paused":true})"},
        LineCase{"empty patch", "r", req::ServeSet{}, R"({"id":"r","op":"serve.set"})"},
        LineCase{"patch with an empty list", "r", req::ServeSet{.disabled_services = req::TextList{}},
                 R"({"disabled_services":[],"id":"r","op":"serve.set"})"},
        LineCase{"null when absent", "r", req::HostActionRespond{.request_id = "h", .response = "approve"},
                 R"({"id":"r","note":null,"op":"host_action.respond","request_id":"h","response":"approve"})"},
        LineCase{"signed number keeps its sign", "r",
                 req::SignInRespond{.sign_in_id = "s", .approve = true, .chosen_number = -3},
                 R"({"approve":true,"chosen_number":-3,"id":"r","op":"sign_in.respond","sign_in_id":"s"})"},
        LineCase{"chosen number absent", "r", req::SignInRespond{.sign_in_id = "s"},
                 R"({"approve":false,"chosen_number":null,"id":"r","op":"sign_in.respond","sign_in_id":"s"})"},
        LineCase{"negative page size", "r", req::ModelsAvailable{.filter = "", .page_token = "", .page_size = -1},
                 R"({"filter":"","id":"r","op":"models.available","page_size":-1,"page_token":""})"},
        LineCase{"constants of pictures", "r", req::ModelsPictures{.name = "n", .license = "l"},
                 R"({"accept_license":true,"action":"accept","id":"r","license":"l","name":"n","op":"models.pictures"})"},
        LineCase{"constant of secrets.put, optional service id left out", "r",
                 req::SecretsPut{.target = "t", .program = "p", .name = "n", .value_b64 = "AA=="},
                 R"({"from":"app","id":"r","name":"n","op":"secrets.put","program":"p","target":"t","value_b64":"AA=="})"},
        LineCase{"console size only when whole", "r",
                 req::MachinesConsoleInput{.console = "c", .b64 = "eA==", .cols = 80},
                 R"({"b64":"eA==","console":"c","id":"r","op":"machines.console.input"})"},
        LineCase{"console size given whole", "r",
                 req::MachinesConsoleInput{.console = "c", .b64 = "", .cols = 80, .rows = 24},
                 R"({"b64":"","cols":80,"console":"c","id":"r","op":"machines.console.input","rows":24})"},
        LineCase{"largest values exact", "r",
                 req::NetSet{.cpu_cores = 4294967295u, .memory_bytes = kU64Max},
                 R"({"cpu_cores":4294967295,"id":"r","memory_bytes":18446744073709551615,"op":"net.set"})"},
        LineCase{"largest port", "r", req::PoolSet{.listen_port = 65535},
                 R"({"id":"r","listen_port":65535,"op":"pool.set"})"},
        LineCase{"pool plan merges an object model; id, op and own keys win", "r",
                 req::PoolPlan{.model = Json::parse(R"({"op":"x","id":"y","devices":"z","name":"m","b":{"d":1,"c":2}})"),
                               .devices = {"gpu0"},
                               .kv_headroom_bytes = 5},
                 R"({"b":{"c":2,"d":1},"devices":["gpu0"],"id":"r","kv_headroom_bytes":5,"name":"m","op":"pool.plan"})"},
        LineCase{"pool plan with a text model adds nothing", "r", req::PoolPlan{.model = "llama", .devices = {}},
                 R"({"devices":[],"id":"r","op":"pool.plan"})"},
        LineCase{"pool plan with a null model adds nothing", "r", req::PoolPlan{.model = nullptr, .devices = {"a"}},
                 R"({"devices":["a"],"id":"r","op":"pool.plan"})"},
        LineCase{"escapes and raw UTF-8", "q\"1",
                 req::Enroll{.hub_root_domain = "a/b", .pairing_code = "\\\b\f\n\r\t\x01\x1f\x7f",
                             .display_name = "Zoë's Mäc ✓"},
                 "{\"display_name\":\"Zoë's Mäc ✓\",\"hub_root_domain\":\"a/b\",\"id\":\"q\\\"1\","
                 "\"op\":\"enroll\",\"pairing_code\":\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"}"},
        LineCase{"free value: nested objects re-sorted, floats stay floats", "r",
                 req::PluginsConfigure{
                     .plugin_id = "p",
                     .settings = Json::parse(R"({"z":[{"b":1.0,"a":2.5}],"a":{"y":1e21,"b":null,"x":0.1}})")},
                 R"({"id":"r","op":"plugins.configure","plugin_id":"p","settings":{"a":{"b":null,"x":0.1,"y":1e21},"z":[{"a":2.5,"b":1.0}]}})"},
        LineCase{"vault put lists in order", "r",
                 req::VaultPut{.program = "p", .name = "n", .value_b64 = "", .allow = {"b", "a"}, .confirmed = {}},
                 R"({"allow":["b","a"],"confirmed":[],"id":"r","name":"n","op":"vault.put","program":"p","value_b64":""})"}));

TEST(RequestLineFloat, IntegerGivenToAFloatFieldIsWrittenAsFloat) {
    // The base is left untouched and still appears as {}, unlike the optional parts that are not
    // set and do not appear.
    req::TrainStart start;
    start.params.kind = "lora";
    start.params.name = "n";
    start.params.dataset.path = "/d";
    // The integer 1 becomes a double on assignment and must be written as 1.0, not 1. The sum 0.1
    // + 0.2 is not the double nearest to 0.3, so its shortest exact text needs 17 digits.
    start.params.hyper = HyperparamsPatch{.learning_rate = 1, .warmup_fraction = 0.1 + 0.2};
    EXPECT_EQ(serialize_request("r", start),
              R"({"base":{},"dataset":{"path":"/d"},"hyper":{"learning_rate":1.0,"warmup_fraction":0.30000000000000004},)"
              R"("id":"r","kind":"lora","name":"n","op":"train.start"})");
}

TEST(RequestLineFloat, NonFiniteIsNull) {
    req::StudioImage image;
    image.params.prompt = "p";
    // JSON has no way to write infinity. The field is set, so it is written as null and not
    // dropped as an absent optional would be; width and height were not set and show their
    // default, 0.
    image.params.guidance = std::numeric_limits<double>::infinity();
    EXPECT_EQ(serialize_request("r", image),
              R"({"guidance":null,"height":0,"id":"r","op":"studio.image","prompt":"p","width":0})");
}

}  // namespace
}  // namespace kestrune::protocol
