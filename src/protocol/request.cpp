/*
 * Turns a typed operation into one line of JSON text for the service. serialize_request fills a
 * LineBuilder with the id and the operation name, then visits the variant so that the operation's
 * ParamTable supplies the rest, and only then writes the text. Most tables are plain member lists;
 * three operations also add fixed or paired members through `also`. A merged member has no key of
 * its own: its content lands at the top level of the line.
 */
#include "protocol/request.hpp"

#include "protocol/request_line.hpp"

namespace kestrune::protocol {
namespace params {

// The parameters of each operation that has any, in the order they are put:
// of two members with one key, the later wins. Every key so far is its
// member's own name, so a row names the member once.
#define FIELD(member, ...) param<&R::member>(#member __VA_OPT__(, ) __VA_ARGS__)
// Makes the ParamTable for one operation. The alias R is what FIELD and merged refer to, so a
// table written by hand must declare it too. FIELD(limit) becomes param<&R::limit>("limit"), and a
// second argument such as Emit::NullIfAbsent is passed on after the key.
#define KESTRUNE_PARAMS(Op, ...)                              \
    template <>                                               \
    struct ParamTable<req::Op> {                              \
        using R = req::Op;                                    \
        static constexpr Param<R> params[] = {__VA_ARGS__};   \
    }

// With no paths the line still has "paths":null, where an unmarked optional would drop the key.
KESTRUNE_PARAMS(GrantsSet, FIELD(capability), FIELD(mode), FIELD(paths, Emit::NullIfAbsent));
KESTRUNE_PARAMS(GrantsRevoke, FIELD(capability));
KESTRUNE_PARAMS(AuditRecent, FIELD(limit));
KESTRUNE_PARAMS(KillswitchSet, FIELD(engaged));
// The members are all optionals, so this row lists what may be sent, not what will be.
KESTRUNE_PARAMS(NetSet, FIELD(enabled), FIELD(cpu_cores), FIELD(memory_bytes), FIELD(max_concurrent),
                FIELD(gpu_allowed), FIELD(paused), FIELD(pause_on_battery), FIELD(train_allowed));
KESTRUNE_PARAMS(MeshSet, FIELD(enabled), FIELD(exit_node), FIELD(use_exit), FIELD(clear_exit), FIELD(mesh_dns));
KESTRUNE_PARAMS(PoolSet, FIELD(enabled), FIELD(memory_budget_bytes), FIELD(auto_budget), FIELD(listen_port),
                FIELD(compute_port), FIELD(encoding), FIELD(pause_on_battery), FIELD(force_cpu));
// The model comes first because the later of two equal keys wins: a "devices" member inside the
// model object is replaced by the request's own list. An absent kv_headroom_bytes puts nothing, so
// it replaces nothing.
KESTRUNE_PARAMS(PoolPlan, merged<&R::model>(), FIELD(devices), FIELD(kv_headroom_bytes));
KESTRUNE_PARAMS(PoolUp, FIELD(model));
KESTRUNE_PARAMS(PoolDown, FIELD(model));
KESTRUNE_PARAMS(PoolRm, FIELD(model));
KESTRUNE_PARAMS(ServeSet, FIELD(enabled), FIELD(max_concurrent_requests), FIELD(max_services), FIELD(kv_quota_bytes),
                FIELD(paused), FIELD(pause_on_battery), FIELD(disabled_services), FIELD(max_resident_machines),
                FIELD(machine_idle_park_ms), FIELD(machine_memory_bytes), FIELD(unattended_tick_ms),
                FIELD(machine_bandwidth_bytes_per_second), FIELD(bandwidth_bytes_per_second),
                FIELD(egress_bytes_per_day), FIELD(machine_gpu), FIELD(machine_gpu_on_battery),
                FIELD(machine_gpu_memory_bytes), FIELD(machine_gpu_total_bytes));
KESTRUNE_PARAMS(ModelsAvailable, FIELD(filter), FIELD(page_token), FIELD(page_size));
KESTRUNE_PARAMS(ModelsPull, FIELD(digest), FIELD(signature), FIELD(signing_kid), FIELD(name), FIELD(size_bytes),
                FIELD(format), FIELD(family), FIELD(quantization), FIELD(context_len), FIELD(license),
                FIELD(mmproj_digest));
KESTRUNE_PARAMS(ModelsRm, FIELD(digest), FIELD(cancel_only));
KESTRUNE_PARAMS(ModelsPrune, FIELD(older_than_secs), FIELD(dry_run));
KESTRUNE_PARAMS(ModelsConfigSet, FIELD(disk_budget_bytes), FIELD(auto_evict));
KESTRUNE_PARAMS(ApprovalRespond, FIELD(invocation_id), FIELD(response));
// The note is sent as null when there is none, so an answer always has the key.
KESTRUNE_PARAMS(HostActionRespond, FIELD(request_id), FIELD(response), FIELD(note, Emit::NullIfAbsent));
KESTRUNE_PARAMS(SignInRespond, FIELD(sign_in_id), FIELD(approve), FIELD(chosen_number, Emit::NullIfAbsent));
KESTRUNE_PARAMS(FrontEndIdentify, FIELD(secret));
KESTRUNE_PARAMS(PluginsSetEnabled, FIELD(plugin_id), FIELD(enabled));
KESTRUNE_PARAMS(PluginsConfigure, FIELD(plugin_id), FIELD(settings));
KESTRUNE_PARAMS(Enroll, FIELD(hub_root_domain), FIELD(pairing_code), FIELD(display_name));
KESTRUNE_PARAMS(Deenroll, FIELD(force));
// The record's members go straight on the line, so there is no "params" key; the record's own
// table in records.cpp decides which are written.
KESTRUNE_PARAMS(StudioChat, merged<&R::params>());
KESTRUNE_PARAMS(StudioImage, merged<&R::params>());
KESTRUNE_PARAMS(StudioDecide, merged<&R::params>());
KESTRUNE_PARAMS(StudioCancel, FIELD(run_id));

// Taking the pictures model always means accepting its licence.
template <>
struct ParamTable<req::ModelsPictures> {
    using R = req::ModelsPictures;
    static constexpr Param<R> params[] = {FIELD(name), FIELD(license)};
    // These two members are not in the struct, so a caller can neither forget nor change them.
    static void also(LineBuilder& line, const R&) {
        // The explicit string_view matters: a bare literal decays to a pointer, which C++ converts
        // to bool more readily than to a string_view.
        line.put("action", std::string_view("accept"));
        line.put("accept_license", true);
    }
};

KESTRUNE_PARAMS(TrainInspect, merged<&R::params>());
KESTRUNE_PARAMS(TrainStart, merged<&R::params>());
KESTRUNE_PARAMS(TrainGet, FIELD(job_id));
KESTRUNE_PARAMS(TrainStop, FIELD(job_id));
KESTRUNE_PARAMS(TrainResume, FIELD(job_id));
KESTRUNE_PARAMS(TrainRm, FIELD(job_id), FIELD(delete_files));
KESTRUNE_PARAMS(PublishStart, merged<&R::params>());
KESTRUNE_PARAMS(PublishCancel, FIELD(job_id));
KESTRUNE_PARAMS(PublishVisibility, FIELD(name), FIELD(visibility));
KESTRUNE_PARAMS(PublishWithdraw, FIELD(name));
KESTRUNE_PARAMS(MachinesConsoleOpen, FIELD(service_id), FIELD(cols), FIELD(rows));

template <>
struct ParamTable<req::MachinesConsoleInput> {
    using R = req::MachinesConsoleInput;
    static constexpr Param<R> params[] = {FIELD(console), FIELD(b64)};
    // A size is only meaningful whole.
    static void also(LineBuilder& line, const R& r) {
        // Tests whether the values are present, not whether they are zero. With only cols = 80
        // neither key is written; with 80 and 24 both are.
        if (!r.cols || !r.rows) return;
        // Widening from 16 to 64 bits loses nothing, and the braces would reject a narrowing
        // change of type.
        line.put("cols", std::uint64_t{*r.cols});
        line.put("rows", std::uint64_t{*r.rows});
    }
};

KESTRUNE_PARAMS(MachinesConsolePoll, FIELD(console), FIELD(since), FIELD(wait_ms));
KESTRUNE_PARAMS(MachinesConsoleClose, FIELD(console));

template <>
struct ParamTable<req::SecretsPut> {
    using R = req::SecretsPut;
    static constexpr Param<R> params[] = {FIELD(target), FIELD(service_id), FIELD(program), FIELD(name), FIELD(value_b64)};
    // "from" is fixed for requests built here and so is not a member of the struct.
    static void also(LineBuilder& line, const R&) { line.put("from", std::string_view("app")); }
};

// An absent service_id leaves its key out, while an empty string is still written as "".
KESTRUNE_PARAMS(SecretsRemove, FIELD(target), FIELD(service_id), FIELD(program), FIELD(name));
KESTRUNE_PARAMS(SecretsForget, FIELD(service_id));
KESTRUNE_PARAMS(KeeperSet, FIELD(enabled));
KESTRUNE_PARAMS(KeeperKeyCreate, FIELD(name), FIELD(kind));
KESTRUNE_PARAMS(KeeperKeyRemove, FIELD(name));
// This limit is optional and may be missing from the line, unlike the one of AuditRecent, which is
// always written.
KESTRUNE_PARAMS(KeeperAudit, FIELD(limit));
KESTRUNE_PARAMS(KeeperAllow, FIELD(request), FIELD(once));
KESTRUNE_PARAMS(KeeperRevoke, FIELD(grant));
KESTRUNE_PARAMS(KeeperUnstop, FIELD(program), FIELD(machine));
KESTRUNE_PARAMS(KeeperRespond, FIELD(prompt), FIELD(answer));
KESTRUNE_PARAMS(VaultRuns, FIELD(limit));
KESTRUNE_PARAMS(VaultKey, FIELD(holder));
KESTRUNE_PARAMS(VaultPut, FIELD(program), FIELD(name), FIELD(allow), FIELD(value_b64), FIELD(confirmed));
KESTRUNE_PARAMS(VaultAllow, FIELD(program), FIELD(name), FIELD(allow), FIELD(confirmed));
KESTRUNE_PARAMS(VaultPreview, FIELD(program), FIELD(name), FIELD(allow));

#undef KESTRUNE_PARAMS
#undef FIELD

}  // namespace params

// An operation without parameters gives just the first two members: Status with id "7" becomes
// {"id":"7","op":"status"}.
std::string serialize_request(std::string_view id, const Request& request) {
    LineBuilder line;
    line.put("id", id);
    line.put("op", op_name(request));
    // The generic lambda is compiled for every alternative, so write_params must accept operations
    // that have no ParamTable as well.
    std::visit([&](const auto& op) { params::write_params(line, op); }, request);
    return line.write();
}

}  // namespace kestrune::protocol
