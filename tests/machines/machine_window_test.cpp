/*
 * Checks how a machine's window gets its label, page address and title, and what opening and
 * closing it does. Two table tests call the text functions directly; the fixture tests open
 * windows through open_machine_window on the harness app and read back the recorded layout. The
 * label is a lossy fold of the service id, while the page address carries the id whole, so the
 * tests tell two machines with the same fold apart by their pages. The last test adds consoles,
 * which are tied to a window by its label.
 */
#include <gtest/gtest.h>

#include <regex>

#include "console_fixture.hpp"
#include "console_lanes/console_commands.hpp"
#include "console_lanes/machine_window.hpp"

namespace kestrune::testing {
namespace {

using shell::ActivationPolicy;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(MachineWindowLabel, FoldsEachCharacterAndKeepsNinetySix) {
    std::string e_acute = "\xC3\xA9";
    // 200 two-byte characters make 400 bytes. The expected 96 underscores show that the limit
    // counts characters after folding: cutting the text to 96 bytes first would leave only 48
    // characters.
    std::string many_accents;
    for (int i = 0; i < 200; ++i) many_accents += e_acute;
    struct Case {
        std::string service_id, label;
    };
    std::vector<Case> cases{
        {"svc.one/\xCE\xB1", "machine-svc_one__"},  // the dot, the slash and the Greek letter
        {"abc-DEF_9", "machine-abc-DEF_9"},
        {"", "machine-"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "machine-__"},  // two characters of three bytes
        {"\xF0\x9F\x98\x80x", "machine-_x"},           // one character of four bytes
        {"a b&c=d?e#f%", "machine-a_b_c_d_e_f_"},
        {std::string(200, 'a'), "machine-" + std::string(96, 'a')},
        {many_accents, "machine-" + std::string(96, '_')},
    };
    for (const auto& c : cases) EXPECT_EQ(machine_window_label(c.service_id), c.label) << c.service_id;
}

// Reserved characters in a name must be escaped, or "R&D=fun?#+" would end the name parameter
// early and start another. A space becomes %20 and a plus sign %2B, so the two stay distinct. The
// id of 200 characters is not shortened here, unlike in the label.
TEST(MachinePageUrl, EncodesBothTextsWhole) {
    struct Case {
        std::string service_id, name;
        bool desktop;
        std::string page;
    };
    std::vector<Case> cases{
        {"svc.one/\xCE\xB1", "Build box", true, "desktop.html?service=svc.one%2F%CE%B1&name=Build%20box&desktop=1"},
        {"m1", "a b/\xC3\xA9", false, "desktop.html?service=m1&name=a%20b%2F%C3%A9&desktop=0"},
        {"m1", "R&D=fun?#+", true, "desktop.html?service=m1&name=R%26D%3Dfun%3F%23%2B&desktop=1"},
        {"m1", "", true, "desktop.html?service=m1&name=&desktop=1"},
        {"a~b-c_d.e", "%", false, "desktop.html?service=a~b-c_d.e&name=%25&desktop=0"},
        {std::string(200, 'z'), "x", true, "desktop.html?service=" + std::string(200, 'z') + "&name=x&desktop=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(machine_page_url(c.service_id, c.name, c.desktop), c.page) << c.service_id << " / " << c.name;
    }
}

class MachineWindowTest : public ConsoleTest {
protected:
    CallResult open_window(const std::string& service_id, const std::string& name = "Build box",
                           bool desktop = true) {
        return open_machine_window(*h.app, service_id, name, desktop);
    }
    // Counts by label prefix, so windows outside this family, such as the main one, don't enter
    // the total.
    std::size_t machine_windows() {
        std::size_t n = 0;
        for (auto& label : h.app->window_labels()) n += label.starts_with("machine-");
        return n;
    }
};

TEST_F(MachineWindowTest, BuildsTheWindowForTheMachine) {
    // Starts from Accessory so that the Regular policy checked below can only come from opening
    // the window.
    ASSERT_TRUE(h.app->set_activation_policy(ActivationPolicy::Accessory));
    expect_result(open_window("svc.one/\xCE\xB1", "Build box", false), Json());
    auto window = h.app->window("machine-svc_one__");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->layout.page, "desktop.html?service=svc.one%2F%CE%B1&name=Build%20box&desktop=0");
    EXPECT_EQ(window->layout.title, "Build box");
    EXPECT_EQ(std::tie(window->layout.width, window->layout.height, window->layout.min_width, window->layout.min_height),
              std::make_tuple(1280, 800, 640, 400));
    EXPECT_TRUE(window->shown);
    EXPECT_EQ(h.app->activation_policy(), ActivationPolicy::Regular);

    // An empty name falls back to a fixed title, while the page address still carries the empty
    // name.
    ASSERT_TRUE(open_window("m2", ""));
    EXPECT_EQ(h.app->window("machine-m2")->layout.title, "Machine");
}

TEST_F(MachineWindowTest, TheTitleIsTheNameWithoutItsDirectionControls) {
    // U+202E (right-to-left override) and U+2066 / U+2069 (an isolate) from the service.
    ASSERT_TRUE(open_window("m3", "Build\xE2\x80\xAE box \xE2\x81\xA6xe.\xE2\x81\xA9"));
    EXPECT_EQ(h.app->window("machine-m3")->layout.title, "Build box xe.");
    // Nothing visible is left here: an override, a zero-width space, a blank and a line break.
    // That must count as an empty name, not give a blank title.
    ASSERT_TRUE(open_window("m4", "\xE2\x80\xAE\xE2\x80\x8B \n"));
    EXPECT_EQ(h.app->window("machine-m4")->layout.title, "Machine");
    // 200 characters are cut to 79 plus an ellipsis, 80 characters in total.
    ASSERT_TRUE(open_window("m5", std::string(200, 'n')));
    EXPECT_EQ(h.app->window("machine-m5")->layout.title, std::string(79, 'n') + "\xE2\x80\xA6");
}

TEST_F(MachineWindowTest, AnOpenMachineIsShownNotOpenedTwice) {
    ASSERT_TRUE(open_window("m1", "First name", true));
    // Minimized, hidden and under Accessory: the second open has to undo each of these on the
    // existing window.
    h.app->minimize("machine-m1");
    ASSERT_TRUE(h.app->hide_window("machine-m1"));
    ASSERT_TRUE(h.app->set_activation_policy(ActivationPolicy::Accessory));

    ASSERT_TRUE(open_window("m1", "Second name", false));
    auto window = h.app->window("machine-m1");
    EXPECT_TRUE(window->shown && !window->minimized && window->focused);
    EXPECT_EQ(h.app->activation_policy(), ActivationPolicy::Regular);
    // The page and title keep the first call's values; the second name and desktop flag are
    // ignored, since the window is reused and not rebuilt.
    EXPECT_EQ(window->layout.page, "desktop.html?service=m1&name=First%20name&desktop=1");
    EXPECT_EQ(window->layout.title, "First name");
    EXPECT_EQ(machine_windows(), 1u);
}

TEST_F(MachineWindowTest, AWindowThatCannotBeBuiltIsReported) {
    h.app->failures().create_window = true;
    EXPECT_EQ(error_of(open_window("m1")),
              CommandError::with_message("window_failed", "the machine's window could not open: the window "
                                                          "'machine-m1' could not be created"));
    h.app->failures().create_window = false;
    // The same id opens once creation works again, so a failed attempt must not leave the label
    // taken.
    ASSERT_TRUE(open_window("m1"));
    EXPECT_TRUE(h.app->window("machine-m1"));
}

TEST_F(MachineWindowTest, MachinesWhoseIdsFoldAlikeGetAWindowEach) {
    std::string long_a = std::string(200, 'a') + "/1";
    std::string long_b = std::string(200, 'a') + "/2";
    // The hashed form stays within the 96 characters allowed after the prefix: 87 of the fold, a
    // dash and 8 hex digits. With the 8 characters of "machine-" that gives the 104 checked below.
    const std::regex hashed("machine-(a_b|a{87})-[0-9a-f]{8}");

    ASSERT_TRUE(open_window("a.b", "Dot"));
    ASSERT_TRUE(open_window("a_b", "Underscore"));
    ASSERT_TRUE(open_window(long_a));
    ASSERT_TRUE(open_window(long_b));
    EXPECT_EQ(machine_windows(), 4u);

    std::map<std::string, std::string> label_of;
    for (auto& label : h.app->window_labels()) {
        if (!label.starts_with("machine-")) continue;
        auto page = h.app->window(label)->layout.page;
        // Keys each window by the part of its page before the name, which holds the full encoded
        // id. The label can't serve as key, because "a.b" and "a_b" both fold to "a_b".
        label_of[page.substr(0, page.find("&name"))] = label;
        EXPECT_LE(label.size(), 104u) << label;
    }
    // The first machine to open gets the plain label; the later one with the same fold gets the
    // hashed one.
    EXPECT_EQ(label_of["desktop.html?service=a.b"], "machine-a_b");
    EXPECT_TRUE(std::regex_match(label_of["desktop.html?service=a_b"], hashed)) << label_of["desktop.html?service=a_b"];
    EXPECT_EQ(label_of["desktop.html?service=" + percent_encode(long_a)], machine_window_label(long_a));
    EXPECT_TRUE(std::regex_match(label_of["desktop.html?service=" + percent_encode(long_b)], hashed));

    // Each machine finds its own window again, whichever closed in between.
    ASSERT_TRUE(h.app->request_close("machine-a_b"));
    ASSERT_TRUE(open_window("a_b"));
    EXPECT_EQ(machine_windows(), 3u);
    ASSERT_TRUE(open_window("a.b"));
    EXPECT_EQ(machine_windows(), 4u);
    EXPECT_EQ(h.app->window("machine-a_b")->layout.page, "desktop.html?service=a.b&name=Build%20box&desktop=1");
}

TEST_F(MachineWindowTest, ClosingTheWindowClosesItsConsoles) {
    // The counter sits behind a shared_ptr so that the lambda can be copied and can advance it
    // from its const call operator. Copies share one sequence: c1, c2, c3.
    h.service.respond("machines.console.open", [n = std::make_shared<std::atomic<int>>(0)](const Json& request) {
        return FakeService::ok_reply(request["id"], Json{{"console", "c" + std::to_string(++*n)}});
    });
    ASSERT_TRUE(open_window("m1"));
    // substr(8) drops "machine-" to get the service id. c1 and c2 belong to machine-m1, and c3 to
    // machine-m2, which has no window open here and serves as the console that must survive.
    for (std::string window : {"machine-m1", "machine-m1", "machine-m2"}) {
        ASSERT_TRUE(run(machine_console_open(consoles, window, window.substr(8), 80, 24)));
    }
    ASSERT_EQ(h.app->activation_policy(), ActivationPolicy::Regular);

    EXPECT_TRUE(h.app->request_close("machine-m1"));  // not held back, unlike the main window
    auto second = h.service.wait_for_request("machines.console.close", 2);
    ASSERT_TRUE(second);
    std::set<Json> closed;
    for (auto& sent : h.service.requests("machines.console.close")) {
        EXPECT_EQ(sent["id"], "lane-2");  // each after its open, on its own input lane
        closed.insert(sent["console"]);
    }
    EXPECT_EQ(closed, (std::set<Json>{"c1", "c2"}));
    // The policy is re-derived once the consoles are closed: no window is visible now.
    EXPECT_TRUE(BridgeHarness::wait_until([&] { return h.app->activation_policy() == ActivationPolicy::Accessory; }));
    EXPECT_EQ(registered(), 1u);
    EXPECT_TRUE(run(machine_console_poll(consoles, "machine-m2", "c3", 0, 0)));
    EXPECT_EQ(error_of(run(machine_console_poll(consoles, "machine-m1", "c1", 0, 0))).code, "console_unknown");
}

}  // namespace
}  // namespace kestrune::testing
