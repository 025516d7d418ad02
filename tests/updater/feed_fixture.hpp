/*
 * Gives an updater test a complete local feed to run against. A test publishes a manifest with
 * offer() and the bytes behind it with serve_package(), then hands config() to the updater, which
 * finds the server, the key and the certificate file through it. The paths used for publishing and
 * the template in config() have to agree, or the server answers 404.
 */
#pragma once
// A test against the local update feed: the program's directory holding the
// old version, a download directory, the HTTPS server, a throw-away key and
// a package, with the feed offering what a test asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "local_https.hpp"
#include "shell/updater/updater.hpp"

namespace kestrune::testing_updater {

class UpdateFeedTest : public ::testing::Test {
protected:
    using UpdaterConfig = shell::updater::UpdaterConfig;

    void SetUp() override { write_file(app / "kestrune", "old program"); }

    UpdaterConfig config() const {
        UpdaterConfig c;
        // The updater fills in both placeholders. The result has to equal feed_path(), so the
        // target must come out as "linux" and the architecture as host_arch().
        c.endpoint_template = server.base_url() + "/kestrune/{{target}}-{{arch}}/latest.json";
        c.pubkey_base64 = key.public_key_base64();
        c.current_version = "0.5.15";
        c.ca_file = server.ca_file();
        c.temp_parent = downloads.path();
        return c;
    }

    static std::string platform() { return "linux-" + shell::updater::host_arch(); }
    std::string feed_path() const { return "/kestrune/" + platform() + "/latest.json"; }
    std::string package_url() const { return server.base_url() + "/packages/kestrune-0.6.0.tar.gz"; }

    // Publishes the signature as given, without checking it, so a test can offer a wrong one. An
    // empty url means package_url(), and nullopt leaves the notes out of the manifest. The second
    // platform is a decoy that must not be chosen.
    void offer(const std::string& version, const std::string& signature,
               std::optional<std::string> notes = "Faster start.\nFewer surprises.", const std::string& url = {}) {
        nlohmann::json manifest = {
            {"version", version},
            {"pub_date", "2025-03-01T12:00:00Z"},
            {"platforms",
             {{platform(), {{"url", url.empty() ? package_url() : url}, {"signature", signature}}},
              {"darwin-aarch64", {{"url", "https://elsewhere.invalid/x.tar.gz"}, {"signature", "x"}}}}},
        };
        if (notes) manifest["notes"] = *notes;
        server.answer(feed_path(), {.body = manifest.dump()});
    }

    // The body in `a` is overwritten by `bytes`; only its status, length and cut settings count.
    void serve_package(const std::string& bytes, Answer a = {}) {
        a.body = bytes;
        server.answer("/packages/kestrune-0.6.0.tar.gz", a);
    }

    TempDir dir;
    TempDir downloads;
    TempDir root;
    // Members are built in the order they are declared: root has to precede app, and dir has to
    // precede the server, which writes its certificate there.
    fs::path app = root.path() / "kestrune";
    LocalHttpsServer server{dir.path()};
    ThrowAwayKey key;
    const std::string package = make_tar_gz({{.name = "kestrune", .content = "new program", .perm = 0755},
                                             {.name = "share/notes.txt", .content = "hello"}});
};

}  // namespace kestrune::testing_updater
