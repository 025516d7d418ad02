/*
 * Plain value records without behaviour. Each of the five state structs pairs its data with two
 * names, kTag and kInterfaceEvent, which belong to the type: generic code can read them without an
 * object, and they add nothing to an instance. ModelPullWire has no such names, because here it
 * serves only as the element of ModelState's list.
 */
#pragma once
// Snapshots of one area of the service, sent whenever that area changes.
// Defaults are what a missing member reads as (note the `true` ones).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::protocol {

struct NetState {  // the only state event with required fields
    static constexpr std::string_view kTag = "net.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://net-state";
    bool enabled = false;
    bool paused = false;
    std::uint32_t cpu_cores = 0;
    std::uint64_t memory_bytes = 0;
    std::uint32_t max_concurrent = 0;
    bool gpu_allowed = false;
    bool train_allowed = false;
    bool pause_on_battery = true;
    bool on_battery = false;
    bool auto_paused = false;
    bool kill_switch_engaged = false;
    std::uint64_t running_attempts = 0;
};

struct ServeState {
    static constexpr std::string_view kTag = "serve.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://serve-state";
    bool enabled = false;
    bool paused = false;
    std::uint32_t max_concurrent_requests = 0;
    std::uint32_t max_services = 0;
    std::uint64_t kv_quota_bytes = 0;  // 0 = no quota
    bool pause_on_battery = true;
    bool on_battery = false;
    bool auto_paused = false;
    bool kill_switch_engaged = false;
    std::string channel;
    // A plain count here, whereas ModelState uses the same name for a list of pulls.
    std::uint64_t in_flight = 0;
    std::uint64_t active_services = 0;
    std::uint64_t kv_bytes_used = 0;
};

struct MeshState {
    static constexpr std::string_view kTag = "mesh.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://mesh-state";
    bool enabled = false;
    bool exit_node = false;
    // No value and an empty text are different states, so test for presence before reading.
    std::optional<std::string> use_exit;
    // Free text, not an enum: it starts empty, and the compiler checks no spelling it is compared
    // with.
    std::string state;
    std::optional<std::string> address;
    std::optional<std::string> mesh_name;
    std::uint64_t peers_online = 0;
    bool helper_connected = false;
    bool helper_outdated = false;
    bool kill_switch_engaged = false;
    bool wants_up = false;
    std::optional<std::string> last_error;
};

struct PoolState {
    static constexpr std::string_view kTag = "pool.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://pool-state";
    bool enabled = false;
    // A text when present, not a flag. Nothing in the struct ties it to `enabled`, so neither can
    // be inferred from the other.
    std::optional<std::string> listening;
    std::string label;
    std::uint64_t memory_budget_bytes = 0;
    std::uint64_t memory_in_use_bytes = 0;
    bool on_battery = false;
    std::string thermal;
    std::uint64_t plans = 0;  // counts, not lists
    std::uint64_t ready_plans = 0;
    std::uint64_t holding = 0;
    bool kill_switch_engaged = false;
    std::optional<std::string> last_error;
};

// One entry of ModelState::in_flight. total_bytes starts at 0, so a progress share (50 of 200
// bytes is 25 percent) needs a test for zero before dividing.
struct ModelPullWire {
    std::string digest;
    std::string name;
    std::uint64_t have_bytes = 0;
    std::uint64_t total_bytes = 0;
};

struct ModelState {
    static constexpr std::string_view kTag = "model.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://model-state";
    std::uint64_t disk_budget_bytes = 0;  // 0 = no budget
    bool auto_evict = true;
    std::uint64_t resident_count = 0;
    std::uint64_t resident_bytes = 0;
    std::vector<ModelPullWire> in_flight;
    bool kill_switch_engaged = false;
    std::string reason;  // such as "pull_progress"
};

}  // namespace kestrune::protocol
