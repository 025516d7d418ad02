// Pure rules of the desktop backend: links on the command line, the page
// language, names used as path components.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "shell/gtk/gtk_environment.hpp"

namespace kestrune::shell::gtk {
namespace {

// Links come back exactly as typed: "KesTrune:pair?code=1" matches the scheme but keeps its
// capitals. Unsuitable arguments are skipped without ending the scan, so the last link still
// arrives.
TEST(LinksFromArgs, KeepsOnlyLinksOfTheSchemeInOrder) {
    std::vector<std::string> args = {
        "kestrune://ignored-program-name",  // argv[0] is never a link
        "kestrune://navigate?to=studio",
        "--flag",
        "KesTrune:pair?code=1",          // scheme compared without case
        "kestrune-app://localhost/x",    // another scheme that merely starts alike
        "kestrune:",                     // nothing after the scheme
        "https://example.com",
        "kestrune://bad\xff",            // not UTF-8
        "kestrune://last",
    };
    EXPECT_EQ(links_from_args(args, "kestrune"),
              (std::vector<std::string>{"kestrune://navigate?to=studio", "KesTrune:pair?code=1", "kestrune://last"}));
}

TEST(LinksFromArgs, BoundsLengthAndCount) {
    std::string at_limit = "kestrune://" + std::string(kMaxLinkBytes - 11, 'a');
    std::string over_limit = at_limit + "a";
    // The overlong link stands first to show that dropping it does not cost the valid link behind
    // it.
    std::vector<std::string> args = {"prog", over_limit, at_limit};
    EXPECT_EQ(links_from_args(args, "kestrune"), std::vector<std::string>{at_limit});

    std::vector<std::string> many(kMaxLinksPerLaunch + 5, "kestrune://x");
    // The program name fills position 0, which is never read as a link, so all kMaxLinksPerLaunch
    // + 5 links are candidates.
    many.insert(many.begin(), "prog");
    EXPECT_EQ(links_from_args(many, "kestrune").size(), kMaxLinksPerLaunch);
    // An empty scheme matches nothing, rather than everything.
    EXPECT_TRUE(links_from_args(args, "").empty());
}

TEST(LinksFromArgs, EveryDroppedLinkIsNamedWithItsReasonButNotItsText) {
    std::vector<std::string> args = {"prog", "kestrune://" + std::string(kMaxLinkBytes, 'a'), "not-a-link",
                                      "kestrune://caf\xC3", "--flag"};
    for (std::size_t i = 0; i < kMaxLinksPerLaunch + 1; ++i) args.push_back("kestrune://n" + std::to_string(i));
    auto notes = dropped_link_notes(args, "kestrune");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "dropped the link in argument 1 (8203 bytes): it is longer than 8192 bytes",
                         "dropped the link in argument 3 (15 bytes): it is not UTF-8",
                         "dropped the link in argument 37 (14 bytes): only 32 links are taken from one launch",
                     }));
    // 32 links delivered plus three notes make 35, the number of links of this scheme in the
    // arguments.
    EXPECT_EQ(links_from_args(args, "kestrune").size() + notes.size(), kMaxLinksPerLaunch + 3)
        << "each link is either delivered or named";
    EXPECT_TRUE(dropped_link_notes({{"prog", "kestrune://ok"}}, "kestrune").empty());
}

// Without the flag as an argument of its own the mode is off, whatever the variable holds. With
// the flag, the variable must be exactly "1"; unset, empty or any other text, even "1 " with a
// trailing space, is an error and not a silent fall back to normal mode.
TEST(AutomationMode, NeedsBothTheFlagAndTheRunnersVariable) {
    struct Case {
        std::vector<std::string> args;
        const char* allowed;
        std::optional<bool> mode;  // nullopt: refused
    };
    const Case cases[] = {
        {{"prog"}, nullptr, false},
        {{"prog"}, "1", false},                          // the variable alone changes nothing
        {{"--automation"}, "1", false},                  // argv[0] is the program, not a flag
        {{"prog", "kestrune://x --automation"}, "1", false},  // inside a link it is no flag
        {{"prog", "--automation=1"}, "1", false},
        {{"prog", "--automation"}, "1", true},
        {{"prog", "kestrune://x", "--automation"}, "1", true},
        {{"prog", "--automation"}, nullptr, std::nullopt},
        {{"prog", "--automation"}, "", std::nullopt},
        {{"prog", "--automation"}, "0", std::nullopt},
        {{"prog", "--automation"}, "1 ", std::nullopt},
        {{"prog", "--automation"}, "true", std::nullopt},
        {{}, "1", false},
    };
    for (const auto& c : cases) {
        auto mode = automation_mode(c.args, c.allowed);
        std::string shown = testing::PrintToString(c.args) + " with " + (c.allowed ? c.allowed : "(unset)");
        if (c.mode) {
            ASSERT_TRUE(mode) << shown << ": " << mode.error();
            EXPECT_EQ(*mode, *c.mode) << shown;
        } else {
            ASSERT_FALSE(mode) << shown;
            // The wording of the refusal is free, but it must name the variable so that the user
            // can tell what was missing.
            EXPECT_NE(mode.error().find("KESTRUNE_AUTOMATION"), std::string::npos) << mode.error();
        }
    }
}

// LC_ALL is looked at first, then LC_MESSAGES, then LANG, and an empty value counts as unset.
// Encoding and modifier are cut off, so "sr_RS.UTF-8@latin" gives "sr-RS". The language part is
// lower-cased while the region keeps its case, which turns "EN_us" into "en-us".
TEST(LanguageTag, ReadsTheFirstSetLocaleVariable) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        std::string tag;
    };
    // "en-US" is the answer when nothing is set, for the C and POSIX locales, and for values that
    // do not form a tag: a one-letter language, an empty region, or a region with quotes or angle
    // brackets.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en-US"},
        {nullptr, nullptr, "C.UTF-8", "en-US"},
        {nullptr, nullptr, "POSIX", "en-US"},
        {nullptr, nullptr, "en_GB.UTF-8", "en-GB"},
        {nullptr, nullptr, "de_DE@euro", "de-DE"},
        {"", "fr_CA.UTF-8", "en_GB.UTF-8", "fr-CA"},
        {"pt_BR", "fr_CA", "en_GB", "pt-BR"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-RS"},
        {nullptr, nullptr, "ja", "ja"},
        {nullptr, nullptr, "EN_us", "en-us"},
        {nullptr, nullptr, "x", "en-US"},
        {nullptr, nullptr, "en_", "en-US"},
        {nullptr, nullptr, "en_GB\"<x>", "en-US"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_tag(c.lc_all, c.lc_messages, c.lang), c.tag)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// Slashes and spaces inside a name become underscores, while dots in an ordinary name stay. An
// empty name or one starting with "../" is replaced whole by the fallback given as second
// argument.
TEST(PathComponent, NeverLeavesItsDirectory) {
    EXPECT_EQ(path_component("sh.tavlo.kestrune.ui", "x"), "sh.tavlo.kestrune.ui");
    EXPECT_EQ(path_component("../../etc", "x"), "x");
    EXPECT_EQ(path_component("a/b c", "x"), "a_b_c");
    EXPECT_EQ(path_component("", "x"), "x");
}

struct RenderingCase {
    bool render_node;
    const char* always_software;
    bool software;
};

class SoftwareRendering : public testing::TestWithParam<RenderingCase> {};

// Without a render node the answer is software even if the user's variable says "0". With one,
// software is used when the variable is "1" or "true"; unset, empty, "0" and "false" leave the GPU
// in use.
TEST_P(SoftwareRendering, FollowsTheGpuAndTheUsersRequest) {
    const auto& c = GetParam();
    EXPECT_EQ(software_rendering(c.render_node, c.always_software), c.software);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftwareRendering,
                         testing::Values(RenderingCase{false, nullptr, true}, RenderingCase{false, "0", true},
                                         RenderingCase{true, nullptr, false}, RenderingCase{true, "", false},
                                         RenderingCase{true, "0", false}, RenderingCase{true, "false", false},
                                         RenderingCase{true, "1", true}, RenderingCase{true, "true", true}));

// The engine reads its options by these names; a value the user set stays.
struct EngineOptionCase {
    const char* name;
    const char* ours;
    // Must differ from `ours` in each row, or the second half of the test would pass even if the
    // user's value were overwritten.
    const char* users;
};

class WebEngineEnvironment : public testing::TestWithParam<EngineOptionCase> {};

TEST_P(WebEngineEnvironment, SetUnlessTheUserChoseOtherwise) {
    const auto& c = GetParam();
    // Clears a value inherited from the environment the tests run in, which would otherwise be
    // kept and hide the default.
    unsetenv(c.name);
    set_web_engine_environment();
    EXPECT_STREQ(std::getenv(c.name), c.ours);
    // The overwrite argument of 1 is needed because the call above has already set the variable.
    setenv(c.name, c.users, 1);
    set_web_engine_environment();
    EXPECT_STREQ(std::getenv(c.name), c.users);
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    unsetenv(c.name);
}

INSTANTIATE_TEST_SUITE_P(Options, WebEngineEnvironment,
                         testing::Values(EngineOptionCase{"JSC_useGenerationalGC", "0", "1"},
                                         EngineOptionCase{"JSC_numberOfGCMarkers", "2", "8"},
                                         EngineOptionCase{"JSC_collectionTimerMaxPercentCPU", "0.01", "0.05"}));

}  // namespace
}  // namespace kestrune::shell::gtk
