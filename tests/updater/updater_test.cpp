/*
 * Runs Updater against a test HTTPS server that offers a feed and a package. `check` reads the
 * feed and returns an UpdateInfo, which the caller hands to `download` or `download_and_install`;
 * the signature is verified there, before anything is unpacked. `offer` sets what the feed says
 * and `serve_package` what the package address sends, and both can be called again within a test
 * to change the next answer. Failures come back as error text, of which the tests look for the
 * telling part.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "feed_fixture.hpp"
#include "shell/updater/updater.hpp"

namespace kestrune::shell::updater {
namespace {
using namespace kestrune::testing_updater;

class UpdaterOverHttps : public UpdateFeedTest {
protected:
    // The update as the page would get it from a check.
    UpdateInfo checked(const Updater& updater) {
        // The result has two layers: the outer one is false when the check failed, the inner one
        // is empty when there is no update. `**found` goes through both.
        auto found = updater.check();
        EXPECT_TRUE(found && *found) << (found ? "no update" : found.error());
        // EXPECT does not leave the function, so a failed check still has to return something; the
        // empty UpdateInfo keeps that from reading a value that is not there.
        return found && *found ? **found : UpdateInfo{};
    }
};

TEST_F(UpdaterOverHttps, AnswersNoUpdateWhenTheFeedHasNothingNewer) {
    Updater updater(config());
    // By the rules of semantic versioning none of these is newer than 0.5.15: 9 is less than 15 as
    // a number, though not as text, build metadata after "+" does not count, and a pre-release
    // such as -rc.1 comes before its release.
    for (const char* version : {"0.5.15", "0.5.9", "0.5.15+rebuild.2", "0.5.15-rc.1"}) {
        offer(version, "unused");
        auto result = updater.check();
        ASSERT_TRUE(result) << version << ": " << result.error();
        EXPECT_FALSE(*result) << version;
    }
    // A 204 has no body, so it has to be taken as "no update" before any attempt to read JSON.
    server.answer(feed_path(), {.status = 204});
    auto result = updater.check();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result) << "204 No Content";
    EXPECT_EQ(server.requested_paths().front(), feed_path()) << "{{target}} and {{arch}} are this system's words";
}

TEST_F(UpdaterOverHttps, FindsANewerVersionWithItsFacts) {
    offer("0.6.0", "the-signature");
    auto result = Updater(config()).check();
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(*result);
    const UpdateInfo& info = **result;
    EXPECT_EQ(info.version, "0.6.0");
    EXPECT_EQ(info.notes, "Faster start.\nFewer surprises.");
    EXPECT_EQ(info.pub_date, "2025-03-01T12:00:00Z");
    EXPECT_EQ(info.url, package_url());
    // This text is no valid signature, yet the check succeeds: it only passes the signature on,
    // and verifying waits until there is a package.
    EXPECT_EQ(info.signature, "the-signature");
}

TEST_F(UpdaterOverHttps, DownloadsVerifiesAndInstallsWithProgress) {
    offer("0.6.0", key.sign_base64(package));
    serve_package(package);
    Updater updater(config());
    UpdateInfo info = checked(updater);

    std::vector<DownloadProgress> seen;
    CancelToken cancel;
    auto result = updater.download_and_install(info, app, [&](const DownloadProgress& p) { seen.push_back(p); },
                                               cancel);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(app / "kestrune"), "new program");
    EXPECT_EQ(read_file(app / "share" / "notes.txt"), "hello");
    EXPECT_TRUE(listing(downloads.path()).empty()) << "the downloaded package is removed";

    ASSERT_GE(seen.size(), 2u);
    // The first report comes before any data, so a page can show the start and the total at once.
    EXPECT_EQ(seen.front().received, 0u) << "the start comes first";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].total, package.size());
        if (i > 0) {
            // `received` is a running total, unlike the chunkLength that pages get. Two reports
            // may carry the same number, so equal values are allowed.
            EXPECT_GE(seen[i].received, seen[i - 1].received);
        }
    }
    EXPECT_EQ(seen.back().received, package.size());
}

TEST_F(UpdaterOverHttps, ReportsProgressWithoutATotalWhenNoLengthIsAnnounced) {
    offer("0.6.0", key.sign_base64(package));
    serve_package(package, {.announce_length = false});
    Updater updater(config());
    std::vector<DownloadProgress> seen;
    auto downloaded = updater.download(checked(updater), [&](const DownloadProgress& p) { seen.push_back(p); },
                                       CancelToken());
    ASSERT_TRUE(downloaded) << downloaded.error();
    // `download` leaves the verified package at path() for its caller, whereas
    // `download_and_install` removes it when it is done.
    EXPECT_EQ(read_file(downloaded->path()), package);
    ASSERT_FALSE(seen.empty());
    // An unknown length is an empty optional, not a total of 0.
    for (const auto& p : seen) EXPECT_FALSE(p.total);
    EXPECT_EQ(seen.back().received, package.size());
    auto stat = fs::status(downloaded->path().parent_path());
    // Masked to the nine permission bits, the mode must be 0700: full access for the owner and
    // none for group or others.
    EXPECT_EQ(stat.permissions() & fs::perms::all, fs::perms::owner_all) << "the download directory is private";
}

TEST_F(UpdaterOverHttps, RefusesPackagesBeforeAnythingIsInstalled) {
    ThrowAwayKey other;
    std::string tampered = package;
    // Changes one bit and leaves the length alone, so comparing sizes could not notice it.
    tampered[tampered.size() / 3] ^= 0x20;
    // The harmless entry comes first, so an unpacker that wrote entries as it read them would
    // already have replaced the program before meeting "../x". The other archive names a path
    // inside `root`, where the listing below would reveal a stray file.
    const std::string climbing = make_tar_gz({{.name = "kestrune", .content = "new"}, {.name = "../x", .content = "out"}});
    const std::string absolute =
        make_tar_gz({{.name = (root.path() / "x").string(), .content = "out"}, {.name = "kestrune", .content = "new"}});
    struct Case {
        const char* what;
        std::string served;
        std::string signature;
        std::string expected;
    };
    // The last two archives are signed with the right key. They pass the signature check, so only
    // the inspection of their entry names can refuse them.
    const Case cases[] = {
        {"signed by another key", package, other.sign_base64(package), "signed with a different key"},
        {"tampered on the way", tampered, key.sign_base64(package), "does not match the package"},
        {"holding \"../x\"", climbing, key.sign_base64(climbing), "\"..\""},
        {"holding an absolute path", absolute, key.sign_base64(absolute), "absolute path"},
    };
    Updater updater(config());
    // Taken once for all rounds: as no round may change anything, the same listing holds after
    // each of them.
    const auto before = listing(root.path());
    for (const auto& c : cases) {
        offer("0.6.0", c.signature);
        serve_package(c.served);
        auto result = updater.download_and_install(checked(updater), app, {}, CancelToken());
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.what << ": " << result.error();
        EXPECT_EQ(listing(root.path()), before) << c.what << ": nothing unpacked";
        EXPECT_EQ(read_file(app / "kestrune"), "old program") << c.what;
        EXPECT_TRUE(listing(downloads.path()).empty()) << c.what << ": the refused package is deleted";
    }
}

TEST_F(UpdaterOverHttps, ReportsAnInterruptedOrCancelledDownloadAndCleansUp) {
    std::string big(256 * 1024, '\0');
    randombytes_buf(big.data(), big.size());
    offer("0.6.0", key.sign_base64(big));
    Updater updater(config());
    UpdateInfo info = checked(updater);

    // The connection ends after 131072 of 262144 bytes. That must be reported as a failed
    // download, not passed on as a short package for the signature check to refuse.
    serve_package(big, {.cut_after = big.size() / 2});
    auto result = updater.download_and_install(info, app, {}, CancelToken());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("the download failed"), std::string::npos) << result.error();
    EXPECT_TRUE(listing(downloads.path()).empty());
    EXPECT_EQ(read_file(app / "kestrune"), "old program");

    serve_package(big);
    CancelToken cancel;
    // Cancelled before the download begins, so the token must be honoured even when it was set in
    // advance. The package is served whole again, which leaves the token as the only reason to
    // fail.
    cancel.cancel();
    // Uses the UpdateInfo from before the interrupted attempt, as a failed download does not call
    // for a new check.
    auto cancelled = updater.download(info, {}, cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "the download was cancelled");
    EXPECT_TRUE(listing(downloads.path()).empty());
}

TEST_F(UpdaterOverHttps, TrustsTheTestCertificateOnlyThroughItsOption) {
    offer("0.6.0", "x");
    UpdaterConfig c = config();
    // Without this file the server's certificate has no trusted issuer, so the TLS handshake fails
    // and the feed counts as unreachable.
    c.ca_file.clear();
    auto result = Updater(c).check();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("could not reach the update feed"), std::string::npos) << result.error();
}

TEST_F(UpdaterOverHttps, RefusesToWorkWhileUnconfigured) {
    struct Case {
        const char* what;
        UpdaterConfig config;
        std::string expected;
    };
    // Three copies of a working configuration, each with one thing broken, so an error can have
    // only one cause.
    UpdaterConfig no_key = config(), no_endpoint = config(), plain_http = config();
    no_key.pubkey_base64.clear();
    no_endpoint.endpoint_template.clear();
    plain_http.endpoint_template = "http://127.0.0.1:1/kestrune/latest.json";
    for (const auto& c : {Case{"no key", no_key, "public key is missing"},
                          Case{"no endpoint", no_endpoint, "no endpoint"},
                          Case{"plain http", plain_http, "not https"}}) {
        auto result = Updater(c.config).check();
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find("updater is not configured"), std::string::npos) << result.error();
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
    }
    EXPECT_TRUE(server.requested_paths().empty()) << "nothing is fetched without a key";
}

TEST_F(UpdaterOverHttps, ReportsAFeedItCannotUse) {
    struct Case {
        const char* what;
        Answer answer;
        std::string expected;
    };
    // Builds a feed that is usable for this system around the given entry, with 0.6.0 unless told
    // otherwise, so a case spoils just the part it is about.
    auto manifest = [&](nlohmann::json platform_entry, std::string version = "0.6.0") {
        return nlohmann::json{{"version", version}, {"platforms", {{"linux-" + host_arch(), platform_entry}}}}.dump();
    };
    // The body of 2 << 20 = 2097152 spaces must be refused for its size before it is parsed, or
    // the error would speak of JSON. The 200 nested arrays are valid JSON, parsed right here, so
    // the depth limit belongs to the feed's reader. The NUL is added as a counted string because a
    // plain literal would end at it, and the text behind it must not be ignored.
    const Case cases[] = {
        {"server error", {.status = 500, .body = "oops"}, "answered HTTP 500"},
        {"not JSON", {.body = "<html>"}, "not a JSON object"},
        {"no version", {.body = R"({"platforms":{}})"}, "no usable version"},
        {"bad version", {.body = manifest({{"url", "https://a.invalid/p"}, {"signature", "s"}}, "latest")},
         "is not a semantic version"},
        {"no package for this system", {.body = R"({"version":"0.6.0","platforms":{"other-arch":{}}})"},
         "no package for linux-"},
        {"plain http package", {.body = manifest({{"url", "http://a.invalid/p"}, {"signature", "s"}})}, "not https"},
        {"no signature", {.body = manifest({{"url", "https://a.invalid/p"}})}, "no usable package signature"},
        {"too large", {.body = std::string(2 << 20, ' ')}, "too large"},
        // Otherwise usable feeds, read by the same reader as every outside text.
        {"nested too deep",
         {.body = manifest({{"url", "https://a.invalid/p"}, {"signature", "s"},
                            {"extra", nlohmann::json::parse(std::string(200, '[') + std::string(200, ']'))}})},
         "not a JSON object"},
        {"a NUL byte after the object",
         {.body = manifest({{"url", "https://a.invalid/p"}, {"signature", "s"}}) + std::string(1, '\0') + "garbage"},
         "not a JSON object"},
    };
    Updater updater(config());
    for (const auto& c : cases) {
        server.answer(feed_path(), c.answer);
        auto result = updater.check();
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.what << ": " << result.error();
    }
}

TEST(UpdaterSettings, ReadsTheEndpointAndKeyOfTheBuiltInConfiguration) {
    // The settings hold a list of endpoints, and its entry becomes the template with the
    // placeholders still in place. They are filled in by endpoint(), where {{target}} becomes
    // "linux" and {{arch}} the host's architecture.
    auto config = config_from_settings(
        {{"endpoints", {"https://updates.example/kestrune/{{target}}-{{arch}}/latest.json"}}, {"pubkey", "a2V5"}},
        "0.5.15");
    EXPECT_EQ(config.endpoint_template, "https://updates.example/kestrune/{{target}}-{{arch}}/latest.json");
    EXPECT_EQ(config.pubkey_base64, "a2V5");
    EXPECT_EQ(Updater(config).endpoint(), "https://updates.example/kestrune/linux-" + host_arch() + "/latest.json");
    // Empty settings do not fail here but give an empty key, which a later check reports as
    // missing.
    EXPECT_TRUE(config_from_settings(nlohmann::json::object(), "0.5.15").pubkey_base64.empty());
}

}  // namespace
}  // namespace kestrune::shell::updater
