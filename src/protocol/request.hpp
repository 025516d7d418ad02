/*
 * Defines the calls to the service as plain value types and ties them together at compile time.
 * Each struct carries its wire name in kOp, the variant lists the structs, and the name table is
 * generated from the variant, so the two can't fall out of step. op_name finds the name through
 * the index of the held alternative, and serialize_request adds the parameters. The structs check
 * nothing themselves: member types bound what can be stored, and a default-built request can
 * already be written.
 */
#pragma once
// Requests to the service: one struct per operation in namespace `req`, the
// `Request` variant over all of them (the variant's index is the operation's
// number), the operation-name table OP_NAMES, and serialize_request.
//
// Build a request from typed fields, then write it:
//     Request r = req::GrantsSet{.capability = "fs.read", .mode = "ask"};
//     std::string line = serialize_request(id, r);  // no line feed
//
// Each operation with parameters has one row per member in request.cpp's
// tables. A plain field is always written; `std::optional` fields are left out
// when empty unless marked "null when absent". The patch operations (NetSet,
// MeshSet, PoolSet, ServeSet, ModelsConfigSet) are all optionals, so only the
// given keys are written.
//
// Request lines carry the pairing secret and secret values: never log one.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/json_text.hpp"
#include "protocol/records.hpp"

namespace kestrune::protocol {

namespace req {

using Text = std::string;
using TextList = std::vector<std::string>;

// For operations with no parameters. Each still gets a type of its own, because the variant index
// and kOp are what tell them apart. The macro leaves off the last semicolon, which the use
// supplies.
#define KESTRUNE_EMPTY_OP(Name, op) \
    struct Name {                   \
        static constexpr std::string_view kOp = op; \
    }

KESTRUNE_EMPTY_OP(Status, "status");
KESTRUNE_EMPTY_OP(GrantsList, "grants.list");
struct GrantsSet {
    static constexpr std::string_view kOp = "grants.set";
    Text capability;
    Text mode;
    std::optional<PathScopeWire> paths;  // null when absent
};
// Names a single capability, where GrantsReset takes no parameters at all.
struct GrantsRevoke {
    static constexpr std::string_view kOp = "grants.revoke";
    Text capability;
};
KESTRUNE_EMPTY_OP(GrantsReset, "grants.reset");
// The limit is always written, so a request left at its default asks with "limit":0.
struct AuditRecent {
    static constexpr std::string_view kOp = "audit.recent";
    std::uint64_t limit = 0;
};
KESTRUNE_EMPTY_OP(AuditVerify, "audit.verify");
// Set `engaged` explicitly: a default-built request says "engaged":false, which is a real
// instruction and not an empty one.
struct KillswitchSet {
    static constexpr std::string_view kOp = "killswitch.set";
    bool engaged = false;
};
KESTRUNE_EMPTY_OP(NetGet, "net.get");
// An empty optional means "leave this setting alone"; false and 0 are values and are sent. Setting
// only paused = true gives a line with "id", "op" and "paused":true.
struct NetSet {
    static constexpr std::string_view kOp = "net.set";
    std::optional<bool> enabled;
    std::optional<std::uint32_t> cpu_cores;
    std::optional<std::uint64_t> memory_bytes;
    std::optional<std::uint32_t> max_concurrent;
    std::optional<bool> gpu_allowed;
    std::optional<bool> paused;
    std::optional<bool> pause_on_battery;
    std::optional<bool> train_allowed;
};
KESTRUNE_EMPTY_OP(MeshGet, "mesh.get");
// use_exit and clear_exit are separate members, and nothing here stops both from being set. An
// empty string in use_exit is still written, as only an absent value drops the key.
struct MeshSet {
    static constexpr std::string_view kOp = "mesh.set";
    std::optional<bool> enabled;
    std::optional<bool> exit_node;
    std::optional<Text> use_exit;
    std::optional<bool> clear_exit;
    std::optional<bool> mesh_dns;
};
KESTRUNE_EMPTY_OP(PoolGet, "pool.get");
// The 16-bit ports keep values within 0 to 65535 by type. A fixed budget and auto_budget may both
// be given, as no rule here picks between them.
struct PoolSet {
    static constexpr std::string_view kOp = "pool.set";
    std::optional<bool> enabled;
    std::optional<std::uint64_t> memory_budget_bytes;
    std::optional<bool> auto_budget;
    std::optional<std::uint16_t> listen_port;
    std::optional<std::uint16_t> compute_port;
    std::optional<Text> encoding;
    std::optional<bool> pause_on_battery;
    std::optional<bool> force_cpu;
};
// devices is a plain list, so it is written even when empty, as "devices":[]. Only the headroom
// can be left out.
struct PoolPlan {
    static constexpr std::string_view kOp = "pool.plan";
    Json model;  // an object's members are merged at top level; any other value adds nothing
    TextList devices;
    std::optional<std::uint64_t> kv_headroom_bytes;
};
// PoolUp, PoolDown and PoolRm have the same shape but are distinct types. The type alone picks the
// operation, so a wrong struct name compiles and sends the wrong command.
struct PoolUp {
    static constexpr std::string_view kOp = "pool.up";
    Text model;
};
struct PoolDown {
    static constexpr std::string_view kOp = "pool.down";
    Text model;
};
KESTRUNE_EMPTY_OP(PoolStatus, "pool.status");
struct PoolRm {
    static constexpr std::string_view kOp = "pool.rm";
    Text model;
};
KESTRUNE_EMPTY_OP(ServeGet, "serve.get");
// Only the members that are set reach the line, so a caller changes one limit without first
// reading the others.
struct ServeSet {
    static constexpr std::string_view kOp = "serve.set";
    std::optional<bool> enabled;
    std::optional<std::uint32_t> max_concurrent_requests;
    std::optional<std::uint32_t> max_services;
    std::optional<std::uint64_t> kv_quota_bytes;
    std::optional<bool> paused;
    std::optional<bool> pause_on_battery;
    // An optional around a list keeps two cases apart: no value leaves the list unmentioned, while
    // an empty list is sent as [] and so can state that nothing is disabled.
    std::optional<TextList> disabled_services;
    std::optional<std::uint32_t> max_resident_machines;
    std::optional<std::uint64_t> machine_idle_park_ms;
    std::optional<std::uint64_t> machine_memory_bytes;
    std::optional<std::uint32_t> unattended_tick_ms;
    std::optional<std::uint64_t> machine_bandwidth_bytes_per_second;
    std::optional<std::uint64_t> bandwidth_bytes_per_second;
    std::optional<std::uint64_t> egress_bytes_per_day;
    std::optional<bool> machine_gpu;
    std::optional<bool> machine_gpu_on_battery;
    std::optional<std::uint64_t> machine_gpu_memory_bytes;
    std::optional<std::uint64_t> machine_gpu_total_bytes;
};
KESTRUNE_EMPTY_OP(ModelsList, "models.list");
// Filter and token are written even when empty, and page_size even when 0.
struct ModelsAvailable {
    static constexpr std::string_view kOp = "models.available";
    Text filter;
    Text page_token;
    std::int32_t page_size = 0;
};
// Plain members throughout, so all eleven keys are on every line. An unknown context length goes
// out as 0 and not as a missing key.
struct ModelsPull {
    static constexpr std::string_view kOp = "models.pull";
    Text digest;
    Text signature;
    Text signing_kid;
    Text name;
    std::uint64_t size_bytes = 0;
    Text format;
    Text family;
    Text quantization;
    std::uint32_t context_len = 0;
    Text license;
    Text mmproj_digest;  // may be empty, still written
};
// cancel_only is false unless set, and the line says so outright.
struct ModelsRm {
    static constexpr std::string_view kOp = "models.rm";
    Text digest;
    bool cancel_only = false;
};
// dry_run defaults to false, so a caller that wants only a trial must set it. The age is in
// seconds: 30 days is 2592000.
struct ModelsPrune {
    static constexpr std::string_view kOp = "models.prune";
    std::uint64_t older_than_secs = 0;
    bool dry_run = false;
};
// Either setting can be changed alone. A request with neither set is still a valid line, holding
// only "id" and "op".
struct ModelsConfigSet {
    static constexpr std::string_view kOp = "models.config.set";
    std::optional<std::uint64_t> disk_budget_bytes;
    std::optional<bool> auto_evict;
};
// invocation_id repeats the one from the ApprovalRequest being answered; it is what links the
// answer to its question.
struct ApprovalRespond {
    static constexpr std::string_view kOp = "approval.respond";
    Text invocation_id;
    Text response;
};
// Answers the HostActionRequest that has the same request_id.
struct HostActionRespond {
    static constexpr std::string_view kOp = "host_action.respond";
    Text request_id;
    Text response;
    std::optional<Text> note;  // null when absent
};
// Answers the sign-in with the same sign_in_id. chosen_number has the element type of that
// request's `choices`, but nothing here checks that it is one of them. approve starts false, so
// approval must be given on purpose.
struct SignInRespond {
    static constexpr std::string_view kOp = "sign_in.respond";
    Text sign_in_id;
    bool approve = false;
    std::optional<std::int32_t> chosen_number;  // null when absent
};
KESTRUNE_EMPTY_OP(SignInPending, "sign_in.pending");
struct FrontEndIdentify {
    static constexpr std::string_view kOp = "front_end.identify";
    Text secret;
};
KESTRUNE_EMPTY_OP(CapabilitiesList, "capabilities.list");
KESTRUNE_EMPTY_OP(PluginsList, "plugins.list");
// enabled starts false, so a request that sets only the plugin id asks for the plugin to be
// switched off.
struct PluginsSetEnabled {
    static constexpr std::string_view kOp = "plugins.set_enabled";
    Text plugin_id;
    bool enabled = false;
};
// The settings stay under their own key and are not merged, so a setting called "plugin_id" can't
// clash with the member of that name.
struct PluginsConfigure {
    static constexpr std::string_view kOp = "plugins.configure";
    Text plugin_id;
    // Starts as an empty object, so settings that were never filled go out as {} and not as null.
    Json settings = Json::object();
};
KESTRUNE_EMPTY_OP(SessionReconnect, "session.reconnect");
KESTRUNE_EMPTY_OP(Diagnostics, "diagnostics");
struct Enroll {
    static constexpr std::string_view kOp = "enroll";
    Text hub_root_domain;
    Text pairing_code;
    Text display_name;
};
// force is always on the line; a plain request states "force":false.
struct Deenroll {
    static constexpr std::string_view kOp = "deenroll";
    bool force = false;
};
KESTRUNE_EMPTY_OP(Shutdown, "shutdown");
KESTRUNE_EMPTY_OP(StudioModels, "studio.models");
KESTRUNE_EMPTY_OP(StudioEngine, "studio.engine");
// The wrapper struct gives the shared record an operation name, which the record itself lacks. On
// the line "model" and "messages" stand beside "op".
struct StudioChat {
    static constexpr std::string_view kOp = "studio.chat";
    StudioChatParams params;  // members written at top level
};
struct StudioImage {
    static constexpr std::string_view kOp = "studio.image";
    StudioImageParams params;
};
// Only the record's own members move to the top level; the free value stays whole under "state",
// so its keys can't mix with the others.
struct StudioDecide {
    static constexpr std::string_view kOp = "studio.decide";
    StudioDecideParams params;
};
struct StudioCancel {
    static constexpr std::string_view kOp = "studio.cancel";
    Text run_id;
};
struct ModelsPictures {  // also writes "action":"accept" and "accept_license":true
    static constexpr std::string_view kOp = "models.pictures";
    Text name;
    Text license;
};
KESTRUNE_EMPTY_OP(StudioRuns, "studio.runs");
KESTRUNE_EMPTY_OP(TrainBases, "train.bases");
// Wraps a record of its own, apart from the one TrainStart uses, so looking at a data set needs
// only a path.
struct TrainInspect {
    static constexpr std::string_view kOp = "train.inspect";
    TrainInspectParams params;
};
// The lifting goes one level deep: "base" and "dataset" remain objects inside the line.
struct TrainStart {
    static constexpr std::string_view kOp = "train.start";
    TrainStartParams params;
};
KESTRUNE_EMPTY_OP(TrainList, "train.list");
struct TrainGet {
    static constexpr std::string_view kOp = "train.get";
    Text job_id;
};
struct TrainStop {
    static constexpr std::string_view kOp = "train.stop";
    Text job_id;
};
struct TrainResume {
    static constexpr std::string_view kOp = "train.resume";
    Text job_id;
};
// delete_files is false unless set, so removing the files as well as the job has to be asked for.
struct TrainRm {
    static constexpr std::string_view kOp = "train.rm";
    Text job_id;
    bool delete_files = false;
};
struct PublishStart {
    static constexpr std::string_view kOp = "publish.start";
    PublishStartParams params;
};
KESTRUNE_EMPTY_OP(PublishList, "publish.list");
struct PublishCancel {
    static constexpr std::string_view kOp = "publish.cancel";
    Text job_id;
};
// This and PublishWithdraw address a publication by name, whereas PublishCancel takes a job id;
// the two are both plain text, so the compiler won't catch a mix-up.
struct PublishVisibility {
    static constexpr std::string_view kOp = "publish.visibility";
    Text name;
    Text visibility;
};
struct PublishWithdraw {
    static constexpr std::string_view kOp = "publish.withdraw";
    Text name;
};
KESTRUNE_EMPTY_OP(MachinesList, "machines.list");
// Here the size is not optional: both numbers are always written, and a caller that forgets them
// sends 0 by 0.
struct MachinesConsoleOpen {
    static constexpr std::string_view kOp = "machines.console.open";
    Text service_id;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};
struct MachinesConsoleInput {
    static constexpr std::string_view kOp = "machines.console.input";
    Text console;
    Text b64;
    std::optional<std::uint16_t> cols;  // cols and rows are written only together
    std::optional<std::uint16_t> rows;
};
// A fresh struct with only the console set sends "since":0 and "wait_ms":0, as plain numbers are
// never dropped.
struct MachinesConsolePoll {
    static constexpr std::string_view kOp = "machines.console.poll";
    Text console;
    std::uint64_t since = 0;
    std::uint64_t wait_ms = 0;
};
struct MachinesConsoleClose {
    static constexpr std::string_view kOp = "machines.console.close";
    Text console;
};
KESTRUNE_EMPTY_OP(SecretsOverview, "secrets.overview");
// Nothing in the request code encodes value_b64; the caller supplies the finished text.
struct SecretsPut {  // also writes "from":"app"
    static constexpr std::string_view kOp = "secrets.put";
    Text target;
    std::optional<Text> service_id;
    Text program;
    Text name;
    Text value_b64;
};
// Takes the same four members as SecretsPut to say which secret is meant, without the value.
struct SecretsRemove {
    static constexpr std::string_view kOp = "secrets.remove";
    Text target;
    std::optional<Text> service_id;
    Text program;
    Text name;
};
KESTRUNE_EMPTY_OP(SecretsRetry, "secrets.retry");
KESTRUNE_EMPTY_OP(SecretsStartOver, "secrets.start_over");
struct SecretsForget {
    static constexpr std::string_view kOp = "secrets.forget";
    Text service_id;
};
KESTRUNE_EMPTY_OP(KeeperState, "keeper.state");
struct KeeperSet {
    static constexpr std::string_view kOp = "keeper.set";
    bool enabled = false;
};
struct KeeperKeyCreate {
    static constexpr std::string_view kOp = "keeper.key_create";
    Text name;
    Text kind;
};
struct KeeperKeyRemove {
    static constexpr std::string_view kOp = "keeper.key_remove";
    Text name;
};
// Without a limit the key is missing, which leaves the choice to the service; a limit of 0 is sent
// as 0.
struct KeeperAudit {
    static constexpr std::string_view kOp = "keeper.audit";
    std::optional<std::uint64_t> limit;
};
// once starts false, so a one-time permission must be asked for explicitly.
struct KeeperAllow {
    static constexpr std::string_view kOp = "keeper.allow";
    Text request;
    bool once = false;
};
struct KeeperRevoke {
    static constexpr std::string_view kOp = "keeper.revoke";
    Text grant;
};
struct KeeperUnstop {
    static constexpr std::string_view kOp = "keeper.unstop";
    Text program;
    Text machine;
};
// The answer is free text at this level; no list of accepted words is kept here.
struct KeeperRespond {
    static constexpr std::string_view kOp = "keeper.respond";
    Text prompt;
    Text answer;
};
KESTRUNE_EMPTY_OP(VaultStatus, "vault.status");
struct VaultRuns {
    static constexpr std::string_view kOp = "vault.runs";
    std::optional<std::uint32_t> limit;
};
KESTRUNE_EMPTY_OP(VaultKept, "vault.kept");
struct VaultKey {
    static constexpr std::string_view kOp = "vault.key";
    std::optional<Text> holder;
};
// allow and confirmed are written even when empty, as [], so a missing confirmation is visible on
// the line. The order of members here has no effect on the text, since keys are sorted on writing.
struct VaultPut {
    static constexpr std::string_view kOp = "vault.put";
    Text program;
    Text name;
    Text value_b64;
    TextList allow;
    TextList confirmed;
};
// The same as VaultPut without a value, for changing the list on its own.
struct VaultAllow {
    static constexpr std::string_view kOp = "vault.allow";
    Text program;
    Text name;
    TextList allow;
    TextList confirmed;
};
// Has no `confirmed` list, unlike the two operations that store the allow list.
struct VaultPreview {
    static constexpr std::string_view kOp = "vault.preview";
    Text program;
    Text name;
    TextList allow;
};

#undef KESTRUNE_EMPTY_OP

}  // namespace req

// In operation-number order: the index of an alternative is its number.
using Request = std::variant<
    req::Status, req::GrantsList, req::GrantsSet, req::GrantsRevoke, req::GrantsReset, req::AuditRecent,
    req::AuditVerify, req::KillswitchSet, req::NetGet, req::NetSet, req::MeshGet, req::MeshSet, req::PoolGet,
    req::PoolSet, req::PoolPlan, req::PoolUp, req::PoolDown, req::PoolStatus, req::PoolRm, req::ServeGet,
    req::ServeSet, req::ModelsList, req::ModelsAvailable, req::ModelsPull, req::ModelsRm, req::ModelsPrune,
    req::ModelsConfigSet, req::ApprovalRespond, req::HostActionRespond, req::SignInRespond, req::SignInPending,
    req::FrontEndIdentify, req::CapabilitiesList, req::PluginsList, req::PluginsSetEnabled, req::PluginsConfigure,
    req::SessionReconnect, req::Diagnostics, req::Enroll, req::Deenroll, req::Shutdown, req::StudioModels,
    req::StudioEngine, req::StudioChat, req::StudioImage, req::StudioDecide, req::StudioCancel, req::ModelsPictures,
    req::StudioRuns, req::TrainBases, req::TrainInspect, req::TrainStart, req::TrainList, req::TrainGet,
    req::TrainStop, req::TrainResume, req::TrainRm, req::PublishStart, req::PublishList, req::PublishCancel,
    req::PublishVisibility, req::PublishWithdraw, req::MachinesList, req::MachinesConsoleOpen,
    req::MachinesConsoleInput, req::MachinesConsolePoll, req::MachinesConsoleClose, req::SecretsOverview,
    req::SecretsPut, req::SecretsRemove, req::SecretsRetry, req::SecretsStartOver, req::SecretsForget,
    req::KeeperState, req::KeeperSet, req::KeeperKeyCreate, req::KeeperKeyRemove, req::KeeperAudit,
    req::KeeperAllow, req::KeeperRevoke, req::KeeperUnstop, req::KeeperRespond, req::VaultStatus, req::VaultRuns,
    req::VaultKept, req::VaultKey, req::VaultPut, req::VaultAllow, req::VaultPreview>;

// Follows the variant by itself. A new operation needs a struct with kOp, an entry in Request and,
// if it has members, a table in request.cpp. An entry put in the middle shifts the number of every
// later one.
inline constexpr std::size_t kOperationCount = std::variant_size_v<Request>;

// The operation name of each variant, indexed by its number.
inline constexpr std::array<std::string_view, kOperationCount> OP_NAMES =
    []<std::size_t... I>(std::index_sequence<I...>) {
        // Expands to one kOp for each alternative in order: index 0 gives "status", index 2
        // "grants.set". A struct without kOp stops the build here.
        return std::array<std::string_view, kOperationCount>{std::variant_alternative_t<I, Request>::kOp...};
    }(std::make_index_sequence<kOperationCount>{});

// The view points to static text, so it stays valid after the request is gone.
inline std::string_view op_name(const Request& request) { return OP_NAMES[request.index()]; }

// The request line: "id", "op" and the parameters as top-level members, keys
// in ascending byte order at every depth, compact, without the line feed.
std::string serialize_request(std::string_view id, const Request& request);

}  // namespace kestrune::protocol
