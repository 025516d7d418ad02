// Arguments that cannot be decoded: the shell's refusal text, before any
// window check, and nothing sent.
#include "command_fixture.hpp"
#include "fakes/log_capture.hpp"

namespace kestrune::commands::testing {
namespace {

// Waits for the connection first. Otherwise an empty list of sent lines could simply mean that
// there was no service to send to.
class Arguments : public CommandTest {
protected:
    void SetUp() override { ASSERT_TRUE(h.wait_connected()); }
};

// Builds the refusal in the exact form the tests expect, so a change of wording is made in one
// place.
std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// A missing key is an invalid argument with a fixed reason, so the command and the key each appear
// twice: "invalid args `jobId` for command `train_get`: command train_get missing required key
// jobId".
std::string missing(const std::string& key, const std::string& command) {
    return invalid(key, command, "command " + command + " missing required key " + key);
}

TEST_F(Arguments, AreRefusedWithTheShellsTextAndNothingIsSent) {
    // A raw bytes payload, which has no keys to look up. It is refused with a reason of its own,
    // not as a missing key.
    const Json bytes = Json::binary({0x01, 0x02});
    struct Case {
        std::string command;
        Json args;
        std::string label;
        std::string refusal;
    };
    // The out-of-range numbers lie just past their type: 4294967296 is one more than u32 holds,
    // 65536 one more than u16 and 2147483648 one more than i32. A bad element inside a list, such
    // as the 1 in disabledServices, is reported under the name of the whole argument. The label is
    // the window the call comes from.
    const std::vector<Case> cases = {
        {"train_get", Json::object(), "main", missing("jobId", "train_get")},
        {"train_rm", {{"jobId", "j1"}}, "main", missing("deleteFiles", "train_rm")},
        // Null is no value for a required argument.
        {"train_rm", {{"jobId", "j1"}, {"deleteFiles", nullptr}}, "main",
         invalid("deleteFiles", "train_rm", "invalid type: null, expected a boolean")},
        {"set_plugin_enabled", {{"pluginId", "p"}, {"enabled", "yes"}}, "main",
         invalid("enabled", "set_plugin_enabled", R"(invalid type: string "yes", expected a boolean)")},
        {"vault_runs", {{"limit", 4294967296ull}}, "main",
         invalid("limit", "vault_runs", "invalid value: integer `4294967296`, expected u32")},
        {"net_set", {{"cpuCores", -1}}, "main", invalid("cpuCores", "net_set", "invalid value: integer `-1`, expected u32")},
        {"net_set", {{"cpuCores", 1.5}}, "main",
         invalid("cpuCores", "net_set", "invalid type: floating point `1.5`, expected u32")},
        {"pool_set", {{"listenPort", 65536}}, "main",
         invalid("listenPort", "pool_set", "invalid value: integer `65536`, expected u16")},
        {"respond_sign_in", {{"signInId", "s"}, {"approve", true}, {"chosenNumber", 2147483648ll}}, "approval",
         invalid("chosenNumber", "respond_sign_in", "invalid value: integer `2147483648`, expected i32")},
        {"recent_audit", bytes, "main",
         invalid("limit", "recent_audit",
                 "command recent_audit expected a value for key limit but the IPC call used a bytes payload")},
        {"vault_key", bytes, "main",
         invalid("holder", "vault_key",
                 "command vault_key expected a value for key holder but the IPC call used a bytes payload")},
        // A payload that is not an object has no keys.
        {"publish_withdraw", Json::array({"m"}), "main", missing("name", "publish_withdraw")},
        {"configure_plugin", {{"pluginId", "p"}, {"settings", Json::array()}}, "main",
         invalid("settings", "configure_plugin", "invalid type: sequence, expected a map")},
        {"serve_set", {{"disabledServices", {"a", 1}}}, "main",
         invalid("disabledServices", "serve_set", "invalid type: integer `1`, expected a string")},
        // Records report the reader's own words.
        {"train_start",
         {{"params", {{"kind", "finetune"}, {"name", "m"}, {"base", Json::object()}}}}, "main",
         invalid("params", "train_start", "missing field `dataset`")},
        {"set_grant", {{"capability", "fs.read"}, {"mode", "allow"}, {"paths", {{"deny_globs", Json::array()}}}}, "main",
         invalid("paths", "set_grant", "missing field `roots`")},
        {"publish_start",
         {{"params",
           {{"digest", "d"}, {"name", "m"}, {"visibility", "public"}, {"license", "mit"}, {"context_len", -1}}}},
         "main", invalid("params", "publish_start", "invalid value: integer `-1`, expected u64")},
        // The first argument in the command's order is the one named.
        {"models_pull", {{"digest", "d"}}, "main", missing("signature", "models_pull")},
        // An argument error wins over the window rule.
        {"respond_approval", {{"invocationId", "i"}}, "main", missing("decision", "respond_approval")},
        {"mesh_set", {{"useExit", false}}, "approval",
         invalid("useExit", "mesh_set", "invalid type: boolean `false`, expected a string")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // The service's line count is taken before each call, so lines left by the connection or
        // by earlier cases are not blamed on this one.
        const auto before = h.service.lines().size();
        auto answer = call(c.command, c.args, c.label);
        EXPECT_FALSE(answer.ok);
        // The refusal travels as a plain JSON string, so the expected text is wrapped in Json
        // before comparing.
        EXPECT_EQ(answer.value(), Json(c.refusal));
        EXPECT_TRUE(lines_since(before).empty());
    }
}

TEST_F(Arguments, ACommandWithoutArgumentsTakesAnyPayload) {
    // Bytes, null, an array and an unknown key all pass, since a command without arguments has
    // nothing to decode.
    for (const Json& payload : {Json::binary({0x00}), Json(nullptr), Json::array(), Json{{"x", 1}}}) {
        EXPECT_TRUE(call("get_status", payload, "approval").ok) << payload.dump();
    }
}

TEST_F(Arguments, ASecretValueNeverAppearsInARefusalOrALogLine) {
    // The capture starts before the first call and at trace level, so detailed lines are searched
    // too.
    kestrune::testing::LogCapture logs("trace");
    auto put = call("secrets_put", {{"target", "oxq"}, {"program", "p"}, {"name", "n"}, {"valueB64", 918273645}});
    // Ordinary arguments quote the bad value, as in "integer `1`" above. For a secret the reason
    // names just the type, because the value itself could be the secret sent in the wrong form.
    EXPECT_EQ(put.value(), Json(invalid("valueB64", "secrets_put", "invalid type: integer, expected a string")));
    auto enroll =
        call("enroll_device", {{"hubRootDomain", "hub.example"}, {"pairingCode", {{"code", "QX-7781"}}}, {"displayName", ""}});
    // The code is nested inside an object here, and the refusal says "map" without showing its
    // contents.
    EXPECT_EQ(enroll.value(), Json(invalid("pairingCode", "enroll_device", "invalid type: map, expected a string")));
    auto vault = call("vault_put", {{"program", "p"}, {"name", "n"}, {"valueB64", true}});
    // Compare useExit in the table above, whose refusal includes `false`: here even a boolean is
    // left out.
    EXPECT_EQ(vault.value(), Json(invalid("valueB64", "vault_put", "invalid type: boolean, expected a string")));

    // A secret that goes through is not logged either.
    ASSERT_TRUE(call("secrets_put",
                     {{"target", "oxq"}, {"program", "p"}, {"name", "n"}, {"valueB64", "c2EkusO3NMOlwQUd"}})
                    .ok);
    // Two of these values were refused and one was accepted, so both paths are searched for leaks
    // into the log.
    for (const char* secret : {"918273645", "QX-7781", "c2EkusO3NMOlwQUd"}) {
        EXPECT_TRUE(logs.matching(secret).empty()) << secret;
    }
}

}  // namespace
}  // namespace kestrune::commands::testing
