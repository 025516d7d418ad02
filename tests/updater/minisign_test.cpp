/*
 * Runs verify_minisign on a package written to disk, with signatures made on the spot by a
 * throw-away key. The fixture writes the same bytes that the tests sign, so a test can change one
 * thing (the signer, the signed bytes, the file or the key text) and look for the matching part of
 * the error. The package is passed as a path, the signature and the public key as base64 text.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "shell/updater/minisign.hpp"

namespace kestrune::shell::updater {
namespace {
using namespace kestrune::testing_updater;

class Minisign : public ::testing::Test {
protected:
    void SetUp() override { write_file(package, content); }

    // Must stay above `package`: members are initialised in the order of declaration, and the path
    // is built from this directory.
    TempDir dir;
    fs::path package = dir.path() / "package.tar.gz";
    std::string content = "the package's bytes\n" + std::string(100000, 'k');
    ThrowAwayKey key;
};

TEST_F(Minisign, AcceptsBothSignatureFormsFromTheTrustedKey) {
    for (bool prehashed : {true, false}) {
        auto sig = key.sign_base64(content, {.prehashed = prehashed});
        auto result = verify_minisign(package, sig, key.public_key_base64());
        EXPECT_TRUE(result) << (prehashed ? "ED: " : "Ed: ") << result.error();
    }
}

TEST_F(Minisign, RefusesWhatTheTrustedKeyDidNotSign) {
    ThrowAwayKey other;
    struct Case {
        const char* what;
        std::string signature;
        std::string expected;
    };
    // The second case carries the trusted key's id, so comparing ids cannot refuse it. The
    // signature itself has to fail, which is why it expects the same error as a changed file.
    const Case cases[] = {
        {"another key", other.sign_base64(content), "signed with a different key"},
        {"another key claiming ours", other.sign_base64(content, {.claimed_key_id = key.id_bytes()}),
         "does not match the package"},
        {"another file", key.sign_base64(content + "x"), "does not match the package"},
        {"another file, plain form", key.sign_base64(content + "x", {.prehashed = false}),
         "does not match the package"},
        {"an edited trusted comment", key.sign_base64(content, {.shown_trusted_comment = "timestamp:1\tfile:evil"}),
         "trusted comment does not match"},
        {"not base64", "%%%", "not valid base64"},
        {"not a signature file", base64("hello\nworld\n"), "not a minisign signature"},
    };
    for (const auto& c : cases) {
        auto result = verify_minisign(package, c.signature, key.public_key_base64());
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.what << ": " << result.error();
    }
}

TEST_F(Minisign, RefusesATamperedPackage) {
    auto sig = key.sign_base64(content);
    std::string tampered = content;
    // Flips one bit and keeps the length: of 100020 bytes, number 50010 turns from 'k' (0x6b) into
    // 'j' (0x6a).
    tampered[tampered.size() / 2] ^= 0x01;
    write_file(package, tampered);
    auto result = verify_minisign(package, sig, key.public_key_base64());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("does not match the package"), std::string::npos);
}

TEST_F(Minisign, ReportsAnUnusablePublicKeyAsSuch) {
    auto sig = key.sign_base64(content);
    // The last key has the right outer layout, but its inner text decodes to 15 bytes, where a
    // minisign public key has 42: 2 for the algorithm, 8 for the key id and 32 for the key.
    for (const std::string& bad_key : {std::string("***"), base64("no key here"),
                                       base64("untrusted comment: x\n" + base64("Ed12345678short") + "\n")}) {
        auto result = verify_minisign(package, sig, bad_key);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find("public key"), std::string::npos) << result.error();
    }
}

}  // namespace
}  // namespace kestrune::shell::updater
