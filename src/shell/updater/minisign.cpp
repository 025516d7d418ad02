/*
 * Decides whether a downloaded file carries a valid minisign signature for the given public key.
 * Both inputs arrive as base64 around whole minisign texts, so decoding happens twice: once for
 * the text, then for the key or signature line inside it. The key is parsed first, then the
 * signature, and the file is read only once their key ids agree. The trusted comment is checked
 * last, against a second signature that also covers the first. A step that fails returns its
 * message and ends the check.
 */
#include "shell/updater/minisign.hpp"

#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace kestrune::shell::updater {
namespace {

constexpr std::size_t kMaxKeyFile = 1024;
constexpr std::size_t kMaxSignatureFile = 4096;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so >= 0
// accepts both good cases. The static runs it once even with several threads calling.
// verify_minisign gets here through decode_base64 before its other libsodium calls.
bool ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The returned views point into `text`, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b", while a blank line in the middle stays as an empty view.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto at = text.find('\n');
        auto line = text.substr(0, at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return lines;
}

// Copies exactly N bytes without looking at the size of `bytes`, so callers test the decoded
// length first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::memcpy(out.data(), bytes.data(), N);
}

Result<Signature> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return unexpected(std::string("the update's signature is not a minisign signature"));
    // An Ed25519 signature has 64 bytes, so the line must decode to 2 + 8 + 64 = 74: algorithm,
    // key id, signature. The fixed offsets below rely on this check.
    auto body = decode_base64(lines[1], 128);
    if (!body || body->size() != 2 + 8 + crypto_sign_BYTES)
        return unexpected(std::string("the update's signature line is malformed"));
    Signature sig;
    auto alg = std::string_view(*body).substr(0, 2);
    if (alg == "ED") {
        sig.prehashed = true;
    } else if (alg != "Ed") {
        return unexpected(std::string("the update's signature uses an unknown algorithm"));
    }
    copy_into(sig.key_id, std::string_view(*body).substr(2, 8));
    copy_into(sig.signature, std::string_view(*body).substr(10));
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64(lines[3], 128);
    if (!global || global->size() != crypto_sign_BYTES)
        return unexpected(std::string("the update's signature has a malformed trusted-comment signature"));
    copy_into(sig.global_signature, *global);
    return sig;
}

// Ed25519 of the whole file, or of its BLAKE2b-512 digest for the prehashed form.
Result<bool> file_signature_matches(const std::filesystem::path& file, const Signature& sig,
                                    const MinisignPublicKey& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return unexpected(fmt::format("cannot read the downloaded package: {}", std::strerror(errno)));
    std::vector<unsigned char> chunk(64 * 1024);
    if (sig.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        // The last, short read puts the stream in a failed state yet still delivers bytes, hence
        // the gcount test. A file of 100,000 bytes gives 65,536, then 34,464, then 0, which ends
        // the loop.
        while (in.read(reinterpret_cast<char*>(chunk.data()), chunk.size()) || in.gcount() > 0)
            crypto_generichash_update(&state, chunk.data(), static_cast<unsigned long long>(in.gcount()));
        // End of file and a read error both stop the loop; bad() tells them apart, so an error is
        // not reported as a mismatch.
        if (in.bad()) return unexpected(std::string("cannot read the downloaded package"));
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash_final(&state, digest.data(), digest.size());
        return crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
    }
    // The plain form signs the message itself, so the whole file is needed at once.
    std::vector<unsigned char> message;
    while (in.read(reinterpret_cast<char*>(chunk.data()), chunk.size()) || in.gcount() > 0)
        message.insert(message.end(), chunk.begin(), chunk.begin() + in.gcount());
    if (in.bad()) return unexpected(std::string("cannot read the downloaded package"));
    return crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text, std::size_t max_bytes) {
    if (!ensure_sodium()) return unexpected(std::string("the signature library could not start"));
    auto first = text.find_first_not_of(" \t\r\n");
    // Blank input is a success with an empty result; the callers here then refuse it by its size
    // or line count.
    if (first == std::string_view::npos) return std::string();
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // Bounds the allocation before decoding: 100 characters give 75, within 128 + 3. The slack
    // allows for padding, and the exact limit is applied to `len` afterwards.
    if (text.size() / 4 * 3 > max_bytes + 3) return unexpected(std::string("the base64 text is too long"));
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // With `end` supplied, the decoder may stop early at a foreign character and still return 0,
    // so `end` must have reached the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || len > max_bytes)
        return unexpected(std::string("the text is not valid base64"));
    out.resize(len);
    return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    if (!ensure_sodium()) return unexpected(std::string("the signature library could not start"));
    auto lines = lines_of(text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
        return unexpected(std::string("the updater's public key is not a minisign public key"));
    auto body = decode_base64(lines[1], 64);
    if (!body || body->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || std::string_view(*body).substr(0, 2) != "Ed")
        return unexpected(std::string("the updater's public key is not a minisign Ed25519 key"));
    MinisignPublicKey key;
    copy_into(key.key_id, std::string_view(*body).substr(2, 8));
    copy_into(key.key, std::string_view(*body).substr(10));
    return key;
}

Result<void> verify_minisign(const std::filesystem::path& file, std::string_view signature_base64,
                             std::string_view public_key_base64) {
    auto key_text = decode_base64(public_key_base64, kMaxKeyFile);
    if (!key_text) return unexpected(std::string("the updater's public key is not valid base64"));
    auto key = parse_minisign_public_key(*key_text);
    if (!key) return unexpected(key.error());

    auto sig_text = decode_base64(signature_base64, kMaxSignatureFile);
    if (!sig_text) return unexpected(std::string("the update's signature is not valid base64"));
    auto sig = parse_signature(*sig_text);
    if (!sig) return unexpected(sig.error());

    // Comparing ids first gives a clearer message and spares reading the file. The id proves
    // nothing by itself; the signature check below decides.
    if (sig->key_id != key->key_id)
        return unexpected(std::string("the update was signed with a different key than this build trusts"));
    auto matches = file_signature_matches(file, *sig, *key);
    if (!matches) return unexpected(matches.error());
    if (!*matches) return unexpected(std::string("the update's signature does not match the package"));

    // Rebuilds the message the global signature was made over: the 64 raw signature bytes, then
    // the comment without its prefix. A 20-byte comment gives 84 bytes.
    std::vector<unsigned char> global(sig->signature.begin(), sig->signature.end());
    global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (crypto_sign_verify_detached(sig->global_signature.data(), global.data(), global.size(), key->key.data()) != 0)
        return unexpected(std::string("the update's trusted comment does not match its signature"));
    return {};
}

}  // namespace kestrune::shell::updater
