#pragma once
// Records that the pages hand over whole in a command argument ("params" of the
// model-lab commands, "paths" of the grant command). Members inside a
// record are snake_case, as on the control socket.
//
// Reading is strict and its failure texts are the ones the shell reports:
// "missing field `{}`", "invalid type: {}, expected {}", "invalid value: {},
// expected {}", "invalid length {}, expected {}". Writing turns a record into a
// JSON object; an absent optional field is left out, never written as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json_text.hpp"

namespace kestrune::protocol {

struct BaseModelWire {
    std::optional<std::string> hf_repo;
    std::optional<std::string> revision;
    std::optional<std::string> local_dir;
    std::optional<std::string> force_architecture;
};

struct TrainDatasetWire {
    std::string path;
    std::optional<std::string> format;
    std::optional<double> val_fraction;
};

struct DistillWire {
    std::string teacher;
    std::string prompts_path;
    std::optional<std::string> system;
    std::optional<std::uint64_t> max_tokens;
    std::optional<double> temperature;
    std::optional<std::uint32_t> samples_per_prompt;
};

struct HyperparamsPatch {
    std::optional<std::uint32_t> epochs;
    std::optional<double> learning_rate;
    std::optional<std::uint32_t> batch_size;
    std::optional<std::uint32_t> max_seq_length;
    std::optional<std::uint32_t> gradient_accumulation_steps;
    std::optional<double> warmup_fraction;
    std::optional<double> max_grad_norm;
    std::optional<std::uint32_t> lora_rank;
    std::optional<double> lora_alpha;
    std::optional<std::vector<std::string>> lora_targets;
    std::optional<std::uint32_t> checkpoint_interval;
    std::optional<std::uint32_t> eval_interval;
    std::optional<std::uint64_t> seed;
};

struct TrainExportWire {
    std::string quantization;
};

struct TrainStartParams {
    std::string kind;
    std::string name;
    BaseModelWire base;
    TrainDatasetWire dataset;
    std::optional<DistillWire> distill;
    std::optional<HyperparamsPatch> hyper;
    std::optional<TrainExportWire> export_;  // "export"
    std::optional<bool> dry_run;
};

struct TrainInspectParams {
    std::string path;
    std::optional<std::string> format;
};

struct StudioMessageWire {
    std::string role;
    std::string content;
    std::vector<std::string> images;  // written only when not empty
};

struct StudioSamplingWire {
    std::optional<double> temperature;
    std::optional<double> top_p;
    std::optional<std::uint64_t> top_k;
    std::optional<double> min_p;
    std::optional<double> repeat_penalty;
    std::optional<std::uint64_t> repeat_last_n;
    std::optional<std::uint64_t> seed;
};

struct StudioTraceWire {
    std::uint32_t top_k = 0;
    bool layers = false;
    std::uint32_t buckets = 0;
};

struct StudioChatParams {
    std::string model;
    std::vector<StudioMessageWire> messages;
    std::optional<std::string> system;
    std::optional<StudioSamplingWire> sampling;
    std::optional<std::uint64_t> max_tokens;
    std::optional<StudioTraceWire> trace;
    bool fetch_vocabulary = false;  // written only when true
};

struct StudioPreviewWire {
    std::uint32_t every = 0;
    std::uint32_t max_side = 0;
};

struct StudioImageParams {
    std::string prompt;
    std::optional<std::string> negative_prompt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint32_t> steps;
    std::optional<double> guidance;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> model;
    std::optional<StudioPreviewWire> preview;
};

struct DecideOptionWire {
    std::string label;
    std::optional<std::string> description;
};

struct DecideQuestionWire {
    std::string id;
    std::string type;
    std::string instructions;
    std::vector<DecideOptionWire> options;
};

struct StudioDecideParams {
    std::optional<std::string> model;
    Json state;  // any value, null included, passed on as received
    std::vector<DecideQuestionWire> questions;
    std::optional<bool> allow_any_script;
};

struct PublishStartParams {
    std::string digest;
    std::string name;
    std::string visibility;
    std::string license;
    std::optional<std::string> description;
    std::optional<std::string> family;
    std::optional<std::string> architecture;
    std::optional<std::string> quantization;
    std::optional<std::uint64_t> context_len;
};

struct PathScopeWire {
    std::vector<std::string> roots;
    std::vector<std::string> deny_globs;
};

// Reads a record from a command argument's value (not consumed). Defined for
// the six operation records and PathScopeWire. Free values inside a record
// ("state") are refused when nested deeper than kMaxJsonDepth.
template <class R>
Expected<R, std::string> read_record(const Json& value);

// An optional record argument: no member or null gives no record.
template <class R>
Expected<std::optional<R>, std::string> read_optional_record(const Json* value) {
    if (value == nullptr || value->is_null()) return std::optional<R>{};
    auto record = read_record<R>(*value);
    if (!record) return unexpected(std::move(record).error());
    return std::optional<R>(std::move(*record));
}

// A free value from the pages ("settings", a pool model), checked for depth.
Expected<Json, std::string> read_free_value(const Json& value);

// The record as a JSON object, members sorted.
Json to_wire_json(const TrainStartParams& record);
Json to_wire_json(const TrainInspectParams& record);
Json to_wire_json(const StudioChatParams& record);
Json to_wire_json(const StudioImageParams& record);
Json to_wire_json(const StudioDecideParams& record);
Json to_wire_json(const PublishStartParams& record);
Json to_wire_json(const PathScopeWire& record);

}  // namespace kestrune::protocol
