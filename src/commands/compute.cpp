// Compute sharing and networking: lending and hosting, the local model store,
// the compute pool, the mesh settings and the mesh helper's control.
#include "commands/forward.hpp"
#include "commands/tool_commands.hpp"
#include "daemon_ctl/mesh_helper.hpp"

namespace kestrune::commands {
namespace {

using enum WindowRule;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;

// Each row gives a name, a window rule and a builder; the lambdas capture nothing, so they convert
// to the plain function pointer a row holds. No row sets a result shape or an outdated phrase, so
// the reply goes back as it came and no status check comes first. Initialisers in braces run from
// left to right, so the order of the fields is the order of the reads and decides which bad
// argument is reported. Designated fields must also follow the request type's declaration order.
const Forward kComputeForwards[] = {
    {"mesh_get", Any, plain<req::MeshGet>},
    {"mesh_set", Main,
     [](Args& a) -> Request {
         // These reads are optional, so a switch has three states: true, false, and not given when
         // the key is absent or null. Using need instead would force the page to send every
         // setting to change one.
         return req::MeshSet{.enabled = a.maybe<bool>("enabled"),
                             .exit_node = a.maybe<bool>("exitNode"),
                             .use_exit = a.maybe<Text>("useExit"),
                             .clear_exit = a.maybe<bool>("clearExit"),
                             .mesh_dns = a.maybe<bool>("meshDns")};
     }},
    {"models_available", Any,
     [](Args& a) -> Request {
         // All three keys must be present, even for a first page or an unfiltered list. The page
         // size is read as a signed number, so its type alone doesn't rule out negatives.
         return req::ModelsAvailable{.filter = a.need<Text>("filter"),
                                     .page_token = a.need<Text>("pageToken"),
                                     .page_size = a.need<std::int32_t>("pageSize")};
     }},
    {"models_config_set", Main,
     [](Args& a) -> Request {
         // Byte counts are read as 64-bit because 32 bits end at 4294967295, just under 4 GiB; a
         // 50 GiB budget is 53687091200.
         return req::ModelsConfigSet{.disk_budget_bytes = a.maybe<U64>("diskBudgetBytes"),
                                     .auto_evict = a.maybe<bool>("autoEvict")};
     }},
    {"models_list", Any, plain<req::ModelsList>},
    {"models_prune", Main,
     [](Args& a) -> Request {
         // dryRun has no default: leaving it out refuses the call before anything is sent, so a
         // real prune has to be asked for with an explicit false.
         return req::ModelsPrune{.older_than_secs = a.need<U64>("olderThanSecs"), .dry_run = a.need<bool>("dryRun")};
     }},
    {"models_pull", Main,
     [](Args& a) -> Request {
         // Eleven required arguments. If sizeBytes is missing, the remaining reads still run and
         // yield defaults, and the half-filled request is built; prepare then sees the failure and
         // drops it, so it never reaches the bridge. A key with nothing to say, such as
         // mmprojDigest, still has to be sent.
         return req::ModelsPull{.digest = a.need<Text>("digest"),
                                .signature = a.need<Text>("signature"),
                                .signing_kid = a.need<Text>("signingKid"),
                                .name = a.need<Text>("name"),
                                .size_bytes = a.need<U64>("sizeBytes"),
                                .format = a.need<Text>("format"),
                                .family = a.need<Text>("family"),
                                .quantization = a.need<Text>("quantization"),
                                .context_len = a.need<U32>("contextLen"),
                                .license = a.need<Text>("license"),
                                .mmproj_digest = a.need<Text>("mmprojDigest")};
     }},
    {"models_rm", Main,
     [](Args& a) -> Request {
         // cancelOnly is required for the same reason as dryRun above: the page must state which
         // of the two it wants.
         return req::ModelsRm{.digest = a.need<Text>("digest"), .cancel_only = a.need<bool>("cancelOnly")};
     }},
    {"net_get", Any, plain<req::NetGet>},
    {"net_set", Main,
     [](Args& a) -> Request {
         // Nothing here requires at least one setting. A call with no keys still builds a request,
         // with each field empty, and sends it.
         return req::NetSet{.enabled = a.maybe<bool>("enabled"),
                            .cpu_cores = a.maybe<U32>("cpuCores"),
                            .memory_bytes = a.maybe<U64>("memoryBytes"),
                            .max_concurrent = a.maybe<U32>("maxConcurrent"),
                            .gpu_allowed = a.maybe<bool>("gpuAllowed"),
                            .paused = a.maybe<bool>("paused"),
                            .pause_on_battery = a.maybe<bool>("pauseOnBattery"),
                            .train_allowed = a.maybe<bool>("trainAllowed")};
     }},
    {"pool_down", Main, [](Args& a) -> Request { return req::PoolDown{.model = a.need<Text>("model")}; }},
    {"pool_get", Any, plain<req::PoolGet>},
    // An object `model` lends its members to the request; "id" and "op" stay the envelope's.
    {"pool_plan", Main,
     [](Args& a) -> Request {
         // model may be any JSON value, so an explicit null passes this read while a missing key
         // fails it. The device list is required; the headroom may be left out.
         return req::PoolPlan{.model = a.any("model"),
                              .devices = a.need<TextList>("devices"),
                              .kv_headroom_bytes = a.maybe<U64>("kvHeadroomBytes")};
     }},
    {"pool_rm", Main, [](Args& a) -> Request { return req::PoolRm{.model = a.need<Text>("model")}; }},
    {"pool_set", Main,
     [](Args& a) -> Request {
         // The two ports are 16-bit, 0 to 65535, so every port number fits and nothing larger can
         // reach the request.
         return req::PoolSet{.enabled = a.maybe<bool>("enabled"),
                             .memory_budget_bytes = a.maybe<U64>("memoryBudgetBytes"),
                             .auto_budget = a.maybe<bool>("autoBudget"),
                             .listen_port = a.maybe<U16>("listenPort"),
                             .compute_port = a.maybe<U16>("computePort"),
                             .encoding = a.maybe<Text>("encoding"),
                             .pause_on_battery = a.maybe<bool>("pauseOnBattery"),
                             .force_cpu = a.maybe<bool>("forceCpu")};
     }},
    {"pool_status", Any, plain<req::PoolStatus>},
    {"pool_up", Main, [](Args& a) -> Request { return req::PoolUp{.model = a.need<Text>("model")}; }},
    {"serve_get", Any, plain<req::ServeGet>},
    {"serve_set", Main,
     [](Args& a) -> Request {
         // All eighteen settings are optional. For disabledServices an empty list differs from an
         // absent key: the first is a value that names no service, the second is no value. The
         // tick is 32-bit milliseconds, which reaches about 49.7 days, while the idle time before
         // parking is 64-bit. A new setting needs its key here as well as its field in the
         // request, since keys nobody reads are ignored without an error.
         return req::ServeSet{
             .enabled = a.maybe<bool>("enabled"),
             .max_concurrent_requests = a.maybe<U32>("maxConcurrentRequests"),
             .max_services = a.maybe<U32>("maxServices"),
             .kv_quota_bytes = a.maybe<U64>("kvQuotaBytes"),
             .paused = a.maybe<bool>("paused"),
             .pause_on_battery = a.maybe<bool>("pauseOnBattery"),
             .disabled_services = a.maybe<TextList>("disabledServices"),
             .max_resident_machines = a.maybe<U32>("maxResidentMachines"),
             .machine_idle_park_ms = a.maybe<U64>("machineIdleParkMs"),
             .machine_memory_bytes = a.maybe<U64>("machineMemoryBytes"),
             .unattended_tick_ms = a.maybe<U32>("unattendedTickMs"),
             .machine_bandwidth_bytes_per_second = a.maybe<U64>("machineBandwidthBytesPerSecond"),
             .bandwidth_bytes_per_second = a.maybe<U64>("bandwidthBytesPerSecond"),
             .egress_bytes_per_day = a.maybe<U64>("egressBytesPerDay"),
             .machine_gpu = a.maybe<bool>("machineGpu"),
             .machine_gpu_on_battery = a.maybe<bool>("machineGpuOnBattery"),
             .machine_gpu_memory_bytes = a.maybe<U64>("machineGpuMemoryBytes"),
             .machine_gpu_total_bytes = a.maybe<U64>("machineGpuTotalBytes")};
     }},
};

}  // namespace

std::vector<CommandEntry> compute_commands() {
    // The entries point at the rows of the table above, which works because that table has static
    // storage.
    auto entries = forward_entries(kComputeForwards);
    // These three have bodies of their own instead of a request row. The status entry names no
    // rule and so gets Any. For the other two, Main is what command_rules reports.
    entries.insert(entries.end(), {
                                      {"mesh_helper_status", &tool_command<daemon_ctl::mesh_helper_status>},
                                      // These two refuse a caller other than "main" themselves, as tool_failed.
                                      {"mesh_helper_install", &caller_tool_command<daemon_ctl::mesh_helper_install>, Main},
                                      {"mesh_helper_uninstall",
                                       &caller_tool_command<daemon_ctl::mesh_helper_uninstall>, Main},
                                  });
    // The order doesn't matter, as the dispatcher sorts the joined table by name.
    return entries;
}

}  // namespace kestrune::commands
