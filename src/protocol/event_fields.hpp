/*
 * Maps JSON names to struct members for the event records and the records nested in them, and says
 * how strictly each member is read. The generic readers and writers in field_reader.hpp loop over
 * these tables, so they neither read nor write a member that is not listed. Table order fixes the
 * positions of the array form and decides which missing required field is reported first. Text for
 * the pages is sorted by name instead, so it does not depend on that order.
 */
#pragma once
// Field tables of the service events and the records inside them. Internal to
// the protocol module; nested records come before the records that hold them.
#include "protocol/events.hpp"
#include "protocol/field_reader.hpp"

namespace kestrune::protocol::fields {

// Not an alternative of Event, so no tag selects it. It must be visible before a table whose
// record holds it, because that table instantiates the member's codec and the record codec applies
// only where a FieldTable exists.
template <>
struct FieldTable<AttributionWire> {
    using R = AttributionWire;
    // Used in failures when the value is neither object nor array, or an array is too short: null
    // gives "invalid type: null, expected struct AttributionWire".
    static constexpr std::string_view expecting = "struct AttributionWire";
    static constexpr Field<R> fields[] = {
        required<&R::origin>("origin"),
        required<&R::actor_name>("actor_name"),
        required<&R::surface>("surface"),
        required<&R::stated_reason>("stated_reason"),
    };
};

template <>
struct FieldTable<ApprovalRequest> {
    using R = ApprovalRequest;
    static constexpr std::string_view expecting = "struct variant Event::ApprovalRequest";
    // The one optional field is last, so an array form of seven values is complete and leaves the
    // timeout without a value. Six values stop at allow_remember with "invalid length 6, expected
    // struct variant Event::ApprovalRequest with 8 elements".
    static constexpr Field<R> fields[] = {
        required<&R::invocation_id>("invocation_id"),
        required<&R::capability>("capability"),
        required<&R::description>("description"),
        required<&R::risk>("risk"),
        required<&R::params_summary>("params_summary"),
        required<&R::attribution>("attribution"),
        required<&R::allow_remember>("allow_remember"),
        optional<&R::prompt_timeout_seconds>("prompt_timeout_seconds"),
    };
};

template <>
struct FieldTable<HostActionRequest> {
    using R = HostActionRequest;
    static constexpr std::string_view expecting = "struct variant Event::HostActionRequest";
    // Unlike in ApprovalRequest, the timeout is defaulted: a missing one keeps the struct's
    // initial value, and a null goes to the member's codec instead of being skipped.
    static constexpr Field<R> fields[] = {
        required<&R::request_id>("request_id"),
        required<&R::action>("action"),
        defaulted<&R::note>("note"),
        defaulted<&R::requested_at_unix_ms>("requested_at_unix_ms"),
        defaulted<&R::prompt_timeout_seconds>("prompt_timeout_seconds"),
    };
};

template <>
struct FieldTable<KeeperRequest> {
    using R = KeeperRequest;
    static constexpr std::string_view expecting = "struct variant Event::KeeperRequest";
    // Only the first three must be present. A new field belongs at the end, since inserting one
    // earlier shifts every later position in the array form.
    static constexpr Field<R> fields[] = {
        required<&R::id>("id"),
        required<&R::title>("title"),
        required<&R::body>("body"),
        defaulted<&R::reassurance>("reassurance"),
        defaulted<&R::show_label>("show_label"),
        defaulted<&R::preview>("preview"),
        defaulted<&R::stop_label>("stop_label"),
        defaulted<&R::program_name>("program_name"),
        defaulted<&R::machine_label>("machine_label"),
        defaulted<&R::machine_persona>("machine_persona"),
        defaulted<&R::key>("key"),
        defaulted<&R::op>("op"),
        defaulted<&R::bytes>("bytes"),
        defaulted<&R::timeout_seconds>("timeout_seconds"),
    };
};

// Read in place of SignInRequest, which only wraps this payload and has no table of its own;
// BodyOf in events.cpp makes the switch.
template <>
struct FieldTable<SignInRequestPayload> {
    using R = SignInRequestPayload;
    static constexpr std::string_view expecting = "struct SignInRequestPayload";
    static constexpr Field<R> fields[] = {
        required<&R::sign_in_id>("sign_in_id"),
        required<&R::choices>("choices"),
        defaulted<&R::browser>("browser"),
        defaulted<&R::ip_address>("ip_address"),
        defaulted<&R::signing_in_to>("signing_in_to"),
        defaulted<&R::requested_at_unix_ms>("requested_at_unix_ms"),
        defaulted<&R::expires_at_unix_ms>("expires_at_unix_ms"),
        defaulted<&R::expires_in_ms>("expires_in_ms"),
    };
};

template <>
struct FieldTable<ApprovalResolved> {
    using R = ApprovalResolved;
    static constexpr std::string_view expecting = "struct variant Event::ApprovalResolved";
    // An array form holding just the tag fails with "invalid length 0, expected struct variant
    // Event::ApprovalResolved with 1 elements".
    static constexpr Field<R> fields[] = {required<&R::invocation_id>("invocation_id")};
};

template <>
struct FieldTable<HostActionResolved> {
    using R = HostActionResolved;
    static constexpr std::string_view expecting = "struct variant Event::HostActionResolved";
    // A missing outcome reads as an empty string, the member's initial value, so it cannot be told
    // from an outcome that was sent empty.
    static constexpr Field<R> fields[] = {
        required<&R::request_id>("request_id"),
        defaulted<&R::outcome>("outcome"),
    };
};

template <>
struct FieldTable<KeeperResolved> {
    using R = KeeperResolved;
    static constexpr std::string_view expecting = "struct variant Event::KeeperResolved";
    // A null answer is an error, not an absent one, because only Presence::Optional skips null:
    // "invalid type: null, expected a string".
    static constexpr Field<R> fields[] = {
        required<&R::id>("id"),
        defaulted<&R::answer>("answer"),
    };
};

template <>
struct FieldTable<SignInResolved> {
    using R = SignInResolved;
    static constexpr std::string_view expecting = "struct variant Event::SignInResolved";
    static constexpr Field<R> fields[] = {
        required<&R::sign_in_id>("sign_in_id"),
        defaulted<&R::outcome>("outcome"),
    };
};

template <>
struct FieldTable<SessionState> {
    using R = SessionState;
    static constexpr std::string_view expecting = "struct variant Event::SessionState";
    static constexpr Field<R> fields[] = {required<&R::state>("state")};
};

template <>
struct FieldTable<InvocationFinished> {
    using R = InvocationFinished;
    static constexpr std::string_view expecting = "struct variant Event::InvocationFinished";
    // All four are required, even prompted_user, whose member starts as false: a line without it
    // fails instead of reading as false.
    static constexpr Field<R> fields[] = {
        required<&R::invocation_id>("invocation_id"),
        required<&R::capability>("capability"),
        required<&R::outcome>("outcome"),
        required<&R::prompted_user>("prompted_user"),
    };
};

template <>
struct FieldTable<NetState> {
    using R = NetState;
    static constexpr std::string_view expecting = "struct variant Event::NetState";
    // Required fields follow defaulted ones here, so the array form must reach the last field.
    // With six values, indices 6 to 9 are passed over as defaulted and kill_switch_engaged fails
    // at index 10: "invalid length 10, expected struct variant Event::NetState with 12 elements".
    static constexpr Field<R> fields[] = {
        required<&R::enabled>("enabled"),
        required<&R::paused>("paused"),
        required<&R::cpu_cores>("cpu_cores"),
        required<&R::memory_bytes>("memory_bytes"),
        required<&R::max_concurrent>("max_concurrent"),
        required<&R::gpu_allowed>("gpu_allowed"),
        defaulted<&R::train_allowed>("train_allowed"),
        defaulted<&R::pause_on_battery>("pause_on_battery"),
        defaulted<&R::on_battery>("on_battery"),
        defaulted<&R::auto_paused>("auto_paused"),
        required<&R::kill_switch_engaged>("kill_switch_engaged"),
        required<&R::running_attempts>("running_attempts"),
    };
};

template <>
struct FieldTable<ServeState> {
    using R = ServeState;
    static constexpr std::string_view expecting = "struct variant Event::ServeState";
    // Nothing is required, so a line with only its tag yields the initial values. A present field
    // of the wrong kind still fails the whole event.
    static constexpr Field<R> fields[] = {
        defaulted<&R::enabled>("enabled"),
        defaulted<&R::paused>("paused"),
        defaulted<&R::max_concurrent_requests>("max_concurrent_requests"),
        defaulted<&R::max_services>("max_services"),
        defaulted<&R::kv_quota_bytes>("kv_quota_bytes"),
        defaulted<&R::pause_on_battery>("pause_on_battery"),
        defaulted<&R::on_battery>("on_battery"),
        defaulted<&R::auto_paused>("auto_paused"),
        defaulted<&R::kill_switch_engaged>("kill_switch_engaged"),
        defaulted<&R::channel>("channel"),
        defaulted<&R::in_flight>("in_flight"),
        defaulted<&R::active_services>("active_services"),
        defaulted<&R::kv_bytes_used>("kv_bytes_used"),
    };
};

template <>
struct FieldTable<MeshState> {
    using R = MeshState;
    static constexpr std::string_view expecting = "struct variant Event::MeshState";
    // NullIfAbsent keeps the four optional names in the page text. With the default, OmitIfAbsent,
    // a mesh without an address would lose that member instead of showing null.
    static constexpr Field<R> fields[] = {
        defaulted<&R::enabled>("enabled"),
        defaulted<&R::exit_node>("exit_node"),
        optional<&R::use_exit>("use_exit", Emit::NullIfAbsent),
        defaulted<&R::state>("state"),
        optional<&R::address>("address", Emit::NullIfAbsent),
        optional<&R::mesh_name>("mesh_name", Emit::NullIfAbsent),
        defaulted<&R::peers_online>("peers_online"),
        defaulted<&R::helper_connected>("helper_connected"),
        defaulted<&R::helper_outdated>("helper_outdated"),
        defaulted<&R::kill_switch_engaged>("kill_switch_engaged"),
        defaulted<&R::wants_up>("wants_up"),
        optional<&R::last_error>("last_error", Emit::NullIfAbsent),
    };
};

template <>
struct FieldTable<PoolState> {
    using R = PoolState;
    static constexpr std::string_view expecting = "struct variant Event::PoolState";
    static constexpr Field<R> fields[] = {
        defaulted<&R::enabled>("enabled"),
        optional<&R::listening>("listening", Emit::NullIfAbsent),
        defaulted<&R::label>("label"),
        defaulted<&R::memory_budget_bytes>("memory_budget_bytes"),
        defaulted<&R::memory_in_use_bytes>("memory_in_use_bytes"),
        defaulted<&R::on_battery>("on_battery"),
        defaulted<&R::thermal>("thermal"),
        defaulted<&R::plans>("plans"),
        defaulted<&R::ready_plans>("ready_plans"),
        defaulted<&R::holding>("holding"),
        defaulted<&R::kill_switch_engaged>("kill_switch_engaged"),
        optional<&R::last_error>("last_error", Emit::NullIfAbsent),
    };
};

template <>
struct FieldTable<ModelPullWire> {
    using R = ModelPullWire;
    static constexpr std::string_view expecting = "struct ModelPullWire";
    // With no required field, an empty object is a valid record. The array form is read only
    // through the tree, since the record codec's take accepts just text starting with a brace.
    static constexpr Field<R> fields[] = {
        defaulted<&R::digest>("digest"),
        defaulted<&R::name>("name"),
        defaulted<&R::have_bytes>("have_bytes"),
        defaulted<&R::total_bytes>("total_bytes"),
    };
};

template <>
struct FieldTable<ModelState> {
    using R = ModelState;
    static constexpr std::string_view expecting = "struct variant Event::ModelState";
    // Each field is written even when it is zero, false or empty, because defaulted uses
    // Emit::Always unless told otherwise.
    static constexpr Field<R> fields[] = {
        defaulted<&R::disk_budget_bytes>("disk_budget_bytes"),
        defaulted<&R::auto_evict>("auto_evict"),
        defaulted<&R::resident_count>("resident_count"),
        defaulted<&R::resident_bytes>("resident_bytes"),
        defaulted<&R::in_flight>("in_flight"),
        defaulted<&R::kill_switch_engaged>("kill_switch_engaged"),
        defaulted<&R::reason>("reason"),
    };
};

}  // namespace kestrune::protocol::fields
