/*
 * Drives PageUpdater as a page would: one named operation per call, answered with JSON text for
 * the progress events and the final reply. The fixture hands the work to a worker pool and turns
 * each call into a blocking one, so a test can run check, download and install in order and then
 * look at the reply, the program directory, the download directory and the requests the server
 * saw. What a check or download found is kept per session, which the tests on order and cancelling
 * rely on. The last two tests need no server and cover the rule for install directories and a
 * restart without a known program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "config/app_context.hpp"
#include "feed_fixture.hpp"
#include "shell/permissions.hpp"
#include "shell/updater/page_updater.hpp"
#include "support/runtime.hpp"

namespace kestrune::shell::updater {
namespace {
using namespace kestrune::testing_updater;
using nlohmann::json;

// What a page got back from one call: the answer and the progress on the way.
struct Outcome {
    bool ok = false;
    json value;  // the result, or the error text
    std::vector<json> progress;
};

class PageUpdates : public UpdateFeedTest {
protected:
    // An empty install_dir stands for the fixture's `app`. The worker only queues the job, so an
    // operation may still be running when `run` returns; it also captures the fixture, which
    // therefore has to outlive the updater.
    std::unique_ptr<PageUpdater> make(UpdaterConfig c, fs::path install_dir = {}) {
        return std::make_unique<PageUpdater>(PageUpdaterSetup{
            .config = std::move(c),
            .program_name = "kestrune",
            .install_dir = install_dir.empty() ? app : install_dir,
            .worker = [this](std::function<void()> job) { asio::post(runtime.blocking(), std::move(job)); },
        });
    }

    // Runs one page call and waits, bounded, for its answer. `on_progress` sees
    // each progress event as it arrives, on the worker.
    Outcome call(PageUpdater& updates, std::string_view operation, const std::string& session = "main#1",
                 std::function<void(const json&)> on_progress = {}) {
        // Held by shared pointers that the callbacks copy: if the wait below times out, this
        // function returns while the worker may still report, and the callbacks must not write to
        // dead locals.
        auto outcome = std::make_shared<Outcome>();
        auto mutex = std::make_shared<std::mutex>();
        auto answered = std::make_shared<std::promise<void>>();
        auto done = answered->get_future();
        updates.run(
            operation, session,
            [=](std::string text) {
                auto event = json::parse(text);
                {
                    // The lock ends with this block, before on_progress runs, so a hook that calls
                    // back into the updater does not hold it.
                    std::lock_guard lock(*mutex);
                    outcome->progress.push_back(event);
                }
                if (on_progress) on_progress(event);
            },
            Reply([=](bool ok, std::string text) {
                {
                    std::lock_guard lock(*mutex);
                    outcome->ok = ok;
                    outcome->value = json::parse(text);
                }
                // Comes last because it wakes the waiting test, which then copies the outcome. A
                // promise can be set only once, so a second answer to the same call would throw
                // here.
                answered->set_value();
            }));
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // timeout the caller gets whatever was stored so far, with `ok` false by default.
        EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << operation;
        std::lock_guard lock(*mutex);
        return *outcome;
    }

    Runtime runtime{2};
};

TEST_F(PageUpdates, CheckAnswersNullOrTheVersionWithItsNotesAsBody) {
    auto updates = make(config());
    struct Case {
        const char* version;
        std::optional<std::string> notes;
        json expected;
    };
    // No newer version is a successful answer of null, not an error. Missing notes leave "body"
    // out of the object altogether instead of setting it to null, as the 0.6.1 case shows.
    const Case cases[] = {
        {"0.5.15", "same", nullptr},
        {"0.6.0", "Faster start.\nFewer surprises.", {{"version", "0.6.0"}, {"body", "Faster start.\nFewer surprises."}}},
        {"0.6.1", std::nullopt, {{"version", "0.6.1"}}},
    };
    for (const auto& c : cases) {
        // Replaces the feed's answer while the updater stays the same, so each check has to fetch
        // the feed anew.
        offer(c.version, "sig", c.notes);
        auto out = call(*updates, op::kUpdaterCheck);
        ASSERT_TRUE(out.ok) << c.version << ": " << out.value;
        EXPECT_EQ(out.value, c.expected) << c.version;
        EXPECT_TRUE(out.progress.empty());
    }
}

TEST_F(PageUpdates, DownloadReportsStartedProgressFinishedAndInstallReplacesTheProgram) {
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length");
        // Puts the old program back, since the first round ends with the new one installed.
        write_file(app / "kestrune", "old program");
        offer("0.6.0", key.sign_base64(package), "notes");
        serve_package(package, {.announce_length = announced});
        auto updates = make(config());
        ASSERT_TRUE(call(*updates, op::kUpdaterCheck).ok);

        auto out = call(*updates, op::kUpdaterDownload);
        ASSERT_TRUE(out.ok) << out.value;
        EXPECT_EQ(out.value, nullptr);
        // Three is the least for a package that is not empty: Started, one Progress and Finished.
        ASSERT_GE(out.progress.size(), 3u);
        // Without an announced length the contentLength field is absent, not null or 0.
        json started = {{"event", "Started"}};
        if (announced) started["contentLength"] = package.size();
        EXPECT_EQ(out.progress.front(), started);
        EXPECT_EQ(out.progress.back(), json({{"event", "Finished"}}));
        std::uint64_t received = 0;
        // Skips the first and last event, already checked above. Writing `i + 1 < size` avoids
        // subtracting from an unsigned size; with three events only index 1 is visited.
        for (std::size_t i = 1; i + 1 < out.progress.size(); ++i) {
            const auto& p = out.progress[i];
            ASSERT_EQ(p.at("event"), "Progress") << p;
            ASSERT_EQ(p.size(), 2u) << p;
            // chunkLength is the size of one piece and not a running total, so the pieces are
            // summed and compared with the package size.
            EXPECT_GT(p.at("chunkLength").get<std::uint64_t>(), 0u);
            received += p.at("chunkLength").get<std::uint64_t>();
        }
        EXPECT_EQ(received, package.size()) << "the chunks add up to the package";
        EXPECT_EQ(read_file(app / "kestrune"), "old program") << "a download installs nothing";

        auto installed = call(*updates, op::kUpdaterInstall);
        ASSERT_TRUE(installed.ok) << installed.value;
        EXPECT_EQ(read_file(app / "kestrune"), "new program");
        EXPECT_EQ(read_file(app / "share" / "notes.txt"), "hello");
        EXPECT_TRUE(listing(downloads.path()).empty()) << "the package is gone after the install";

        // An install uses up the download: asking again gets the same refusal as a session that
        // never downloaded.
        auto again = call(*updates, op::kUpdaterInstall);
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.value, "no update has been downloaded");
    }
}

TEST_F(PageUpdates, DownloadAndInstallInOneStep) {
    offer("0.6.0", key.sign_base64(package), std::nullopt);
    serve_package(package);
    auto updates = make(config());
    ASSERT_TRUE(call(*updates, op::kUpdaterCheck).ok);
    auto out = call(*updates, op::kUpdaterDownloadAndInstall);
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(read_file(app / "kestrune"), "new program");
    // Only the two ends of the sequence matter here, as the test above already goes through the
    // events between them.
    ASSERT_GE(out.progress.size(), 2u);
    EXPECT_EQ(out.progress.front().at("event"), "Started");
    EXPECT_EQ(out.progress.back().at("event"), "Finished");
    EXPECT_TRUE(listing(downloads.path()).empty());
}

TEST_F(PageUpdates, StepsOutOfOrderAreRefusedPerSession) {
    offer("0.6.0", key.sign_base64(package), std::nullopt);
    serve_package(package);
    auto updates = make(config());
    struct Case {
        std::string_view operation;
        std::string expected;
    };
    // These run before the first check, since a successful check changes what the download steps
    // answer. Install complains about the missing download and the other two about the missing
    // check, so the page can tell which step it skipped; an unknown operation is named in its
    // refusal.
    const Case before_check[] = {
        {op::kUpdaterInstall, "no update has been downloaded"},
        {op::kUpdaterDownload, "no update has been found: check for updates first"},
        {op::kUpdaterDownloadAndInstall, "no update has been found: check for updates first"},
        {"updater.remove_everything", "updater.remove_everything is not an update operation"},
    };
    for (const auto& c : before_check) {
        auto out = call(*updates, c.operation);
        EXPECT_FALSE(out.ok) << c.operation;
        EXPECT_EQ(out.value, c.expected) << c.operation;
    }
    ASSERT_TRUE(call(*updates, op::kUpdaterCheck, "main#1").ok);
    // The update found above belongs to "main#1", so the same step under "main#2" finds nothing to
    // download. The single request counted below is the feed fetch of that one check.
    auto other_page = call(*updates, op::kUpdaterDownload, "main#2");
    EXPECT_FALSE(other_page.ok) << "a reloaded page starts afresh";
    EXPECT_EQ(server.requested_paths().size(), 1u) << "nothing was downloaded";

    ASSERT_TRUE(call(*updates, op::kUpdaterDownload, "main#1").ok);
    updates->end_session("main#1");
    // The directory is read straight after the call, so end_session must have deleted a finished
    // download by the time it returns.
    EXPECT_TRUE(listing(downloads.path()).empty()) << "a page that goes away drops its download";
    EXPECT_EQ(call(*updates, op::kUpdaterInstall, "main#1").value, "no update has been downloaded");
    EXPECT_EQ(read_file(app / "kestrune"), "old program");
}

TEST_F(PageUpdates, APackageThatFailsItsSignatureIsNeitherKeptNorInstalled) {
    ThrowAwayKey other;
    // The package is intact and only its signer is wrong, so the refusal comes from the key and
    // not from damaged bytes.
    offer("0.6.0", other.sign_base64(package), std::nullopt);
    serve_package(package);
    auto updates = make(config());
    ASSERT_TRUE(call(*updates, op::kUpdaterCheck).ok);
    // Both steps use the one check above. The second still reaches the signature error instead of
    // "no update has been found", so a failed download does not forget the update that was found.
    for (auto operation : {op::kUpdaterDownload, op::kUpdaterDownloadAndInstall}) {
        auto out = call(*updates, operation);
        ASSERT_FALSE(out.ok) << operation;
        EXPECT_NE(out.value.get<std::string>().find("signed with a different key"), std::string::npos) << out.value;
        EXPECT_TRUE(listing(downloads.path()).empty()) << operation;
    }
    EXPECT_EQ(call(*updates, op::kUpdaterInstall).value, "no update has been downloaded");
    EXPECT_EQ(read_file(app / "kestrune"), "old program");
}

// The page goes away in the middle of a download: the transfer stops, its
// file goes, and a second step asked for meanwhile was refused.
TEST_F(PageUpdates, EndingASessionStopsItsDownload) {
    // 4 << 20 is 4194304 bytes. The test needs the transfer to be still under way when its first
    // Progress event ends the session; a package that arrived in one piece could finish first.
    std::string big(4 << 20, '\0');
    randombytes_buf(big.data(), big.size());
    offer("0.6.0", key.sign_base64(big), std::nullopt);
    serve_package(big);
    auto updates = make(config());
    ASSERT_TRUE(call(*updates, op::kUpdaterCheck).ok);

    std::optional<Outcome> overlapping;
    // The hook runs on the worker, inside the download step, so whatever it asks for overlaps a
    // step that is certain to be still running.
    auto out = call(*updates, op::kUpdaterDownload, "main#1", [&](const json& event) {
        // Lets Started pass and acts on the first Progress event only; once `overlapping` is set,
        // later events are ignored.
        if (event.at("event") != "Progress" || overlapping) return;
        // Has to hold a value before `run`, because the reply writes into it.
        overlapping = Outcome{};
        // Asked before end_session, while the session still has its download running. A refused
        // step has no progress to report, so the progress callback is left empty.
        updates->run(op::kUpdaterCheck, "main#1", {}, Reply([&](bool ok, std::string text) {
                         overlapping->ok = ok;
                         overlapping->value = json::parse(text);
                     }));
        updates->end_session("main#1");
    });
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.value, "the download was cancelled");
    ASSERT_TRUE(overlapping);
    EXPECT_FALSE(overlapping->ok);
    EXPECT_EQ(overlapping->value, "another update step is still running");
    EXPECT_TRUE(listing(downloads.path()).empty());
}

TEST_F(PageUpdates, TheBuiltInConfigurationRefusesToCheckUntilAKeyIsSet) {
    auto context = config::build_app_context();
    auto built_in = config_from_settings(context.plugin_settings["updater"], context.version);
    // Makes sure the endpoint is present, so the refusal below is about the key alone.
    ASSERT_FALSE(built_in.endpoint_template.empty());
    // The temporary updater lives until the end of this statement, and `call` waits for the answer
    // within it.
    auto out = call(*make(built_in), op::kUpdaterCheck);
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.value, "the updater is not configured: the public key is missing");
}

TEST_F(PageUpdates, RefusesToInstallOutsideTheProgramsOwnDirectoryBeforeDownloading) {
    offer("0.6.0", key.sign_base64(package), std::nullopt);
    serve_package(package);
    // A check writes nothing to the install directory, so it must still succeed with this one; the
    // refusal belongs to the step that installs.
    auto updates = make(config(), "/usr/bin");
    ASSERT_TRUE(call(*updates, op::kUpdaterCheck).ok);
    auto out = call(*updates, op::kUpdaterDownloadAndInstall);
    ASSERT_FALSE(out.ok);
    EXPECT_NE(out.value.get<std::string>().find("/usr/bin is not kestrune's own directory"), std::string::npos)
        << out.value;
    EXPECT_EQ(server.requested_paths().size(), 1u) << "only the check reached the server";
}

TEST(InstallDirectory, OnlyTheProgramsOwnWritableDirectory) {
    TempDir temp;
    fs::create_directories(temp.path() / "kestrune");
    fs::create_directories(temp.path() / "Kestrune-0.6.0");
    fs::create_directories(temp.path() / "Downloads");
    const fs::path home = temp.path() / "kestrune-home";  // named like the program, still refused
    fs::create_directories(home);
    struct Case {
        fs::path dir;
        std::string expected;  // empty: accepted
    };
    // The accepted names show that capitals, a version suffix and a trailing slash do no harm. A
    // fitting name is not enough under /usr, and "/opt/../usr/local/bin" is resolved before it is
    // judged, as the path in its error shows. A relative path counts as not known, while the
    // missing directory passes the name rule and fails only on being writable.
    const Case cases[] = {
        {temp.path() / "kestrune", ""},
        {temp.path() / "Kestrune-0.6.0/", ""},
        {"/usr/bin", "/usr/bin is not kestrune's own directory"},
        {"/usr/lib/kestrune", "/usr/lib/kestrune is not kestrune's own directory"},
        {"/opt/../usr/local/bin", "/usr/local/bin is not kestrune's own directory"},
        {"/", "/ is not kestrune's own directory"},
        {home / "", "is not kestrune's own directory"},
        {temp.path() / "Downloads", "is not kestrune's own directory"},
        {"kestrune", "the program's own directory is not known"},
        {temp.path() / "kestrune-missing", "is not writable"},
    };
    for (const auto& c : cases) {
        auto checked = check_install_dir(c.dir, "kestrune", home);
        // Accepted cases need their own branch: searching for an empty text succeeds in any
        // string, so the check below would prove nothing for them.
        if (c.expected.empty()) {
            EXPECT_TRUE(checked) << c.dir << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.dir;
            EXPECT_NE(checked.error().find(c.expected), std::string::npos) << checked.error();
        }
    }
}

TEST(PageRestart, KeepsRunningWhenTheProgramIsNotKnown) {
    // The setup names no program file, and its worker drops every job, so the refusal has to come
    // straight from `restart`. The release callback must stay uncalled, because the running
    // program goes on and still needs what it would give up.
    PageUpdater updates(PageUpdaterSetup{.program_name = "kestrune", .worker = [](std::function<void()>) {}});
    bool released = false;
    auto restarted = updates.restart([&] { released = true; });
    ASSERT_FALSE(restarted);
    EXPECT_EQ(restarted.error(), "cannot restart: the program's own file is not known");
    EXPECT_FALSE(released);
}

}  // namespace
}  // namespace kestrune::shell::updater
