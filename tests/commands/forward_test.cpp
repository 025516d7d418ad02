// Every forwarding command once: the exact request line it sends, the result
// it gives for a scripted reply, and its window rule.
#include <optional>

#include "command_fixture.hpp"
#include "protocol/request.hpp"

namespace kestrune::commands::testing {
namespace {

// A status reply that lists every operation, for the commands that ask first.
Json full_status() {
    // Starts as an explicit list so that it stays a JSON list even if no name were pushed; a
    // default Json would be null. The names come from the protocol's own table, so an operation
    // added there is offered here without an edit.
    Json ops = Json::array();
    for (auto op : protocol::OP_NAMES) ops.push_back(op);
    // The version matches the one helpers_test.cpp expects the app to give for itself, so this
    // reply describes a service as new as the app.
    return Json{{"ops", ops}, {"version", "0.5.15"}};
}

// One page call and everything expected of it. The table fills this aggregate by position, so the
// order of the fields is part of every row: put a new field last and give it a default, or the
// existing rows shift. A row that sets only the last field still has to spell out the reply and
// the result before it.
struct Row {
    // Not unique: set_grant, verify_audit, respond_sign_in and pool_plan each have several rows,
    // which is why the trace below adds the arguments.
    std::string command;
    // Read by both table tests: one calls from this window and expects success, the other calls
    // from the opposite window and expects a refusal.
    std::string window;    // "main", "approval", or "any" (no check)
    // Keys are in the page's spelling, which may differ from the request's: pluginId goes out as
    // plugin_id, and the id of keeper_revoke goes out as grant.
    Json args;
    // Its "op" also decides which operation gets the scripted reply. The text is parsed and
    // written again before the comparison, so the order of members in the literal does not matter,
    // but their presence and values do.
    std::string sent;      // the request without its "id"
    // The default suits commands that hand the reply through untouched: an arbitrary member must
    // come back to the page as it was.
    Json reply = Json{{"echo", true}};
    // Absent and null mean different things. std::nullopt expects the reply itself, while
    // Json(nullptr) expects the page to get null, as for reset_grants, whose reply of
    // {"removed":3} is dropped.
    std::optional<Json> result = std::nullopt;  // none: the reply as it is
    // Set for deenroll_device, enroll_device, get_diagnostics and reconnect_session, which look at
    // the service's list of operations before sending their own request. It is false for
    // get_status, whose single status line is the request itself.
    bool asks_status_first = false;
};

// Spelled as an object because a bare {} in a row would build a null Json instead.
const Json kNoArgs = Json::object();

// The JSON here is written as braced lists, which nlohmann reads as an object when each element is
// a pair starting with a string, and as an array otherwise. So {{"id", "r"}} is an object, and one
// more pair of braces around it makes a list holding that object. An empty list needs
// Json::array(), since {} would be null. Check this when adding a row: one brace too few or too
// many changes the type without a compile error.
std::vector<Row> rows() {
    // Holds a number, a null and a list to show that settings travel as they are. The null must
    // survive here, as "model":null in the expected line, whereas a null option such as exitNode
    // of mesh_set is left out of the request.
    const Json plugin_settings = {{"depth", 3}, {"model", nullptr}, {"tags", {"a", "b"}}};
    // Several rows pin limits: size_bytes 18446744073709551615 is the largest unsigned 64-bit
    // number and must not pass through a double, limit 4294967296 is one more than 32 bits hold,
    // and listen_port 65535 is the largest port. Others pin reshaping: list_plugins turns an
    // object where a list belongs into [], verify_audit turns a count of -1 into null, and
    // respond_host_action leaves out the action but adds "note":null.
    return {
        // ---- trust, device and service management
        {"configure_plugin", "any", {{"pluginId", "quillmar"}, {"settings", plugin_settings}},
         R"({"op":"plugins.configure","plugin_id":"quillmar","settings":{"depth":3,"model":null,"tags":["a","b"]}})"},
        {"deenroll_device", "any", {{"force", true}}, R"({"force":true,"op":"deenroll"})", {{"service_stopping", true}},
         std::nullopt, true},
        {"enroll_device", "any", {{"hubRootDomain", "hub.example"}, {"pairingCode", "ABCD-1234"}, {"displayName", ""}},
         R"({"display_name":"","hub_root_domain":"hub.example","op":"enroll","pairing_code":"ABCD-1234"})",
         {{"display_name", "desk"}}, std::nullopt, true},
        {"get_diagnostics", "any", kNoArgs, R"({"op":"diagnostics"})", {{"checks", Json::array()}}, std::nullopt, true},
        {"get_status", "any", kNoArgs, R"({"op":"status"})", full_status()},
        {"list_capabilities", "any", kNoArgs, R"({"op":"capabilities.list"})",
         {{"capabilities", {{{"name", "fs.read"}}}}}, Json{{{"name", "fs.read"}}}},
        {"list_grants", "any", kNoArgs, R"({"op":"grants.list"})", {{"grants", {1, "a", nullptr}}},
         Json{1, "a", nullptr}},
        {"list_plugins", "any", kNoArgs, R"({"op":"plugins.list"})", {{"plugins", {{"not", "a list"}}}},
         Json::array()},
        {"recent_audit", "any", {{"limit", 100}}, R"({"limit":100,"op":"audit.recent"})",
         {{"records", {{{"seq", 1}}}}}, Json{{{"seq", 1}}}},
        {"reconnect_session", "any", kNoArgs, R"({"op":"session.reconnect"})", {{"previous_state", "offline"}},
         std::nullopt, true},
        {"reset_grants", "main", kNoArgs, R"({"op":"grants.reset"})", {{"removed", 3}}, Json(nullptr)},
        {"revoke_grant", "main", {{"capability", "fs.read"}}, R"({"capability":"fs.read","op":"grants.revoke"})",
         {{"removed", true}}, Json(nullptr)},
        {"set_grant", "main",
         {{"capability", "fs.read"},
          {"mode", "allow"},
          {"paths", {{"roots", {"/home/u/docs"}}, {"deny_globs", {"**/*.key"}}}}},
         R"({"capability":"fs.read","mode":"allow","op":"grants.set",)"
         R"("paths":{"deny_globs":["**/*.key"],"roots":["/home/u/docs"]}})"},
        {"set_grant", "main", {{"capability", "fs.read"}, {"mode", "ask"}, {"paths", nullptr}},
         R"({"capability":"fs.read","mode":"ask","op":"grants.set","paths":null})"},
        // A scope without exclusions excludes nothing.
        {"set_grant", "main", {{"capability", "fs.read"}, {"mode", "allow"}, {"paths", {{"roots", {"/srv"}}}}},
         R"({"capability":"fs.read","mode":"allow","op":"grants.set","paths":{"deny_globs":[],"roots":["/srv"]}})"},
        {"set_plugin_enabled", "any", {{"pluginId", "quillmar"}, {"enabled", false}},
         R"({"enabled":false,"op":"plugins.set_enabled","plugin_id":"quillmar"})"},
        {"set_kill_switch", "any", {{"engaged", true}}, R"({"engaged":true,"op":"killswitch.set"})",
         {{"engaged", false}}, Json{{"engaged", false}}},
        {"shutdown_daemon", "any", kNoArgs, R"({"op":"shutdown"})", {{"bye", true}}, Json(nullptr)},
        {"verify_audit", "any", kNoArgs, R"({"op":"audit.verify"})", {{"verified", 12}},
         Json{{"chain_intact", true}, {"verified_count", 12}, {"detail", nullptr}}},
        {"verify_audit", "any", kNoArgs, R"({"op":"audit.verify"})", {{"verified", -1}},
         Json{{"chain_intact", true}, {"verified_count", nullptr}, {"detail", nullptr}}},
        {"respond_approval", "approval", {{"invocationId", "inv-1"}, {"decision", "approve_session"}},
         R"({"invocation_id":"inv-1","op":"approval.respond","response":"approve_session"})", {{"ignored", 1}},
         Json{{"invocation_id", "inv-1"}, {"accepted", true}}},
        {"respond_host_action", "approval", {{"requestId", "r1"}, {"response", "decline"}, {"action", "update_agent"}},
         R"({"note":null,"op":"host_action.respond","request_id":"r1","response":"decline"})", Json(nullptr),
         Json{{"request_id", "r1"}, {"accepted", true}}},
        {"respond_sign_in", "approval", {{"signInId", "s1"}, {"approve", false}, {"chosenNumber", nullptr}},
         R"({"approve":false,"chosen_number":null,"op":"sign_in.respond","sign_in_id":"s1"})",
         {{"outcome", "denied"}}},
        {"respond_sign_in", "approval", {{"signInId", "s2"}, {"approve", true}, {"chosenNumber", -7}},
         R"({"approve":true,"chosen_number":-7,"op":"sign_in.respond","sign_in_id":"s2"})",
         {{"outcome", "approved"}}},
        {"respond_keeper", "approval", {{"id", "k1"}, {"answer", "allow_once"}},
         R"({"answer":"allow_once","op":"keeper.respond","prompt":"k1"})", {{"ignored", 1}},
         Json{{"id", "k1"}, {"accepted", true}}},

        // ---- model lab
        {"pictures_accept_license", "main", {{"name", "pix"}, {"license", "cc-by"}},
         R"({"accept_license":true,"action":"accept","license":"cc-by","name":"pix","op":"models.pictures"})"},
        {"publish_cancel", "main", {{"jobId", "p1"}}, R"({"job_id":"p1","op":"publish.cancel"})"},
        {"publish_list", "main", kNoArgs, R"({"op":"publish.list"})"},
        {"publish_start", "main",
         {{"params", {{"digest", "sha256:ab"}, {"name", "m"}, {"visibility", "public"}, {"license", "mit"}}}},
         R"({"digest":"sha256:ab","license":"mit","name":"m","op":"publish.start","visibility":"public"})"},
        {"publish_visibility", "main", {{"name", "m"}, {"visibility", "private"}},
         R"({"name":"m","op":"publish.visibility","visibility":"private"})"},
        {"publish_withdraw", "main", {{"name", "m"}}, R"({"name":"m","op":"publish.withdraw"})"},
        {"studio_cancel", "main", {{"runId", "run-1"}}, R"({"op":"studio.cancel","run_id":"run-1"})"},
        {"studio_chat", "main",
         {{"params",
           {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", "hi"}}}}, {"fetch_vocabulary", false}}}},
         R"({"messages":[{"content":"hi","role":"user"}],"model":"m","op":"studio.chat"})"},
        {"studio_decide", "main", {{"params", {{"state", nullptr}, {"questions", Json::array()}}}},
         R"({"op":"studio.decide","questions":[],"state":null})"},
        {"studio_engine", "main", kNoArgs, R"({"op":"studio.engine"})"},
        {"studio_image", "main", {{"params", {{"prompt", "a cat"}, {"width", 512}, {"height", 384}}}},
         R"({"height":384,"op":"studio.image","prompt":"a cat","width":512})"},
        {"studio_models", "main", kNoArgs, R"({"op":"studio.models"})"},
        {"studio_runs", "main", kNoArgs, R"({"op":"studio.runs"})", {{"runs", {{{"id", "r"}}}}},
         Json{{{"id", "r"}}}},
        {"train_bases", "main", kNoArgs, R"({"op":"train.bases"})", Json::object(), Json::array()},
        // Keys the command does not read change nothing.
        {"train_get", "main", {{"jobId", "j1"}, {"job_id", "other"}, {"extra", true}},
         R"({"job_id":"j1","op":"train.get"})"},
        {"train_inspect", "main", {{"params", {{"path", "/data/a.jsonl"}}}},
         R"({"op":"train.inspect","path":"/data/a.jsonl"})"},
        {"train_list", "main", kNoArgs, R"({"op":"train.list"})", {{"jobs", {{{"id", "j1"}}}}}, Json{{{"id", "j1"}}}},
        {"train_resume", "main", {{"jobId", "j1"}}, R"({"job_id":"j1","op":"train.resume"})"},
        {"train_rm", "main", {{"jobId", "j1"}, {"deleteFiles", true}},
         R"({"delete_files":true,"job_id":"j1","op":"train.rm"})"},
        {"train_start", "main",
         {{"params",
           {{"kind", "finetune"}, {"name", "m"}, {"base", {{"hf_repo", "org/base"}}}, {"dataset", {{"path", "/d"}}}}}},
         R"({"base":{"hf_repo":"org/base"},"dataset":{"path":"/d"},"kind":"finetune","name":"m","op":"train.start"})"},
        {"train_stop", "main", {{"jobId", "j1"}}, R"({"job_id":"j1","op":"train.stop"})"},

        // ---- compute sharing and networking
        {"mesh_get", "any", kNoArgs, R"({"op":"mesh.get"})"},
        {"mesh_set", "main",
         {{"enabled", nullptr}, {"exitNode", nullptr}, {"useExit", nullptr}, {"clearExit", true}, {"meshDns", nullptr}},
         R"({"clear_exit":true,"op":"mesh.set"})"},
        {"models_available", "any", {{"filter", ""}, {"pageToken", ""}, {"pageSize", 200}},
         R"({"filter":"","op":"models.available","page_size":200,"page_token":""})"},
        {"models_config_set", "main", {{"autoEvict", true}}, R"({"auto_evict":true,"op":"models.config.set"})"},
        {"models_list", "any", kNoArgs, R"({"op":"models.list"})"},
        {"models_prune", "main", {{"olderThanSecs", 0}, {"dryRun", true}},
         R"({"dry_run":true,"older_than_secs":0,"op":"models.prune"})"},
        {"models_pull", "main",
         {{"digest", "sha256:ab"}, {"signature", "sig"}, {"signingKid", "kid"}, {"name", "m"},
          {"sizeBytes", 18446744073709551615ull}, {"format", "gguf"}, {"family", "llama"}, {"quantization", "q4"},
          {"contextLen", 8192}, {"license", "mit"}, {"mmprojDigest", ""}},
         R"({"context_len":8192,"digest":"sha256:ab","family":"llama","format":"gguf","license":"mit",)"
         R"("mmproj_digest":"","name":"m","op":"models.pull","quantization":"q4","signature":"sig",)"
         R"("signing_kid":"kid","size_bytes":18446744073709551615})"},
        {"models_rm", "main", {{"digest", "sha256:ab"}, {"cancelOnly", false}},
         R"({"cancel_only":false,"digest":"sha256:ab","op":"models.rm"})"},
        {"net_get", "any", kNoArgs, R"({"op":"net.get"})"},
        {"net_set", "main", {{"paused", true}, {"cpuCores", nullptr}}, R"({"op":"net.set","paused":true})"},
        {"pool_down", "main", {{"model", "sha256:ab"}}, R"({"model":"sha256:ab","op":"pool.down"})"},
        {"pool_get", "any", kNoArgs, R"({"op":"pool.get"})"},
        // The model's own "id" and "op" never replace the envelope's.
        {"pool_plan", "main",
         {{"model", {{"digest", "sha256:ab"}, {"name", "big"}, {"id", "evil"}, {"op", "evil"}}},
          {"devices", {"laptop"}},
          {"kvHeadroomBytes", nullptr}},
         R"({"devices":["laptop"],"digest":"sha256:ab","name":"big","op":"pool.plan"})"},
        {"pool_plan", "main", {{"model", "sha256:ab"}, {"devices", Json::array()}, {"kvHeadroomBytes", 1024}},
         R"({"devices":[],"kv_headroom_bytes":1024,"op":"pool.plan"})"},
        {"pool_rm", "main", {{"model", "sha256:ab"}}, R"({"model":"sha256:ab","op":"pool.rm"})"},
        {"pool_set", "main", {{"listenPort", 65535}, {"encoding", "q8"}, {"forceCpu", nullptr}},
         R"({"encoding":"q8","listen_port":65535,"op":"pool.set"})"},
        {"pool_status", "any", kNoArgs, R"({"op":"pool.status"})"},
        {"pool_up", "main", {{"model", "sha256:ab"}}, R"({"model":"sha256:ab","op":"pool.up"})"},
        {"serve_get", "any", kNoArgs, R"({"op":"serve.get"})"},
        {"serve_set", "main", {{"disabledServices", Json::array()}, {"machineGpu", false}, {"paused", nullptr}},
         R"({"disabled_services":[],"machine_gpu":false,"op":"serve.set"})"},

        // ---- secrets, keeper and vault
        {"secrets_overview", "main", kNoArgs, R"({"op":"secrets.overview"})"},
        {"secrets_put", "main",
         {{"target", "oxq"}, {"serviceId", nullptr}, {"program", "p"}, {"name", "TOKEN"}, {"valueB64", ""}},
         R"({"from":"app","name":"TOKEN","op":"secrets.put","program":"p","target":"oxq","value_b64":""})"},
        {"secrets_remove", "main", {{"target", "machine"}, {"serviceId", "svc"}, {"program", "p"}, {"name", "TOKEN"}},
         R"({"name":"TOKEN","op":"secrets.remove","program":"p","service_id":"svc","target":"machine"})"},
        {"secrets_retry", "main", kNoArgs, R"({"op":"secrets.retry"})"},
        {"secrets_start_over", "main", kNoArgs, R"({"op":"secrets.start_over"})"},
        {"secrets_forget", "main", {{"serviceId", "svc"}}, R"({"op":"secrets.forget","service_id":"svc"})"},
        {"keeper_state", "main", kNoArgs, R"({"op":"keeper.state"})"},
        {"keeper_set", "main", {{"enabled", true}}, R"({"enabled":true,"op":"keeper.set"})"},
        {"keeper_key_create", "main", {{"name", "k"}, {"kind", "ed25519"}},
         R"({"kind":"ed25519","name":"k","op":"keeper.key_create"})"},
        {"keeper_key_remove", "main", {{"name", "k"}}, R"({"name":"k","op":"keeper.key_remove"})"},
        {"keeper_audit", "main", {{"limit", 4294967296ull}}, R"({"limit":4294967296,"op":"keeper.audit"})"},
        {"keeper_allow", "main", {{"id", "req-1"}, {"once", true}},
         R"({"once":true,"op":"keeper.allow","request":"req-1"})"},
        {"keeper_revoke", "main", {{"id", "g-1"}}, R"({"grant":"g-1","op":"keeper.revoke"})"},
        {"keeper_unstop", "main", {{"program", "p"}, {"machine", "m"}},
         R"({"machine":"m","op":"keeper.unstop","program":"p"})"},
        {"vault_status", "main", kNoArgs, R"({"op":"vault.status"})"},
        {"vault_runs", "main", {{"limit", nullptr}}, R"({"op":"vault.runs"})"},
        {"vault_kept", "main", kNoArgs, R"({"op":"vault.kept"})"},
        {"vault_key", "main", kNoArgs, R"({"op":"vault.key"})"},
        {"vault_put", "main",
         {{"program", "p"}, {"name", "n"}, {"valueB64", "c2VjcmV0"}, {"allow", {"a"}}, {"confirmed", Json::array()}},
         R"({"allow":["a"],"confirmed":[],"name":"n","op":"vault.put","program":"p","value_b64":"c2VjcmV0"})"},
        {"vault_allow", "main", {{"program", "p"}, {"name", "n"}, {"allow", {"a", "b"}}, {"confirmed", {"c"}}},
         R"({"allow":["a","b"],"confirmed":["c"],"name":"n","op":"vault.allow","program":"p"})"},
        {"vault_preview", "main", {{"program", "p"}, {"name", "n"}, {"allow", Json::array()}},
         R"({"allow":[],"name":"n","op":"vault.preview","program":"p"})"},
        // ---- machines
        {"machines_list", "any", kNoArgs, R"({"op":"machines.list"})", {{"machines", {{{"id", "m1"}}}}}},
    };
}

// Uses the default harness options and no read log, so the tests differ only in the calls they
// make and the replies they script.
class ForwardingCommands : public CommandTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a bridge that does not connect
    // is reported once instead of as a failure in row after row.
    void SetUp() override { ASSERT_TRUE(h.wait_connected()); }
};

// Runs the table through one connection. For each row it scripts the reply, makes the call,
// compares the answer, and then compares the lines that reached the service. An ASSERT that fails
// ends the whole loop, so later rows go unchecked until that row passes.
TEST_F(ForwardingCommands, EachSendsItsRequestAndShapesItsResult) {
    // Scripted once, before the loop, because the commands that ask first look up their operation
    // in this reply and go on only if it is listed.
    h.service.answer("status", full_status());
    for (const Row& row : rows()) {
        // Failures inside the loop would otherwise show only the shared source line; the trace
        // names the row, with the arguments to tell repeated commands apart.
        SCOPED_TRACE(row.command + " " + row.args.dump());
        // Taken from the expected request rather than kept in a field of its own, so the scripted
        // operation and the expected one cannot disagree.
        const std::string op = Json::parse(row.sent).at("op");
        // The status reply must stay the full list for the whole loop. If a status row replaced it
        // with a shorter one, a later command that asks first, such as reconnect_session, would be
        // answered from that list.
        if (op != "status") h.service.answer(op, row.reply);

        const auto before = h.service.lines().size();
        // "machine-box" is neither of the two named windows. Calling from "main" would let an
        // unwanted main-only rule on an "any" command go unnoticed.
        const std::string caller = row.window == "any" ? "machine-box" : row.window;
        auto answer = call(row.command, row.args, caller);
        // Stops here on a refusal, since comparing its error with the expected result would only
        // hide the cause; the raw answer is printed instead.
        ASSERT_TRUE(answer.ok) << answer.json;
        // Falls back to the reply when the row names no result. For train_bases the two differ:
        // the reply {} lacks the list, and the page still gets [].
        EXPECT_EQ(answer.value(), row.result.value_or(row.reply));

        // Read after the answer has arrived, so the service has already received the request it
        // replied to.
        auto sent = lines_since(before);
        // The count is exact, so a stray extra request fails the row too. It has to be an ASSERT,
        // because front() and back() below are undefined on an empty vector.
        ASSERT_EQ(sent.size(), row.asks_status_first ? 2u : 1u);
        if (row.asks_status_first) {
            // The question must come first: asking after the operation was sent could no longer
            // hold it back.
            EXPECT_EQ(Json::parse(sent.front()).at("op"), "status");
        }
        // The last line is the operation's own request whether or not a status question preceded
        // it. Its id is not known in advance, so expected_line copies it from the sent line:
        // {"op":"mesh.get"} sent with id "x" is expected as {"id":"x","op":"mesh.get"}. The
        // comparison is of text, so member order and spacing count as well.
        EXPECT_EQ(sent.back(), expected_line(sent.back(), row.sent));
    }
}

// Reuses the rows with a named window and calls each from the wrong one. No replies are scripted,
// because none of these calls may get as far as the service.
TEST_F(ForwardingCommands, AReservedCommandFromAnotherWindowIsRefusedAndSendsNothing) {
    for (const Row& row : rows()) {
        // These rows have no reserved window, so there is no wrong one to call from.
        if (row.window == "any") continue;
        SCOPED_TRACE(row.command);
        // Works in both directions: "main" holds no privilege over "approval", so respond_approval
        // called from "main" is refused just as train_list is from "approval".
        const std::string other = row.window == "main" ? "approval" : "main";
        const auto before = h.service.lines().size();
        // A label in the payload does not count: the caller is the web view that called.
        Json args = row.args;
        args["window"] = row.window;
        args["label"] = row.window;
        auto answer = call(row.command, args, other);
        EXPECT_FALSE(answer.ok);
        // The refusal names the real caller and the required window, so a handler that took the
        // label from the payload would fail here even if it refused.
        EXPECT_EQ(answer.value(), not_authorized(other, row.window));
        // A refusal alone is not enough: a check made after sending would give the page the same
        // error while the service had already acted.
        EXPECT_TRUE(lines_since(before).empty());
    }
    // The main rule compares bytes: neither case nor a prefix passes.
    for (const char* label : {"Main", "main ", "machine-main"}) {
        // train_list needs no arguments, so the label is the only difference from an accepted
        // call. "machine-main" ends with the accepted label, which catches a comparison of
        // endings.
        EXPECT_EQ(call("train_list", Json::object(), label).value(), not_authorized(label, "main"));
    }
}

// Covers two sources of failure: an error record written by the service, and the error made up for
// a reply that says it failed without saying why.
TEST_F(ForwardingCommands, ServiceErrorsAndBridgeErrorsReachThePageAsTheyAre) {
    h.service.fail("train.get", "job_not_found", "no job j9");
    // Leaves the window at its default, "main", which train_get requires; from another window the
    // refusal would hide the service's error.
    auto answer = call("train_get", {{"jobId", "j9"}});
    EXPECT_FALSE(answer.ok);
    // Compares the raw text, not the parsed value, so the order of code before message is checked
    // too.
    EXPECT_EQ(answer.json, R"({"code":"job_not_found","message":"no job j9"})");

    // A failure reply without an error record.
    h.service.respond("pool.get", [](const Json& request) {
        // Put together by hand to leave out the error member. The request's id is echoed so that
        // the reply belongs to this call; it is pasted in without escaping, which holds only for
        // ids free of quotes and backslashes.
        return std::optional<std::string>(R"({"id":")" + request.at("id").get<std::string>() + R"(","ok":false})");
    });
    // The page still gets an object with a code and a message, so its error handling needs no
    // special case for a bare failure.
    EXPECT_EQ(call("pool_get", Json::object()).value(),
              error_json("unknown", "the daemon reported failure with no error detail"));
}

}  // namespace
}  // namespace kestrune::commands::testing
