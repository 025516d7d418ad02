/*
 * Describes as data how each page record maps to JSON, then ties the generic reader and writer to
 * those descriptions. A FieldTable pairs each key with a member pointer and a rule for absence;
 * read_record fills a record through its table, and to_wire_json turns a filled record back into a
 * JSON object. The same table serves both directions, so renaming a key here changes both what a
 * page must send and what goes out.
 */
#include "protocol/records.hpp"

#include "protocol/field_reader.hpp"

namespace kestrune::protocol {
namespace fields {

// Nested records come before the records that hold them.

template <>
struct FieldTable<BaseModelWire> {
    using R = BaseModelWire;
    // Fixed text for failure messages. It is a literal and not derived from the type, so renaming
    // the C++ struct leaves the reported text as it was.
    static constexpr std::string_view expecting = "struct BaseModelWire";
    // With all members optional, an empty object is a valid base and is written back as an empty
    // object. No rule here asks for a repository or a local directory.
    static constexpr Field<R> fields[] = {
        optional<&R::hf_repo>("hf_repo"),
        optional<&R::revision>("revision"),
        optional<&R::local_dir>("local_dir"),
        optional<&R::force_architecture>("force_architecture"),
    };
};

template <>
struct FieldTable<TrainDatasetWire> {
    using R = TrainDatasetWire;
    static constexpr std::string_view expecting = "struct TrainDatasetWire";
    // Only the path must be given: {"path":"a"} reads, and writes back as that same single member.
    static constexpr Field<R> fields[] = {
        required<&R::path>("path"),
        optional<&R::format>("format"),
        optional<&R::val_fraction>("val_fraction"),
    };
};

template <>
struct FieldTable<DistillWire> {
    using R = DistillWire;
    static constexpr std::string_view expecting = "struct DistillWire";
    // A distill object needs both teacher and prompts_path; the sampling members may be missing
    // and are then not written.
    static constexpr Field<R> fields[] = {
        required<&R::teacher>("teacher"),
        required<&R::prompts_path>("prompts_path"),
        optional<&R::system>("system"),
        optional<&R::max_tokens>("max_tokens"),
        optional<&R::temperature>("temperature"),
        optional<&R::samples_per_prompt>("samples_per_prompt"),
    };
};

// A patch: a member that was not given stays an empty optional and does not reach the output. That
// differs from a given zero, so "seed":0 is read and written while a missing seed leaves no trace.
template <>
struct FieldTable<HyperparamsPatch> {
    using R = HyperparamsPatch;
    static constexpr std::string_view expecting = "struct HyperparamsPatch";
    static constexpr Field<R> fields[] = {
        optional<&R::epochs>("epochs"),
        optional<&R::learning_rate>("learning_rate"),
        optional<&R::batch_size>("batch_size"),
        optional<&R::max_seq_length>("max_seq_length"),
        optional<&R::gradient_accumulation_steps>("gradient_accumulation_steps"),
        optional<&R::warmup_fraction>("warmup_fraction"),
        optional<&R::max_grad_norm>("max_grad_norm"),
        optional<&R::lora_rank>("lora_rank"),
        optional<&R::lora_alpha>("lora_alpha"),
        optional<&R::lora_targets>("lora_targets"),
        optional<&R::checkpoint_interval>("checkpoint_interval"),
        optional<&R::eval_interval>("eval_interval"),
        optional<&R::seed>("seed"),
    };
};

template <>
struct FieldTable<TrainExportWire> {
    using R = TrainExportWire;
    static constexpr std::string_view expecting = "struct TrainExportWire";
    // The one member is required, so "export":{} fails with "missing field `quantization`", while
    // a start request without "export" is accepted.
    static constexpr Field<R> fields[] = {required<&R::quantization>("quantization")};
};

template <>
struct FieldTable<TrainStartParams> {
    using R = TrainStartParams;
    static constexpr std::string_view expecting = "struct TrainStartParams";
    // `export` is a C++ keyword, hence the member export_ under the key "export". "base" is
    // required although its own members are all optional: "base":{} passes, but leaving "base" out
    // fails with "missing field `base`".
    static constexpr Field<R> fields[] = {
        required<&R::kind>("kind"),
        required<&R::name>("name"),
        required<&R::base>("base"),
        required<&R::dataset>("dataset"),
        optional<&R::distill>("distill"),
        optional<&R::hyper>("hyper"),
        optional<&R::export_>("export"),
        optional<&R::dry_run>("dry_run"),
    };
};

template <>
struct FieldTable<TrainInspectParams> {
    using R = TrainInspectParams;
    static constexpr std::string_view expecting = "struct TrainInspectParams";
    // The format may be left out, and is then missing from the written record too, so the receiver
    // sees that none was chosen.
    static constexpr Field<R> fields[] = {
        required<&R::path>("path"),
        optional<&R::format>("format"),
    };
};

template <>
struct FieldTable<StudioMessageWire> {
    using R = StudioMessageWire;
    static constexpr std::string_view expecting = "struct StudioMessageWire";
    // An empty image list is dropped on writing, so a text-only message goes out with just role
    // and content.
    static constexpr Field<R> fields[] = {
        required<&R::role>("role"),
        required<&R::content>("content"),
        defaulted<&R::images>("images", Emit::OmitIfEmpty),
    };
};

template <>
struct FieldTable<StudioSamplingWire> {
    using R = StudioSamplingWire;
    static constexpr std::string_view expecting = "struct StudioSamplingWire";
    // Each setting is optional on its own, so a chat can override the temperature and leave the
    // other samplers unmentioned.
    static constexpr Field<R> fields[] = {
        optional<&R::temperature>("temperature"),
        optional<&R::top_p>("top_p"),
        optional<&R::top_k>("top_k"),
        optional<&R::min_p>("min_p"),
        optional<&R::repeat_penalty>("repeat_penalty"),
        optional<&R::repeat_last_n>("repeat_last_n"),
        optional<&R::seed>("seed"),
    };
};

template <>
struct FieldTable<StudioTraceWire> {
    using R = StudioTraceWire;
    static constexpr std::string_view expecting = "struct StudioTraceWire";
    // These are plain members, not optionals, so once read, a key that was missing can't be told
    // from one that was given as zero or false. Unlike images, they carry no omit rule.
    static constexpr Field<R> fields[] = {
        defaulted<&R::top_k>("top_k"),
        defaulted<&R::layers>("layers"),
        defaulted<&R::buckets>("buckets"),
    };
};

template <>
struct FieldTable<StudioChatParams> {
    using R = StudioChatParams;
    static constexpr std::string_view expecting = "struct StudioChatParams";
    // A false fetch_vocabulary is not written, so only a request that wants it mentions the key.
    // The nested sampling and trace records are read and written through their own tables above.
    static constexpr Field<R> fields[] = {
        required<&R::model>("model"),
        required<&R::messages>("messages"),
        optional<&R::system>("system"),
        optional<&R::sampling>("sampling"),
        optional<&R::max_tokens>("max_tokens"),
        optional<&R::trace>("trace"),
        defaulted<&R::fetch_vocabulary>("fetch_vocabulary", Emit::OmitIfFalse),
    };
};

template <>
struct FieldTable<StudioPreviewWire> {
    using R = StudioPreviewWire;
    static constexpr std::string_view expecting = "struct StudioPreviewWire";
    // Whether a preview is wanted at all is told by the optional member in StudioImageParams, not
    // by zeros in this record.
    static constexpr Field<R> fields[] = {
        defaulted<&R::every>("every"),
        defaulted<&R::max_side>("max_side"),
    };
};

template <>
struct FieldTable<StudioImageParams> {
    using R = StudioImageParams;
    static constexpr std::string_view expecting = "struct StudioImageParams";
    // Width and height must be given and fit 32 unsigned bits; this table sets no smaller limit on
    // them.
    static constexpr Field<R> fields[] = {
        required<&R::prompt>("prompt"),
        optional<&R::negative_prompt>("negative_prompt"),
        required<&R::width>("width"),
        required<&R::height>("height"),
        optional<&R::steps>("steps"),
        optional<&R::guidance>("guidance"),
        optional<&R::seed>("seed"),
        optional<&R::model>("model"),
        optional<&R::preview>("preview"),
    };
};

template <>
struct FieldTable<DecideOptionWire> {
    using R = DecideOptionWire;
    static constexpr std::string_view expecting = "struct DecideOptionWire";
    // A label alone is enough for an option; a missing description stays out of the written
    // object.
    static constexpr Field<R> fields[] = {
        required<&R::label>("label"),
        optional<&R::description>("description"),
    };
};

template <>
struct FieldTable<DecideQuestionWire> {
    using R = DecideQuestionWire;
    static constexpr std::string_view expecting = "struct DecideQuestionWire";
    // Options may be missing, which suits a question that offers none. The table does not compare
    // "type" with "options", so a mismatch between them passes here.
    static constexpr Field<R> fields[] = {
        required<&R::id>("id"),
        required<&R::type>("type"),
        required<&R::instructions>("instructions"),
        defaulted<&R::options>("options"),
    };
};

template <>
struct FieldTable<StudioDecideParams> {
    using R = StudioDecideParams;
    static constexpr std::string_view expecting = "struct StudioDecideParams";
    // "state" must be present, but null counts as a value for it: "state":null reads, a missing
    // "state" fails. It is also the member to which the depth limit on free values applies.
    static constexpr Field<R> fields[] = {
        optional<&R::model>("model"),
        required<&R::state>("state"),
        required<&R::questions>("questions"),
        optional<&R::allow_any_script>("allow_any_script"),
    };
};

template <>
struct FieldTable<PublishStartParams> {
    using R = PublishStartParams;
    static constexpr std::string_view expecting = "struct PublishStartParams";
    // The first four members are required as text only. An unknown visibility or licence word
    // passes this table, since no list of accepted words is kept here.
    static constexpr Field<R> fields[] = {
        required<&R::digest>("digest"),
        required<&R::name>("name"),
        required<&R::visibility>("visibility"),
        required<&R::license>("license"),
        optional<&R::description>("description"),
        optional<&R::family>("family"),
        optional<&R::architecture>("architecture"),
        optional<&R::quantization>("quantization"),
        optional<&R::context_len>("context_len"),
    };
};

template <>
struct FieldTable<PathScopeWire> {
    using R = PathScopeWire;
    static constexpr std::string_view expecting = "struct PathScopeWire";
    // The roots key must be there, while deny_globs may be left out and then gives an empty list.
    static constexpr Field<R> fields[] = {
        required<&R::roots>("roots"),
        defaulted<&R::deny_globs>("deny_globs"),
    };
};

}  // namespace fields

// Defined here and not in the header, since it needs the field tables, which other modules do not
// see.
template <class R>
Expected<R, std::string> read_record(const Json& value) {
    // The page's value is only read, never changed: kPageValue does not consume.
    return fields::read_as<R>(const_cast<Json&>(value), fields::kPageValue);
}

// Each record that other source files read needs a line here. Without one, a call to read_record
// or read_optional_record still compiles against the header but fails at link time. Nested records
// need none, as they are read through their holder.
template Expected<TrainStartParams, std::string> read_record<TrainStartParams>(const Json&);
template Expected<TrainInspectParams, std::string> read_record<TrainInspectParams>(const Json&);
template Expected<StudioChatParams, std::string> read_record<StudioChatParams>(const Json&);
template Expected<StudioImageParams, std::string> read_record<StudioImageParams>(const Json&);
template Expected<StudioDecideParams, std::string> read_record<StudioDecideParams>(const Json&);
template Expected<PublishStartParams, std::string> read_record<PublishStartParams>(const Json&);
template Expected<PathScopeWire, std::string> read_record<PathScopeWire>(const Json&);

// Depth is checked before the value is copied, so an over-deep value is refused without a deep
// copy being made. On success the caller gets its own Json.
Expected<Json, std::string> read_free_value(const Json& value) {
    if (!json_depth_within(value)) return unexpected(depth_error_text());
    return value;
}

// One overload for each top-level record, the same seven that read_record is instantiated for. A
// new command record needs its table, an instantiation and an overload here, with matching
// declarations in the header.
Json to_wire_json(const TrainStartParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const TrainInspectParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const StudioChatParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const StudioImageParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const StudioDecideParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const PublishStartParams& record) { return fields::record_to_json(record); }
Json to_wire_json(const PathScopeWire& record) { return fields::record_to_json(record); }

}  // namespace kestrune::protocol
