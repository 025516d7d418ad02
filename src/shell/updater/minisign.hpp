#pragma once
// Minisign signatures checked with libsodium: Ed25519 over the file ("Ed") or
// over its BLAKE2b-512 digest ("ED"), then the global signature that binds the
// trusted comment to the signature.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// `text` is the two-line public-key file (untrusted comment, key line).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Both texts are base64 of the files minisign writes: the public key's two
// lines and the signature's four lines. The file is read once; nothing else
// happens to it.
Result<void> verify_minisign(const std::filesystem::path& file, std::string_view signature_base64,
                             std::string_view public_key_base64);

// Decodes standard base64 (line breaks and surrounding blanks ignored).
Result<std::string> decode_base64(std::string_view text, std::size_t max_bytes);

}  // namespace kestrune::shell::updater
