// Writing a request line and reading a reply line, the two steps every call
// to the service pays. Targets on a small line: <= 1 us to write, <= 2 us to read.
#include <benchmark/benchmark.h>

#include "protocol/line.hpp"
#include "protocol/request.hpp"

namespace kestrune::protocol {
namespace {

constexpr std::string_view kId = "3f1c2a9e-7b4d-4c1e-9a57-0d2b8e6f4a13";

void BM_SerializeApprovalRespond(benchmark::State& state) {
    const Request request = req::ApprovalRespond{.invocation_id = "inv-7f3a9c", .response = "allow_once"};
    for (auto _ : state) benchmark::DoNotOptimize(serialize_request(kId, request));
}
BENCHMARK(BM_SerializeApprovalRespond);

void BM_SerializeGrantsSet(benchmark::State& state) {
    const Request request = req::GrantsSet{
        .capability = "fs.read",
        .mode = "always",
        .paths = PathScopeWire{.roots = {"/home/user/projects"}, .deny_globs = {"**/.ssh/**"}}};
    for (auto _ : state) benchmark::DoNotOptimize(serialize_request(kId, request));
}
BENCHMARK(BM_SerializeGrantsSet);

void BM_SerializeNetSetPatch(benchmark::State& state) {
    const Request request = req::NetSet{.cpu_cores = 4, .memory_bytes = 8589934592, .paused = false};
    for (auto _ : state) benchmark::DoNotOptimize(serialize_request(kId, request));
}
BENCHMARK(BM_SerializeNetSetPatch);

void BM_ClassifyReplyLine(benchmark::State& state) {
    const std::string line =
        R"({"id":"3f1c2a9e-7b4d-4c1e-9a57-0d2b8e6f4a13","ok":true,"result":{"granted":true,"capability":"fs.read"}})";
    for (auto _ : state) benchmark::DoNotOptimize(classify_line(line));
}
BENCHMARK(BM_ClassifyReplyLine);

void BM_ClassifyErrorReplyLine(benchmark::State& state) {
    const std::string line =
        R"({"error":{"code":"unknown_invocation","message":"No such invocation."},"id":"3f1c2a9e-7b4d-4c1e-9a57-0d2b8e6f4a13","ok":false})";
    for (auto _ : state) benchmark::DoNotOptimize(classify_line(line));
}
BENCHMARK(BM_ClassifyErrorReplyLine);

// The same line through the full parse that a line which does not read
// cleanly from its text takes, for comparison in the same run.
template <IncomingLine (*Classify)(std::string_view)>
void BM_ClassifyStateEventLine(benchmark::State& state) {
    const std::string line =
        R"({"event":"net.state","enabled":true,"paused":false,"cpu_cores":4,"memory_bytes":8589934592,)"
        R"("max_concurrent":1,"gpu_allowed":false,"kill_switch_engaged":false,"running_attempts":0})";
    for (auto _ : state) benchmark::DoNotOptimize(Classify(line));
}
BENCHMARK(BM_ClassifyStateEventLine<classify_line>)->Name("BM_ClassifyStateEventLine");
BENCHMARK(BM_ClassifyStateEventLine<classify_parsed_line>)->Name("BM_ClassifyStateEventLineThroughTree");

}  // namespace
}  // namespace kestrune::protocol
