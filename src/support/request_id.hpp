#pragma once
// Ids that tie a service reply to its request.
#include <string>

namespace kestrune {

// A version 4 UUID from the system's cryptographic random source, as 36
// lower-case characters in the groups 8-4-4-4-12.
std::string new_request_id();

}  // namespace kestrune
