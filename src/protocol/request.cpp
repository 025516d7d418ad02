#include "protocol/request.hpp"

#include <algorithm>
#include <forward_list>
#include <type_traits>

namespace kestrune::protocol {
namespace {

// The members of one request line, collected as references to the request's
// own fields and written once, sorted: no JSON tree is built for the line.
class LineBuilder {
public:
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, std::string_view, const Json*,
                               const std::vector<std::string>*>;

    LineBuilder() { members_.reserve(24); }

    void put(std::string_view key, Value value) {
        members_.push_back({key, members_.size(), std::move(value)});
    }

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

LineBuilder::Value wire(LineBuilder&, const std::string& v) { return std::string_view(v); }
LineBuilder::Value wire(LineBuilder&, bool v) { return v; }
LineBuilder::Value wire(LineBuilder&, const Json& v) { return &v; }
LineBuilder::Value wire(LineBuilder&, const std::vector<std::string>& v) { return &v; }
LineBuilder::Value wire(LineBuilder& m, const PathScopeWire& v) { return &m.keep(to_wire_json(v)); }
template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
LineBuilder::Value wire(LineBuilder&, I v) {
    if constexpr (std::is_signed_v<I>) return static_cast<std::int64_t>(v);
    else return static_cast<std::uint64_t>(v);
}

template <class T>
void put(LineBuilder& m, std::string_view key, const T& value) {
    m.put(key, wire(m, value));
}

void put(LineBuilder& m, std::string_view key, const char* constant) { m.put(key, std::string_view(constant)); }

template <class T>
void put_if_given(LineBuilder& m, std::string_view key, const std::optional<T>& value) {
    if (value) put(m, key, *value);
}

template <class T>
void put_or_null(LineBuilder& m, std::string_view key, const std::optional<T>& value) {
    if (value) put(m, key, *value);
    else m.put(key, nullptr);
}

void merge_top_level(LineBuilder& m, const Json& object) { m.merge_top_level(object); }

template <class R>
void merge_record(LineBuilder& m, const R& record) {
    m.merge_top_level(m.keep(to_wire_json(record)));
}

template <class T>
    requires std::is_empty_v<T>
void write_params(LineBuilder&, const T&) {}

void write_params(LineBuilder& m, const req::GrantsSet& r) {
    put(m, "capability", r.capability);
    put(m, "mode", r.mode);
    put_or_null(m, "paths", r.paths);
}
void write_params(LineBuilder& m, const req::GrantsRevoke& r) { put(m, "capability", r.capability); }
void write_params(LineBuilder& m, const req::AuditRecent& r) { put(m, "limit", r.limit); }
void write_params(LineBuilder& m, const req::KillswitchSet& r) { put(m, "engaged", r.engaged); }

void write_params(LineBuilder& m, const req::NetSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "cpu_cores", r.cpu_cores);
    put_if_given(m, "memory_bytes", r.memory_bytes);
    put_if_given(m, "max_concurrent", r.max_concurrent);
    put_if_given(m, "gpu_allowed", r.gpu_allowed);
    put_if_given(m, "paused", r.paused);
    put_if_given(m, "pause_on_battery", r.pause_on_battery);
    put_if_given(m, "train_allowed", r.train_allowed);
}

void write_params(LineBuilder& m, const req::MeshSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "exit_node", r.exit_node);
    put_if_given(m, "use_exit", r.use_exit);
    put_if_given(m, "clear_exit", r.clear_exit);
    put_if_given(m, "mesh_dns", r.mesh_dns);
}

void write_params(LineBuilder& m, const req::PoolSet& r) {
    put_if_given(m, "enabled", r.enabled);
    put_if_given(m, "memory_budget_bytes", r.memory_budget_bytes);
    put_if_given(m, "auto_budget", r.auto_budget);
    put_if_given(m, "listen_port", r.listen_port);
    put_if_given(m, "compute_port", r.compute_port);
    put_if_given(m, "encoding", r.encoding);
    put_if_given(m, "pause_on_battery", r.pause_on_battery);
    put_if_given(m, "force_cpu", r.force_cpu);
}

void write_params(LineBuilder& m, const req::PoolPlan& r) {
    merge_top_level(m, r.model);
    // The operation's own keys come after the merge and win over the model's.
    put(m, "devices", r.devices);
    put_if_given(m, "kv_headroom_bytes", r.kv_headroom_bytes);
}

void write_params(LineBuilder& m, const req::PoolUp& r) { put(m, "model", r.model); }
void write_params(LineBuilder& m, const req::PoolDown& r) { put(m, "model", r.model); }
void write_params(LineBuilder& m, const req::PoolRm& r) { put(m, "model", r.model); }

void write_params(LineBuilder& m, const req::ServeSet& r) {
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

void write_params(LineBuilder& m, const req::ModelsAvailable& r) {
    put(m, "filter", r.filter);
    put(m, "page_token", r.page_token);
    put(m, "page_size", r.page_size);
}

void write_params(LineBuilder& m, const req::ModelsPull& r) {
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

void write_params(LineBuilder& m, const req::ModelsRm& r) {
    put(m, "digest", r.digest);
    put(m, "cancel_only", r.cancel_only);
}
void write_params(LineBuilder& m, const req::ModelsPrune& r) {
    put(m, "older_than_secs", r.older_than_secs);
    put(m, "dry_run", r.dry_run);
}
void write_params(LineBuilder& m, const req::ModelsConfigSet& r) {
    put_if_given(m, "disk_budget_bytes", r.disk_budget_bytes);
    put_if_given(m, "auto_evict", r.auto_evict);
}

void write_params(LineBuilder& m, const req::ApprovalRespond& r) {
    put(m, "invocation_id", r.invocation_id);
    put(m, "response", r.response);
}
void write_params(LineBuilder& m, const req::HostActionRespond& r) {
    put(m, "request_id", r.request_id);
    put(m, "response", r.response);
    put_or_null(m, "note", r.note);
}
void write_params(LineBuilder& m, const req::SignInRespond& r) {
    put(m, "sign_in_id", r.sign_in_id);
    put(m, "approve", r.approve);
    put_or_null(m, "chosen_number", r.chosen_number);
}
void write_params(LineBuilder& m, const req::FrontEndIdentify& r) { put(m, "secret", r.secret); }
void write_params(LineBuilder& m, const req::PluginsSetEnabled& r) {
    put(m, "plugin_id", r.plugin_id);
    put(m, "enabled", r.enabled);
}
void write_params(LineBuilder& m, const req::PluginsConfigure& r) {
    put(m, "plugin_id", r.plugin_id);
    put(m, "settings", r.settings);
}
void write_params(LineBuilder& m, const req::Enroll& r) {
    put(m, "hub_root_domain", r.hub_root_domain);
    put(m, "pairing_code", r.pairing_code);
    put(m, "display_name", r.display_name);
}
void write_params(LineBuilder& m, const req::Deenroll& r) { put(m, "force", r.force); }

void write_params(LineBuilder& m, const req::StudioChat& r) { merge_record(m, r.params); }
void write_params(LineBuilder& m, const req::StudioImage& r) { merge_record(m, r.params); }
void write_params(LineBuilder& m, const req::StudioDecide& r) { merge_record(m, r.params); }
void write_params(LineBuilder& m, const req::TrainInspect& r) { merge_record(m, r.params); }
void write_params(LineBuilder& m, const req::TrainStart& r) { merge_record(m, r.params); }
void write_params(LineBuilder& m, const req::PublishStart& r) { merge_record(m, r.params); }

void write_params(LineBuilder& m, const req::StudioCancel& r) { put(m, "run_id", r.run_id); }
void write_params(LineBuilder& m, const req::ModelsPictures& r) {
    put(m, "action", "accept");
    put(m, "name", r.name);
    put(m, "license", r.license);
    put(m, "accept_license", true);
}

void write_params(LineBuilder& m, const req::TrainGet& r) { put(m, "job_id", r.job_id); }
void write_params(LineBuilder& m, const req::TrainStop& r) { put(m, "job_id", r.job_id); }
void write_params(LineBuilder& m, const req::TrainResume& r) { put(m, "job_id", r.job_id); }
void write_params(LineBuilder& m, const req::TrainRm& r) {
    put(m, "job_id", r.job_id);
    put(m, "delete_files", r.delete_files);
}
void write_params(LineBuilder& m, const req::PublishCancel& r) { put(m, "job_id", r.job_id); }
void write_params(LineBuilder& m, const req::PublishVisibility& r) {
    put(m, "name", r.name);
    put(m, "visibility", r.visibility);
}
void write_params(LineBuilder& m, const req::PublishWithdraw& r) { put(m, "name", r.name); }

void write_params(LineBuilder& m, const req::MachinesConsoleOpen& r) {
    put(m, "service_id", r.service_id);
    put(m, "cols", r.cols);
    put(m, "rows", r.rows);
}
void write_params(LineBuilder& m, const req::MachinesConsoleInput& r) {
    put(m, "console", r.console);
    put(m, "b64", r.b64);
    if (r.cols && r.rows) {  // a size is only meaningful whole
        put(m, "cols", *r.cols);
        put(m, "rows", *r.rows);
    }
}
void write_params(LineBuilder& m, const req::MachinesConsolePoll& r) {
    put(m, "console", r.console);
    put(m, "since", r.since);
    put(m, "wait_ms", r.wait_ms);
}
void write_params(LineBuilder& m, const req::MachinesConsoleClose& r) { put(m, "console", r.console); }

// Where a secret lives: the same four keys for putting and removing it.
template <class R>
void put_secret_place(LineBuilder& m, const R& r) {
    put(m, "target", r.target);
    put_if_given(m, "service_id", r.service_id);
    put(m, "program", r.program);
    put(m, "name", r.name);
}
void write_params(LineBuilder& m, const req::SecretsPut& r) {
    put_secret_place(m, r);
    put(m, "value_b64", r.value_b64);
    put(m, "from", "app");
}
void write_params(LineBuilder& m, const req::SecretsRemove& r) { put_secret_place(m, r); }
void write_params(LineBuilder& m, const req::SecretsForget& r) { put(m, "service_id", r.service_id); }

void write_params(LineBuilder& m, const req::KeeperSet& r) { put(m, "enabled", r.enabled); }
void write_params(LineBuilder& m, const req::KeeperKeyCreate& r) {
    put(m, "name", r.name);
    put(m, "kind", r.kind);
}
void write_params(LineBuilder& m, const req::KeeperKeyRemove& r) { put(m, "name", r.name); }
void write_params(LineBuilder& m, const req::KeeperAudit& r) { put_if_given(m, "limit", r.limit); }
void write_params(LineBuilder& m, const req::KeeperAllow& r) {
    put(m, "request", r.request);
    put(m, "once", r.once);
}
void write_params(LineBuilder& m, const req::KeeperRevoke& r) { put(m, "grant", r.grant); }
void write_params(LineBuilder& m, const req::KeeperUnstop& r) {
    put(m, "program", r.program);
    put(m, "machine", r.machine);
}
void write_params(LineBuilder& m, const req::KeeperRespond& r) {
    put(m, "prompt", r.prompt);
    put(m, "answer", r.answer);
}

void write_params(LineBuilder& m, const req::VaultRuns& r) { put_if_given(m, "limit", r.limit); }
void write_params(LineBuilder& m, const req::VaultKey& r) { put_if_given(m, "holder", r.holder); }
// A vault entry and the programs allowed to use it, shared by put, allow and preview.
template <class R>
void put_vault_entry(LineBuilder& m, const R& r) {
    put(m, "program", r.program);
    put(m, "name", r.name);
    put(m, "allow", r.allow);
}
void write_params(LineBuilder& m, const req::VaultPut& r) {
    put_vault_entry(m, r);
    put(m, "value_b64", r.value_b64);
    put(m, "confirmed", r.confirmed);
}
void write_params(LineBuilder& m, const req::VaultAllow& r) {
    put_vault_entry(m, r);
    put(m, "confirmed", r.confirmed);
}
void write_params(LineBuilder& m, const req::VaultPreview& r) { put_vault_entry(m, r); }

}  // namespace

std::string serialize_request(std::string_view id, const Request& request) {
    LineBuilder line;
    line.put("id", id);
    line.put("op", op_name(request));
    std::visit([&](const auto& params) { write_params(line, params); }, request);
    return line.write();
}

}  // namespace kestrune::protocol
