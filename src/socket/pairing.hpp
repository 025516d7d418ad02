#pragma once
// Front-end pairing: on every connection the application presents the pairing
// secret so that the service delivers approval prompts to it, then brings the
// pending sign-ins in line with the service's list.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "state/bridge.hpp"
#include "support/expected.hpp"

namespace kestrune {

inline constexpr std::string_view kPairingSecretVariable = "KESTRUNE_PAIRING_SECRET";
inline constexpr std::string_view kPairingFileName = "kestrune.pairing";
// A pairing file is a short token; anything bigger is not one.
inline constexpr std::size_t kMaxPairingFileBytes = 4096;

// The pairing file's content, trimmed. Nothing (no complaint) when the file is
// missing, unreadable, not UTF-8 or blank. An error, for a WARN, when it is
// unsafe to trust: not a regular file (a FIFO never blocks the reader: the file
// is opened without waiting), a symbolic link, not owned by `uid`, readable or
// writable by group or others, or larger than kMaxPairingFileBytes.
Expected<std::optional<std::string>, std::string> read_pairing_file(const std::filesystem::path& path, uid_t uid);

// Moves KESTRUNE_PAIRING_SECRET out of the environment into the program's
// memory, so that no child process (web views, tools) inherits it. The program
// calls it once at start-up, before any thread or child process exists; each
// call replaces what an earlier one took.
void take_pairing_secret_from_environment();

// The secret: what take_pairing_secret_from_environment found, when set and
// not blank, else the pairing file beside the control socket. Never logged.
std::optional<std::string> find_pairing_secret(const std::filesystem::path& dir);

// The pairing task of one connection: front_end.identify with the secret and,
// only when that succeeds, sign_in.pending and the reconciliation of the
// pending sign-ins (unlisted ones resolved "gone", listed ones added). Without
// a secret it logs at DEBUG and sends nothing.
asio::awaitable<void> identify_front_end(std::filesystem::path dir, std::shared_ptr<Bridge> bridge);

}  // namespace kestrune
