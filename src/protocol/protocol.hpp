#pragma once
// The control protocol with the service: pure data and text, no I/O.
//
// Public entry points:
//   request.hpp      req::<Operation> structs, `Request`, OP_NAMES,
//                    op_name, serialize_request(id, request) -> line without "\n"
//   records.hpp      the pages' record arguments: read_record<R>(json),
//                    read_optional_record<R>(json*), read_free_value(json),
//                    to_wire_json(record)
//   response.hpp     ResponseEnvelope, ResponseError, read_response_envelope(json),
//                    read_response_members(members as written)
//   events.hpp       `Event`, EVENT_TAGS, INTERFACE_EVENTS,
//                    read_event(json), read_event_members(tag, members as written),
//                    event_payload_json(event), interface_event_name(event),
//                    is_lab_event_name(name)
//   pending.hpp      the pending-request records, write_*_request_json,
//                    read_sign_in_request_payload(json)
//   state_events.hpp the state snapshots and ModelPullWire
//   line.hpp         classify_line(text) -> Blank | Reply | Event | LabEvent |
//                    UnreadableReply | Malformed: read_line_text(text) where
//                    the line reads cleanly from its text, else
//                    classify_parsed_line(text) through a tree
//   json_text.hpp    append_json / to_json_text (sorted, compact, shortest
//                    doubles), parse_json_text (depth-bounded), kMaxJsonDepth
//
// field_reader.hpp and event_fields.hpp are internal to this module.
#include "protocol/events.hpp"
#include "protocol/json_text.hpp"
#include "protocol/line.hpp"
#include "protocol/pending.hpp"
#include "protocol/records.hpp"
#include "protocol/request.hpp"
#include "protocol/response.hpp"
#include "protocol/state_events.hpp"
