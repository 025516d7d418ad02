/*
 * Builds the raw material for updater tests: files in directories that vanish afterwards,
 * signatures from a key made on the spot, and packages held in memory. ThrowAwayKey produces the
 * public key text and matching signature files, and SignOptions makes single parts of a signature
 * disagree with the rest. make_tar_gz() writes entries without judging them, so refusing a bad one
 * is left to the code under test.
 */
#pragma once
// Test pieces for the updater: a temporary directory, a throw-away minisign
// key pair made with libsodium, and gzip-and-tar packages made with libarchive
// (with whatever entries a test needs, hostile ones included).
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::testing_updater {
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kestrune-updater-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer;
        // afterwards `pattern` is the name of the new directory.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Uses the overload that reports through an error code, because an exception leaving a
    // destructor would end the program.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a content
// mismatch and not as an exception.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent directories and replaces an existing file. The temporary stream closes at
// the end of its statement, so the bytes are written out before the function returns.
inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every path below `root`, relative, sorted: what a directory holds.
inline std::vector<std::string> listing(const fs::path& root) {
    std::vector<std::string> names;
    if (!fs::exists(root)) return names;
    // The iterator does not follow links to directories by default, so a link is listed by its own
    // name and cannot lead out of `root`. Its order is unspecified, hence the sort.
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(e.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string base64(const std::string& bytes) {
    // The length macro counts the terminating NUL: 3 bytes give 5, of which 4 characters remain
    // after the resize.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The defaults give a signature that fits the data. Each field changes one part, so a test can
// tell which check of the updater refused it.
struct SignOptions {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1700000000\tfile:package.tar.gz";
    std::string claimed_key_id;  // empty = this key's id
    std::string shown_trusted_comment;  // empty = the signed one; else replaces it after signing
};

// A minisign key pair that exists only for one test.
struct ThrowAwayKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    std::array<unsigned char, 8> id{};

    ThrowAwayKey() {
        // Has to run before the other libsodium calls. It returns 1 when the library is already
        // set up, so only a negative result is a failure.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
        crypto_sign_keypair(pk.data(), sk.data());
        randombytes_buf(id.data(), id.size());
    }

    std::string id_bytes() const { return {reinterpret_cast<const char*>(id.data()), id.size()}; }

    // base64 of the two-line public-key file, as the configuration holds it.
    std::string public_key_base64() const {
        // Two letters for the algorithm, the 8-byte key id and the 32-byte key make 42 bytes,
        // which is 56 base64 characters. The whole text is then encoded once more.
        std::string line = "Ed" + id_bytes() + std::string(reinterpret_cast<const char*>(pk.data()), pk.size());
        return base64("untrusted comment: minisign public key for a test\n" + base64(line) + "\n");
    }

    // base64 of the four-line signature file for `data`.
    std::string sign_base64(const std::string& data, const SignOptions& options = SignOptions()) const {
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        // The prehashed form signs the 64-byte BLAKE2b digest of the data, the other form signs
        // the data itself. The tag written below, "ED" or "Ed", tells the verifier which one to
        // expect.
        if (options.prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                                 data.size(), sk.data());
        }
        std::string sig_bytes(reinterpret_cast<const char*>(sig.data()), sig.size());
        // The second signature covers the first one followed by the trusted comment, which ties
        // the comment to this package. It uses the original comment even when another one is
        // shown, so a replaced comment no longer matches.
        std::string global_message = sig_bytes + options.trusted_comment;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                             global_message.size(), sk.data());
        // Changes only the id written in the file; the signature is still made with this key.
        std::string key_id = options.claimed_key_id.empty() ? id_bytes() : options.claimed_key_id;
        std::string shown = options.shown_trusted_comment.empty() ? options.trusted_comment
                                                                  : options.shown_trusted_comment;
        std::string file = "untrusted comment: signature from a test key\n" +
                           base64((options.prehashed ? "ED" : "Ed") + key_id + sig_bytes) + "\n" +
                           "trusted comment: " + shown + "\n" +
                           base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
        return base64(file);
    }
};

// Describes one archive member. The kind decides how `content` is used; directories, devices and
// pipes ignore it.
struct TarEntry {
    enum Kind { File, Dir, Symlink, Hardlink, CharDevice, Fifo };
    std::string name;
    Kind kind = File;
    std::string content;  // file bytes, or the link target
    int perm = 0644;
};

// A gzip-compressed tar (pax) holding `entries` exactly as given.
inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // A lambda without captures converts to the C callback that libarchive wants, so the output
    // string travels through the user pointer. Returning `n` reports that all bytes were taken.
    auto append = [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
    };
    archive_write_open(a, &out, nullptr, append, nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.perm);
        // A fixed time keeps the entries independent of the clock.
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.kind) {
            case TarEntry::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size goes into the header, so it must be set before the header is written;
                // data beyond it would not be stored.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case TarEntry::Dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case TarEntry::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case TarEntry::Hardlink:
                // A hard link is stored as a regular file that names another member and has no
                // data of its own.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case TarEntry::CharDevice:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
            case TarEntry::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(a, entry);
        // Only regular files have data. For links `content` has already gone into the header as
        // the target.
        if (e.kind == TarEntry::File) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and the last gzip bytes through the callback, so `out`
    // is complete only after this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace kestrune::testing_updater
