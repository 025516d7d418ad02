/*
 * Runs start-up, closing, exit, reopening and bridge state against a headless app instead of a
 * real desktop. The main fixture starts an app built from the application's own context, builder
 * and run-event handler, so a test body acts on a running app and then reads back its journal,
 * windows, policy and state. Failures are injected through flags on the app. Those that hit
 * start-up must be set before start(), so that test builds its own apps. The bridge tests take an
 * app without the builder and link Bridge and AppState by hand.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "console_lanes/console_lanes.hpp"
#include "fakes/log_capture.hpp"
#include "shell/headless/headless_app.hpp"
#include "state/bridge.hpp"
#include "state/command_error.hpp"
#include "support/runtime.hpp"
#include "windows/windows.hpp"

namespace kestrune {
namespace {

using shell::ActivationPolicy;
using shell::headless::HeadlessApp;
using testing::LogCapture;
using testing::ScopedEnv;

// The label is the key that show_window, has_window and close_window take later. Fields not set
// here keep the defaults of WindowSpec.
shell::WindowSpec machine_window(std::string label) {
    shell::WindowSpec layout;
    layout.label = std::move(label);
    layout.page = "desktop.html";
    return layout;
}

class StartupTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use app
    // without checking again that it started.
    void SetUp() override {
        app = std::make_unique<HeadlessApp>(config::build_app_context(), make_builder(runtime), on_run_event);
        ASSERT_TRUE(app->start());
    }

    // Declared before app on purpose: members are destroyed in reverse order, so the app built
    // around this runtime goes away first.
    Runtime runtime;
    std::unique_ptr<HeadlessApp> app;
};

TEST_F(StartupTest, RunsPluginsWindowsSetupAndReadyInOrder) {
    // The whole journal is compared, so a missing, extra or reordered step fails the test. A new
    // plugin or window has to be added here at its place in the sequence.
    EXPECT_EQ(app->journal(), (std::vector<std::string>{"plugin:opener", "plugin:updater", "plugin:process",
                                                        "plugin:single-instance", "plugin:deep-link", "window:main",
                                                        "window:approval", "setup", "ready"}));
    auto main = app->window("main");
    auto approval = app->window("approval");
    // Guards the dereferences below: a missing window ends the test here instead of crashing it.
    ASSERT_TRUE(main && approval);
    EXPECT_TRUE(main->shown && main->focused);
    EXPECT_FALSE(approval->shown);  // exists, hidden, before any request
    EXPECT_EQ(app->activation_policy(), ActivationPolicy::Regular);

    auto state = app->state<AppState>();
    ASSERT_TRUE(state);
    // The link back from the bridge must be locked before use, as a weak pointer is. Comparing the
    // result with state checks identity: the bridge has to point at the very object the app
    // registered, not at an equal one.
    EXPECT_EQ(state->bridge->app_state.get().lock(), state);
    EXPECT_EQ(state->bridge->state.get(), (BridgeState{"connecting", std::nullopt}));
    auto lanes = app->state<ConsoleLanes>();
    ASSERT_TRUE(lanes);
    EXPECT_EQ(lanes->support_dir, app_support_dir());
}

TEST_F(StartupTest, ConfiguredWindowsMatchTheBuiltInTable) {
    auto main = app->window("main")->layout;
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "kestrune");
    // std::tie compares the four sizes in one go, in the order width, height, minimum width,
    // minimum height.
    EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height), std::make_tuple(900, 640, 720, 480));
    auto approval = app->window("approval")->layout;
    EXPECT_EQ(approval.title, "kestrune \u2014 approval needed");
    // The minimum equals the initial size, 440 by 560, which fits a window that cannot be resized.
    EXPECT_EQ(std::tie(approval.width, approval.height, approval.min_width, approval.min_height),
              std::make_tuple(440, 560, 440, 560));
    EXPECT_FALSE(approval.resizable || approval.maximizable || approval.minimizable);
    EXPECT_TRUE(approval.always_on_top);
}

// An exit request without a code is turned into hiding: main and approval stay alive but hidden,
// while the machine window is destroyed. The second round starts with nothing left to hide or
// destroy, and has to be cancelled just the same.
TEST_F(StartupTest, ExitWithoutCodeIsCancelledEveryTime) {
    ASSERT_TRUE(app->create_window(machine_window("machine-a")));
    ASSERT_TRUE(app->show_window("machine-a"));
    ASSERT_TRUE(app->show_window("approval"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(app->request_exit(std::nullopt));
        app->sync();
        EXPECT_FALSE(app->window("main")->shown);
        EXPECT_FALSE(app->window("approval")->shown);
        EXPECT_FALSE(app->has_window("machine-a"));
        EXPECT_EQ(app->activation_policy(), ActivationPolicy::Accessory);
        // No code may be recorded for a cancelled exit, or the app would look as if it had ended.
        EXPECT_FALSE(app->exit_code());
    }
}

TEST_F(StartupTest, ExitWithCodeGoesAhead) {
    // Zero is still a code: an optional holding 0 is not the same as nullopt, so this request is
    // let through where the one above is cancelled.
    EXPECT_TRUE(app->request_exit(0));
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(StartupTest, CloseRequestHidesAndRederivesPolicy) {
    // Closing main while a machine window is visible keeps Regular.
    ASSERT_TRUE(app->create_window(machine_window("machine-a")));
    ASSERT_TRUE(app->show_window("machine-a"));
    // False means the window was not allowed to close. It still exists afterwards and is merely
    // hidden, so it can be shown again.
    EXPECT_FALSE(app->request_close("main"));
    EXPECT_TRUE(app->has_window("main"));
    EXPECT_FALSE(app->window("main")->shown);
    EXPECT_EQ(app->activation_policy(), ActivationPolicy::Regular);

    // Closing the approval window with nothing else visible: Accessory.
    ASSERT_TRUE(app->close_window("machine-a"));
    // Main is still hidden from the first half and machine-a is gone, so approval is the one
    // window on screen. Hiding it leaves none visible, and the policy falls to Accessory.
    ASSERT_TRUE(app->show_window("approval"));
    EXPECT_FALSE(app->request_close("approval"));
    EXPECT_TRUE(app->has_window("approval"));
    EXPECT_EQ(app->activation_policy(), ActivationPolicy::Accessory);
}

// The approval window is on screen, but asking whether it is visible fails. Once main is hidden,
// the policy is worked out as if no window were showing, and the failure does not stop the close
// handling.
TEST_F(StartupTest, FailedVisibilityQueryCountsAsHidden) {
    ASSERT_TRUE(app->show_window("approval"));
    app->failures().visibility_query = {"approval"};
    EXPECT_FALSE(app->request_close("main"));
    EXPECT_EQ(app->activation_policy(), ActivationPolicy::Accessory);
}

TEST_F(StartupTest, PolicyFailureIsLoggedAtWarnOnlyWhenAsked) {
    // The flag stays set for the whole test, so the policy change fails both under the quiet
    // capture and under the warn one.
    app->failures().set_policy = true;
    {
        // An empty filter lets errors through but not warnings. The inner block ends this capture
        // before the next one starts.
        LogCapture quiet("");
        app->request_close("main");
        EXPECT_TRUE(quiet.lines().empty());
    }
    LogCapture warn("warn");
    app->reopen();
    auto lines = warn.matching("WARN kestrune_ui::windows: could not switch macOS activation policy");
    // Exactly one line: a single reopen must not report the same failure twice.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error=the policy could not be set"), std::string::npos) << lines[0];
}

TEST_F(StartupTest, ReopenAndSecondLaunchShowTheMainWindow) {
    app->minimize("main");
    ASSERT_TRUE(app->hide_window("main"));
    // hide_window acts on the window directly and is not a close request, so the policy is brought
    // up to date by hand. Regular after reopen() is then a real change and not a leftover from
    // start-up.
    sync_activation_policy(*app);
    app->reopen();
    auto main = app->window("main");
    EXPECT_TRUE(main->shown && !main->minimized && main->focused);
    EXPECT_EQ(app->activation_policy(), ActivationPolicy::Regular);

    // Hidden and minimised again, this time in the opposite order. Showing the window has to undo
    // both states whichever came first, and an unknown option on the second launch must not
    // prevent it.
    ASSERT_TRUE(app->hide_window("main"));
    app->minimize("main");
    app->second_launch({"kestrune", "--whatever"});
    main = app->window("main");
    EXPECT_TRUE(main->shown && !main->minimized && main->focused);
}

TEST_F(StartupTest, EventsRaisedBeforeAListenerAreHeldForIt) {
    // An event nobody listens to yet (set-up already listens for links).
    constexpr std::string_view kEvent = "test://held";
    app->raise(kEvent, R"(["kestrune://studio"])");
    std::vector<std::string> got;
    // Listening comes after the raise, so the first payload can reach got only if the app kept it.
    app->listen(kEvent, [&](shell::App&, std::string_view payload) { got.emplace_back(payload); });
    app->sync();
    EXPECT_EQ(got, std::vector<std::string>{R"(["kestrune://studio"])"});
    // Now a listener exists. The count is checked with no sync() in between, so this payload has
    // to arrive by the time raise() returns.
    app->raise(kEvent, R"(["kestrune://library"])");
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(StartupTest, UnknownCommandIsRefusedWithItsName) {
    auto result = app->invoke("List_Grants ", nlohmann::json::object(), "main").get();
    EXPECT_FALSE(result.ok);
    // The name comes back exactly as sent, capitals and trailing space included, which is why
    // there are two spaces before "not found".
    EXPECT_EQ(result.value(), "Command List_Grants  not found");
}

TEST(StartupFailureTest, WindowOrTrayThatCannotBeCreatedEndsStartUp) {
    struct Case {
        // A pointer to member lets each row pick the flag to switch on, so both failures share one
        // loop body.
        bool shell::headless::Failures::*failure;
        std::string error;
    };
    const std::vector<Case> cases = {
        {&shell::headless::Failures::create_window, "Failed to setup app: the window 'main' could not be created"},
        {&shell::headless::Failures::tray, "Failed to setup app: the tray icon could not be created"},
    };
    for (const auto& c : cases) {
        Runtime runtime;
        HeadlessApp app(config::build_app_context(), make_builder(runtime), on_run_event);
        // Set between construction and start(), because start() is where the windows and the tray
        // are created.
        app.failures().*c.failure = true;
        auto started = app.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        // Nothing after the failed step ran: no state registered, no window shown.
        EXPECT_FALSE(app.state<AppState>());
        // The first operand guards the second: in the create_window case there is no main window
        // to look at. In either case it must not be on screen.
        EXPECT_FALSE(app.window("main") && app.window("main")->shown);
    }
}

// Null and empty count alike as not set, so the next source is tried. Home and the user database
// get the Library tail, but the temp directory is used bare: (nullptr, "", "/t") gives "/t". With
// temp unset or empty too, the result is "/tmp".
TEST(AppSupportDirTest, FollowsHomeThenUserDatabaseThenTemp) {
    const std::string tail = "/Library/Application Support/sh.tavlo.kestrune";
    EXPECT_EQ(app_support_dir_from("/home/a", "/home/db", "/t"), "/home/a" + tail);
    EXPECT_EQ(app_support_dir_from("", "/home/db", "/t"), "/home/db" + tail);
    EXPECT_EQ(app_support_dir_from(nullptr, "/home/db", "/t"), "/home/db" + tail);
    EXPECT_EQ(app_support_dir_from(nullptr, "", "/t"), "/t");
    EXPECT_EQ(app_support_dir_from("", std::nullopt, nullptr), "/tmp");
    EXPECT_EQ(app_support_dir_from(nullptr, std::nullopt, ""), "/tmp");

    // The lines above pass their inputs in. This one checks that app_support_dir() takes HOME from
    // the environment, changed for this scope.
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(app_support_dir(), "/home/someone" + tail);
}

// Member order matters: context has to exist before the initialiser of app reads it.
struct BridgeFixture : ::testing::Test {
    Runtime runtime;
    shell::Context context = config::build_app_context();
    HeadlessApp app{context};
    void SetUp() override { ASSERT_TRUE(app.start()); }
};

TEST_F(BridgeFixture, SetBridgeStateStoresThenEmitsAndRefreshesTheTray) {
    auto bridge = std::make_shared<Bridge>(app, runtime);
    auto state = std::make_shared<AppState>(app, bridge);
    std::vector<std::string> refreshed;
    // Stands in for the real tray refresh and records each call. Neither change below concerns a
    // session, so that argument has to be empty.
    state->refresh_tray_status = [&](std::string_view s, std::optional<std::string> session) {
        EXPECT_FALSE(session);
        // Stored before announced: a reader sees the new value already.
        EXPECT_EQ(bridge->state.get().state, s);
        refreshed.emplace_back(s);
    };

    set_bridge_state(*bridge, "connected");  // no link yet: no refresh, still emitted
    bridge->app_state.set(state);
    // The detail holds a quote, a backslash and a newline, the characters JSON must escape. The
    // same state is set twice on purpose: a repeat is emitted and refreshed again, not dropped.
    set_bridge_state(*bridge, "disconnected", "cannot reach kestruned: \"x\"\\\n");
    set_bridge_state(*bridge, "disconnected", "cannot reach kestruned: \"x\"\\\n");

    auto events = app.emitted_to("main");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, "kestrune://bridge-state");
    // Without a detail the key is left out altogether; it is not written as null.
    EXPECT_EQ(events[0].payload, R"({"state":"connected"})");
    EXPECT_EQ(events[1].payload, R"({"state":"disconnected","detail":"cannot reach kestruned: \"x\"\\\n"})");
    EXPECT_EQ(events[2].payload, events[1].payload);
    EXPECT_EQ(app.emitted_to("approval").size(), 3u);
    // Three states were set but only two refreshes ran, since the first came before the bridge was
    // linked to state.
    EXPECT_EQ(refreshed, (std::vector<std::string>{"disconnected", "disconnected"}));
}

TEST_F(BridgeFixture, EmitFailureIsIgnored) {
    auto bridge = std::make_shared<Bridge>(app, runtime);
    app.failures().emit = true;
    set_bridge_state(*bridge, "connected");
    // The new state is stored even though announcing it failed, so a later reader still gets
    // "connected".
    EXPECT_EQ(bridge->state.get().state, "connected");
}

TEST(CommandErrorTest, TextFormIsMessageThenCode) {
    auto error = CommandError::make("bridge_timeout", "the background service did not respond in time");
    EXPECT_EQ(error.text(), "the background service did not respond in time (bridge_timeout)");
}

}  // namespace
}  // namespace kestrune
