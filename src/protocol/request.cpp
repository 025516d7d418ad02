#include "protocol/request.hpp"

#include <type_traits>

namespace kestrune::protocol {
namespace {

using Members = Json::object_t;

template <class T>
Json wire(const T& value) {
    if constexpr (requires { to_wire_json(value); }) return to_wire_json(value);
    else return Json(value);
}

template <class T>
void put(Members& m, std::string_view key, const T& value) {
    m.insert_or_assign(std::string(key), wire(value));
}

template <class T>
void put_if_given(Members& m, std::string_view key, const std::optional<T>& value) {
    if (value) put(m, key, *value);
}

template <class T>
void put_or_null(Members& m, std::string_view key, const std::optional<T>& value) {
    if (value) put(m, key, *value);
    else m.insert_or_assign(std::string(key), Json(nullptr));
}

// Members of a record or a free object go to the top level, but never over the
// line's own "id" and "op".
void merge_top_level(Members& m, const Json& object) {
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
        if (key == "id" || key == "op") continue;
        m.insert_or_assign(key, value);
    }
}

template <class T>
    requires std::is_empty_v<T>
void write_params(Members&, const T&) {}

void write_params(Members& m, const req::GrantsSet& r) {
    put(m, "capability", r.capability);
    put(m, "mode", r.mode);
    put_or_null(m, "paths", r.paths);
}
void write_params(Members& m, const req::GrantsRevoke& r) { put(m, "capability", r.capability); }
void write_params(Members& m, const req::AuditRecent& r) { put(m, "limit", r.limit); }
void write_params(Members& m, const req::KillswitchSet& r) { put(m, "engaged", r.engaged); }

void write_params(Members& m, const req::NetSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "cpu_cores", r.cpu_cores);
    put_if_given(m, "memory_bytes", r.memory_bytes);
    put_if_given(m, "max_concurrent", r.max_concurrent);
    put_if_given(m, "gpu_allowed", r.gpu_allowed);
    put_if_given(m, "paused", r.paused);
    put_if_given(m, "pause_on_battery", r.pause_on_battery);
    put_if_given(m, "train_allowed", r.train_allowed);
}

void write_params(Members& m, const req::MeshSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "exit_node", r.exit_node);
    put_if_given(m, "use_exit", r.use_exit);
    put_if_given(m, "clear_exit", r.clear_exit);
    put_if_given(m, "mesh_dns", r.mesh_dns);
}

void write_params(Members& m, const req::PoolSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "memory_budget_bytes", r.memory_budget_bytes);
    put_if_given(m, "auto_budget", r.auto_budget);
    put_if_given(m, "listen_port", r.listen_port);
    put_if_given(m, "compute_port", r.compute_port);
    put_if_given(m, "encoding", r.encoding);
    put_if_given(m, "pause_on_battery", r.pause_on_battery);
    put_if_given(m, "force_cpu", r.force_cpu);
}

void write_params(Members& m, const req::PoolPlan& r) {
    merge_top_level(m, r.model);
    // The operation's own keys come after the merge and win over the model's.
    put(m, "devices", r.devices);
    put_if_given(m, "kv_headroom_bytes", r.kv_headroom_bytes);
}

void write_params(Members& m, const req::PoolUp& r) { put(m, "model", r.model); }
void write_params(Members& m, const req::PoolDown& r) { put(m, "model", r.model); }
void write_params(Members& m, const req::PoolRm& r) { put(m, "model", r.model); }

void write_params(Members& m, const req::ServeSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "max_concurrent_requests", r.max_concurrent_requests);
    put_if_given(m, "max_services", r.max_services);
    put_if_given(m, "kv_quota_bytes", r.kv_quota_bytes);
    put_if_given(m, "paused", r.paused);
    put_if_given(m, "pause_on_battery", r.pause_on_battery);
    put_if_given(m, "disabled_services", r.disabled_services);
    put_if_given(m, "max_resident_machines", r.max_resident_machines);
    put_if_given(m, "machine_idle_park_ms", r.machine_idle_park_ms);
    put_if_given(m, "machine_memory_bytes", r.machine_memory_bytes);
    put_if_given(m, "unattended_tick_ms", r.unattended_tick_ms);
    put_if_given(m, "machine_bandwidth_bytes_per_second", r.machine_bandwidth_bytes_per_second);
    put_if_given(m, "bandwidth_bytes_per_second", r.bandwidth_bytes_per_second);
    put_if_given(m, "egress_bytes_per_day", r.egress_bytes_per_day);
    put_if_given(m, "machine_gpu", r.machine_gpu);
    put_if_given(m, "machine_gpu_on_battery", r.machine_gpu_on_battery);
    put_if_given(m, "machine_gpu_memory_bytes", r.machine_gpu_memory_bytes);
    put_if_given(m, "machine_gpu_total_bytes", r.machine_gpu_total_bytes);
}

void write_params(Members& m, const req::ModelsAvailable& r) {
    put(m, "filter", r.filter);
    put(m, "page_token", r.page_token);
    put(m, "page_size", r.page_size);
}

void write_params(Members& m, const req::ModelsPull& r) {
    put(m, "digest", r.digest);
    put(m, "signature", r.signature);
    put(m, "signing_kid", r.signing_kid);
    put(m, "name", r.name);
    put(m, "size_bytes", r.size_bytes);
    put(m, "format", r.format);
    put(m, "family", r.family);
    put(m, "quantization", r.quantization);
    put(m, "context_len", r.context_len);
    put(m, "license", r.license);
    put(m, "mmproj_digest", r.mmproj_digest);
}

void write_params(Members& m, const req::ModelsRm& r) {
    put(m, "digest", r.digest);
    put(m, "cancel_only", r.cancel_only);
}
void write_params(Members& m, const req::ModelsPrune& r) {
    put(m, "older_than_secs", r.older_than_secs);
    put(m, "dry_run", r.dry_run);
}
void write_params(Members& m, const req::ModelsConfigSet& r) {
    put_if_given(m, "disk_budget_bytes", r.disk_budget_bytes);
    put_if_given(m, "auto_evict", r.auto_evict);
}

void write_params(Members& m, const req::ApprovalRespond& r) {
    put(m, "invocation_id", r.invocation_id);
    put(m, "response", r.response);
}
void write_params(Members& m, const req::HostActionRespond& r) {
    put(m, "request_id", r.request_id);
    put(m, "response", r.response);
    put_or_null(m, "note", r.note);
}
void write_params(Members& m, const req::SignInRespond& r) {
    put(m, "sign_in_id", r.sign_in_id);
    put(m, "approve", r.approve);
    put_or_null(m, "chosen_number", r.chosen_number);
}
void write_params(Members& m, const req::FrontEndIdentify& r) { put(m, "secret", r.secret); }
void write_params(Members& m, const req::PluginsSetEnabled& r) {
    put(m, "plugin_id", r.plugin_id);
    put(m, "enabled", r.enabled);
}
void write_params(Members& m, const req::PluginsConfigure& r) {
    put(m, "plugin_id", r.plugin_id);
    put(m, "settings", r.settings);
}
void write_params(Members& m, const req::Enroll& r) {
    put(m, "hub_root_domain", r.hub_root_domain);
    put(m, "pairing_code", r.pairing_code);
    put(m, "display_name", r.display_name);
}
void write_params(Members& m, const req::Deenroll& r) { put(m, "force", r.force); }

void write_params(Members& m, const req::StudioChat& r) { merge_top_level(m, to_wire_json(r.params)); }
void write_params(Members& m, const req::StudioImage& r) { merge_top_level(m, to_wire_json(r.params)); }
void write_params(Members& m, const req::StudioDecide& r) { merge_top_level(m, to_wire_json(r.params)); }
void write_params(Members& m, const req::TrainInspect& r) { merge_top_level(m, to_wire_json(r.params)); }
void write_params(Members& m, const req::TrainStart& r) { merge_top_level(m, to_wire_json(r.params)); }
void write_params(Members& m, const req::PublishStart& r) { merge_top_level(m, to_wire_json(r.params)); }

void write_params(Members& m, const req::StudioCancel& r) { put(m, "run_id", r.run_id); }
void write_params(Members& m, const req::ModelsPictures& r) {
    put(m, "action", std::string("accept"));
    put(m, "name", r.name);
    put(m, "license", r.license);
    put(m, "accept_license", true);
}

void write_params(Members& m, const req::TrainGet& r) { put(m, "job_id", r.job_id); }
void write_params(Members& m, const req::TrainStop& r) { put(m, "job_id", r.job_id); }
void write_params(Members& m, const req::TrainResume& r) { put(m, "job_id", r.job_id); }
void write_params(Members& m, const req::TrainRm& r) {
    put(m, "job_id", r.job_id);
    put(m, "delete_files", r.delete_files);
}
void write_params(Members& m, const req::PublishCancel& r) { put(m, "job_id", r.job_id); }
void write_params(Members& m, const req::PublishVisibility& r) {
    put(m, "name", r.name);
    put(m, "visibility", r.visibility);
}
void write_params(Members& m, const req::PublishWithdraw& r) { put(m, "name", r.name); }

void write_params(Members& m, const req::MachinesConsoleOpen& r) {
    put(m, "service_id", r.service_id);
    put(m, "cols", r.cols);
    put(m, "rows", r.rows);
}
void write_params(Members& m, const req::MachinesConsoleInput& r) {
    put(m, "console", r.console);
    put(m, "b64", r.b64);
    if (r.cols && r.rows) {  // a size is only meaningful whole
        put(m, "cols", *r.cols);
        put(m, "rows", *r.rows);
    }
}
void write_params(Members& m, const req::MachinesConsolePoll& r) {
    put(m, "console", r.console);
    put(m, "since", r.since);
    put(m, "wait_ms", r.wait_ms);
}
void write_params(Members& m, const req::MachinesConsoleClose& r) { put(m, "console", r.console); }

void write_params(Members& m, const req::SecretsPut& r) {
    put(m, "target", r.target);
    put_if_given(m, "service_id", r.service_id);
    put(m, "program", r.program);
    put(m, "name", r.name);
    put(m, "value_b64", r.value_b64);
    put(m, "from", std::string("app"));
}
void write_params(Members& m, const req::SecretsRemove& r) {
    put(m, "target", r.target);
    put_if_given(m, "service_id", r.service_id);
    put(m, "program", r.program);
    put(m, "name", r.name);
}
void write_params(Members& m, const req::SecretsForget& r) { put(m, "service_id", r.service_id); }

void write_params(Members& m, const req::KeeperSet& r) { put(m, "enabled", r.enabled); }
void write_params(Members& m, const req::KeeperKeyCreate& r) {
    put(m, "name", r.name);
    put(m, "kind", r.kind);
}
void write_params(Members& m, const req::KeeperKeyRemove& r) { put(m, "name", r.name); }
void write_params(Members& m, const req::KeeperAudit& r) { put_if_given(m, "limit", r.limit); }
void write_params(Members& m, const req::KeeperAllow& r) {
    put(m, "request", r.request);
    put(m, "once", r.once);
}
void write_params(Members& m, const req::KeeperRevoke& r) { put(m, "grant", r.grant); }
void write_params(Members& m, const req::KeeperUnstop& r) {
    put(m, "program", r.program);
    put(m, "machine", r.machine);
}
void write_params(Members& m, const req::KeeperRespond& r) {
    put(m, "prompt", r.prompt);
    put(m, "answer", r.answer);
}

void write_params(Members& m, const req::VaultRuns& r) { put_if_given(m, "limit", r.limit); }
void write_params(Members& m, const req::VaultKey& r) { put_if_given(m, "holder", r.holder); }
void write_params(Members& m, const req::VaultPut& r) {
    put(m, "program", r.program);
    put(m, "name", r.name);
    put(m, "value_b64", r.value_b64);
    put(m, "allow", r.allow);
    put(m, "confirmed", r.confirmed);
}
void write_params(Members& m, const req::VaultAllow& r) {
    put(m, "program", r.program);
    put(m, "name", r.name);
    put(m, "allow", r.allow);
    put(m, "confirmed", r.confirmed);
}
void write_params(Members& m, const req::VaultPreview& r) {
    put(m, "program", r.program);
    put(m, "name", r.name);
    put(m, "allow", r.allow);
}

}  // namespace

std::string serialize_request(std::string_view id, const Request& request) {
    Json line = Json::object();
    auto& members = line.get_ref<Members&>();
    members.emplace("id", std::string(id));
    members.emplace("op", std::string(op_name(request)));
    std::visit([&](const auto& params) { write_params(members, params); }, request);
    std::string text;
    text.reserve(128);
    append_json(text, line);
    return text;
}

}  // namespace kestrune::protocol
