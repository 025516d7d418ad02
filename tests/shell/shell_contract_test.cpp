// One contract for both shell backends: what the front checks and records,
// and how callbacks fail, is the same whichever desktop is behind it. The GTK
// backend runs under Xvfb (see tests/CMakeLists.txt) and is skipped where no
// display can be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include "shell/headless/headless_app.hpp"
#include "tray/tray_icon.hpp"

#if KESTRUNE_CONTRACT_GTK
#include "fakes/log_capture.hpp"
#include "shell/gtk/gtk_app_impl.hpp"
#endif

namespace kestrune::shell {
namespace {

using Raise = std::function<void(std::string_view event, std::string payload)>;
using Contract = std::function<void(App&, const Raise&)>;

// Waits until everything posted to the main thread before it has run.
void drain(App& app) {
    std::promise<void> done;
    app.run_on_main([&] { done.set_value(); });
    done.get_future().wait();
}

Context contract_context() {
    Context context;
    context.product_name = "kestrune-contract";
    context.version = "0.0.0";
    context.identifier = "sh.tavlo.kestrune.contract";
    context.link_scheme = "kestrune";
    return context;
}

WindowSpec window(std::string label, std::string title = "Contract") {
    return WindowSpec{.label = std::move(label), .page = "index.html", .title = std::move(title)};
}

TrayIconSpec tray() {
    auto png = tray_icon_png();
    return TrayIconSpec{
        .id = "contract",
        .png = {png.begin(), png.end()},
        .tooltip = "kestrune",
        .menu = {MenuItem{.id = "open", .text = "Open"}, MenuItem{.kind = MenuItemKind::Separator},
                 MenuItem{.id = "more", .text = "More", .kind = MenuItemKind::Submenu,
                          .items = {MenuItem{.id = "pause", .text = "Pause", .kind = MenuItemKind::Check}}}},
    };
}

std::string error_of(const Result<void>& result) { return result ? "(succeeded)" : result.error(); }
std::string error_of(const Result<bool>& result) { return result ? "(succeeded)" : result.error(); }

void windows_contract(App& app) {
    const std::string kLabelRule = "a window needs a label of 1 to 256 bytes of text";
    for (const auto& label : {std::string(), std::string(257, 'a'), std::string("bad\xFF")}) {
        EXPECT_EQ(error_of(app.create_window(window(label))), kLabelRule) << ::testing::PrintToString(label);
    }
    EXPECT_EQ(error_of(app.create_window(window("titled", "bad\xC3"))), "a window title must be text");
    EXPECT_FALSE(app.has_window("titled"));

    ASSERT_TRUE(app.create_window(window(std::string(256, 'w'))));
    ASSERT_TRUE(app.create_window(window("contract")));
    EXPECT_EQ(error_of(app.create_window(window("contract"))), "a window labelled 'contract' exists already");
    EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"contract", std::string(256, 'w')}));

    ASSERT_TRUE(app.show_window("contract"));
    EXPECT_EQ(app.is_window_visible("contract").value_or(false), true);
    ASSERT_TRUE(app.hide_window("contract"));
    EXPECT_EQ(app.is_window_visible("contract").value_or(true), false);
    ASSERT_TRUE(app.close_window(std::string(256, 'w')));
    EXPECT_FALSE(app.has_window(std::string(256, 'w')));

    const std::string kMissing = "no window labelled 'nowhere'";
    EXPECT_EQ(error_of(app.show_window("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.hide_window("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.unminimize_window("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.focus_window("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.close_window("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.is_window_visible("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.is_window_fullscreen("nowhere")), kMissing);
    EXPECT_EQ(error_of(app.set_window_fullscreen("nowhere", true)), kMissing);
    EXPECT_EQ(error_of(app.emit_to("nowhere", "e", "1")), kMissing);
}

void events_contract(App& app) {
    const std::string kNameRule = "an event needs a name of 1 to 256 bytes of text";
    for (const auto& name : {std::string(), std::string(257, 'e'), std::string("bad\xFF"), std::string("a\0b", 3)}) {
        EXPECT_EQ(error_of(app.emit(name, "1")), kNameRule) << ::testing::PrintToString(name);
        EXPECT_EQ(error_of(app.emit_to("contract", name, "1")), kNameRule) << ::testing::PrintToString(name);
    }
    EXPECT_EQ(error_of(app.emit("e", "{")), "an event payload must be JSON text");
    EXPECT_TRUE(app.emit(std::string(256, 'e'), R"({"a":[1]})"));
    EXPECT_TRUE(app.emit_to("contract", "e", "null"));
}

void tray_contract(App& app) {
    auto broken = [](auto change) {
        auto layout = tray();
        change(layout);
        return layout;
    };
    struct Case {
        TrayIconSpec layout;
        std::string error;
    };
    const Case cases[] = {
        {broken([](auto& t) { t.png = {'G', 'I', 'F', '8', '9', 'a', 0, 0}; }), "the tray icon is not a PNG image"},
        {broken([](auto& t) { t.tooltip = "\xE2\x82"; }), "the tray tooltip must be text"},
        {broken([](auto& t) { t.menu[0].id.clear(); }), "the menu item 'Open' has no id"},
        {broken([](auto& t) { t.menu[2].items[0].id = "open"; }), "two menu items have the id 'open'"},
        {broken([](auto& t) { t.menu[0].text = "\xC0\xAF"; }), "the menu item 'open' has a text that is not text"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(app.create_tray(c.layout, {}, {})), c.error);

    ASSERT_TRUE(app.create_tray(tray(), {}, {}));
    EXPECT_EQ(error_of(app.create_tray(tray(), {}, {})), "the tray icon exists already");
    EXPECT_EQ(error_of(app.set_menu_item_text("gone", "x")), "no menu item with the id 'gone'");
    EXPECT_EQ(error_of(app.set_menu_item_enabled("gone", false)), "no menu item with the id 'gone'");
    EXPECT_EQ(error_of(app.set_menu_item_checked("open", true)), "the menu item 'open' has no check mark");
    EXPECT_EQ(error_of(app.menu_item_checked("open")), "the menu item 'open' has no check mark");
    EXPECT_EQ(error_of(app.set_menu_item_text("open", "\xFF")), "a menu item's text must be text");
    EXPECT_TRUE(app.set_menu_item_text("open", "Open kestrune"));
    EXPECT_TRUE(app.set_menu_item_enabled("more", false));
    ASSERT_TRUE(app.set_menu_item_checked("pause", true));
    EXPECT_EQ(app.menu_item_checked("pause").value_or(false), true);
}

void policy_contract(App& app) {
    EXPECT_EQ(app.activation_policy(), std::nullopt);
    ASSERT_TRUE(app.set_activation_policy(ActivationPolicy::Accessory));
    EXPECT_EQ(app.activation_policy(), ActivationPolicy::Accessory);
}

void app_events_contract(App& app, const Raise& raise) {
    // Held for the first listener, in order, up to the cap.
    const std::size_t raised = App::kMaxHeldEvents + 6;
    for (std::size_t i = 0; i < raised; ++i) raise("contract://held", std::to_string(i));
    std::vector<std::string> got;
    app.listen("contract://held", [&](App&, std::string_view payload) { got.emplace_back(payload); });
    drain(app);
    ASSERT_EQ(got.size(), App::kMaxHeldEvents);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::to_string(i));

    // A listener that throws is logged; the others still get the event, and
    // the main thread carries on.
    app.listen("contract://held", [](App&, std::string_view) { throw std::runtime_error("listener broke"); });
    std::vector<std::string> after;
    app.listen("contract://held", [&](App&, std::string_view payload) { after.emplace_back(payload); });
    raise("contract://held", "late");
    EXPECT_EQ(after, std::vector<std::string>{"late"});
    app.run_on_main([] { throw std::runtime_error("task broke"); });
    drain(app);
    EXPECT_TRUE(app.has_window("contract"));
}

void full_contract(App& app, const Raise& raise) {
    {
        SCOPED_TRACE("windows");
        windows_contract(app);
    }
    {
        SCOPED_TRACE("events to pages");
        events_contract(app);
    }
    {
        SCOPED_TRACE("tray");
        tray_contract(app);
    }
    {
        SCOPED_TRACE("activation policy");
        policy_contract(app);
    }
    {
        SCOPED_TRACE("application events");
        app_events_contract(app, raise);
    }
}

TEST(ShellContract, Headless) {
    headless::HeadlessApp app(contract_context());
    ASSERT_TRUE(app.start());
    full_contract(app, [&](std::string_view event, std::string payload) { app.raise(event, std::move(payload)); });
}

#if KESTRUNE_CONTRACT_GTK
// The service floods events while the main thread is busy: what waits for it
// stays bounded, the oldest go, and the log counts them in two lines, not one
// a drop. No window is open yet, so no page's backlog drops any.
void gtk_flood(App& app) {
    testing::LogCapture logs("warn");
    std::promise<void> busy;
    std::promise<void> release;
    app.run_on_main([&, go = release.get_future().share()] {
        busy.set_value();
        go.wait();
    });
    busy.get_future().wait();
    const std::size_t flood = MainQueue::kDefaultLimits.events + 25;
    for (std::size_t i = 0; i < flood; ++i) ASSERT_TRUE(app.emit("contract://flood", "1"));

    auto dropped = [&] {
        std::size_t sum = 0;
        auto lines = logs.matching("more events than the pages can take, dropping the oldest");
        for (const auto& line : lines) sum += std::stoul(line.substr(line.find("dropped=") + 8));
        return std::pair{lines.size(), sum};
    };
    // The first at once; the report cannot come while the main thread is held.
    EXPECT_EQ(dropped(), (std::pair<std::size_t, std::size_t>{1, 1}));
    release.set_value();
    drain(app);
    // The rest in the one report that follows, however late it comes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang, not a slow run
    while (dropped().second < 25 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dropped(), (std::pair<std::size_t, std::size_t>{2, 25}));
}

TEST(ShellContract, Gtk) {
    if (!gtk_init_check(nullptr, nullptr)) {
        // The run under Xvfb insists; elsewhere a missing display is no failure.
        if (std::getenv("KESTRUNE_CONTRACT_NEEDS_DISPLAY")) FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }
    // Like the program, the application is never freed.
    gtk::GtkApp* app = nullptr;
    std::thread driver;
    auto on_run_event = [&](App&, RunEvent& event) {
        if (event.kind() != RunEventKind::Ready) return;
        // The contract calls from another thread, as the async runtime does.
        driver = std::thread([app] {
            auto raise = [app](std::string_view event, std::string payload) {
                std::promise<void> done;
                app->run_on_main([&] {
                    app->raise_app_event(event, std::move(payload));
                    done.set_value();
                });
                done.get_future().wait();
            };
            {
                // Before the tray exists: its fallback to an old-style status
                // icon, a second or so after it is made where no status-item
                // host runs, crashes inside the indicator library under
                // AddressSanitizer.
                SCOPED_TRACE("a flood of events");
                gtk_flood(*app);
            }
            full_contract(*app, raise);
            app->exit(0);
        });
    };
    app = new gtk::GtkApp(Builder{}, contract_context(), on_run_event, {"kestrune-contract"});
    EXPECT_EQ(app->run(nullptr, {}), 0);
    driver.join();
}
#endif

}  // namespace
}  // namespace kestrune::shell
