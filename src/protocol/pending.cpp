/*
 * Turns the pending-request records into their interface JSON text and reads a sign-in request out
 * of a parsed value, with member names and order left to the shared field tables.
 */
#include "protocol/pending.hpp"

#include "protocol/event_fields.hpp"

namespace kestrune::protocol {

void write_approval_request_json(std::string& out, const ApprovalRequest& request) {
    fields::append_record_text(out, request);
}

void write_host_action_request_json(std::string& out, const HostActionRequest& request) {
    fields::append_record_text(out, request);
}

void write_keeper_request_json(std::string& out, const KeeperRequest& request) {
    fields::append_record_text(out, request);
}

void write_sign_in_request_json(std::string& out, const SignInRequestPayload& request) {
    fields::append_record_text(out, request);
}

// The parameter is this function's own Json, which is what lets read_as consume it.
Expected<SignInRequestPayload, std::string> read_sign_in_request_payload(Json value) {
    return fields::read_as<SignInRequestPayload>(value, fields::kServiceValue);
}

}  // namespace kestrune::protocol
