/*
 * Checks where a companion program is looked for and which file may be run as administrator.
 * find_sidecar tries the directory of our executable, then the debug and release build trees, then
 * the tool chain's bin directory, and returns a path together with the kind of place it came from.
 * The tests plant files at several of these places, or remove them, to show which one wins.
 * admin_runnable_path judges one given path: it follows links and refuses files or directories
 * that other users can write to.
 */
#include <gtest/gtest.h>

#include "daemon_ctl/sidecar.hpp"
#include "fakes.hpp"

namespace kestrune::daemon_ctl {
namespace {

using namespace fakes;


// These flags add up to mode 0755: the owner may do everything, others may read and run.
const auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;

class FindSidecar : public ::testing::Test {
protected:
    Machine m;
    // Our executable four levels below the root, so the build trees lie at root/target/<profile>.
    fs::path exe_dir() const { return m.root.path() / "a" / "b" / "c" / "d"; }
    // The executable itself is not created by these tests; the search needs just its path. The
    // optional lets a test pass nullopt for a path that could not be read.
    std::optional<fs::path> exe() const { return exe_dir() / "kestrune"; }
    fs::path tree(const char* profile) const { return m.root.path() / "target" / profile / "dazaduroz"; }
    fs::path cargo_bin() const { return m.home() / ".cargo" / "bin" / "dazaduroz"; }
};

TEST_F(FindSidecar, PlainNameBesideTheExecutableWinsOverEverythingElse) {
    // One candidate is planted for each kind of place, so the result shows precedence and not
    // merely that a file was found.
    for (auto p : {exe_dir() / "dazaduroz", exe_dir() / "dazaduroz-sidecar", tree("debug"), cargo_bin()}) {
        write_file(p, "", kExecutable);
    }
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Sidecar);
    EXPECT_EQ(found.path, (exe_dir() / "dazaduroz").string());
}

TEST_F(FindSidecar, SkipsADirectoryWithThePlainNameForTheSidecarName) {
    // A directory under the plain name does not end the search. The suffixed name in the same
    // directory is tried next and is reported with the same source.
    fs::create_directories(exe_dir() / "dazaduroz");
    write_file(exe_dir() / "dazaduroz-sidecar", "", kExecutable);
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Sidecar);
    EXPECT_EQ(found.path, (exe_dir() / "dazaduroz-sidecar").string());
}

TEST_F(FindSidecar, PrefersTheDebugTreeAndGivesItsRealPath) {
    fs::create_directories(exe_dir());
    write_file(tree("debug"), "", kExecutable);
    write_file(tree("release"), "", kExecutable);
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Sibling);
    // A build-tree result is compared in its resolved form, while the places beside the executable
    // and in the tool chain are compared as plainly joined paths.
    EXPECT_EQ(found.path, fs::canonical(tree("debug")).string());

    // With the debug file gone the release file is found, so the first result was a matter of
    // order.
    fs::remove(tree("debug"));
    EXPECT_EQ(find_sidecar("dazaduroz", exe()).path, fs::canonical(tree("release")).string());
}

TEST_F(FindSidecar, FallsBackToTheToolChainDirectory) {
    write_file(cargo_bin(), "", kExecutable);
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Path);
    EXPECT_EQ(found.path, cargo_bin().string());

    // Without a readable executable path the tool chain is still searched.
    EXPECT_EQ(find_sidecar("dazaduroz", std::nullopt).source, BinarySource::Path);

    // An empty tool-chain variable counts as unset.
    m.env.set("CARGO_HOME", "");
    // Taken literally, an empty value would give the path bin/dazaduroz and miss the file under
    // the home directory.
    EXPECT_EQ(find_sidecar("dazaduroz", exe()).source, BinarySource::Path);
}

TEST_F(FindSidecar, ASetToolChainDirectoryHidesTheDefaultOne) {
    write_file(cargo_bin(), "", kExecutable);
    // The directory named here holds no program, yet the copy under the home directory is not
    // tried: a set variable replaces the default instead of adding to it.
    m.env.set("CARGO_HOME", (m.root.path() / "elsewhere").string());
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Missing);
    EXPECT_FALSE(found.path.has_value());
}

TEST_F(FindSidecar, AnswersMissingWithoutAnyHomeOrToolChain) {
    m.env.unset("HOME");
    auto found = find_sidecar("dazaduroz", exe());
    EXPECT_EQ(found.source, BinarySource::Missing);
    // The missing path is written as null, so the path key is present whether or not a program was
    // found.
    EXPECT_EQ(located_binary_to_json(found).dump(), R"({"path":null,"source":"missing"})");
}

TEST(AdminRunnablePath, AcceptsOnlyFilesNobodyElseCanChange) {
    Machine m;
    const fs::path helper = m.app() / "kestrune-meshd";
    write_file(helper, "", kExecutable);
    // The mode is set outright because a umask of 002 would leave the new directory group-writable
    // at 0775, and the first check below would then be refused.
    fs::permissions(m.app(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    // A link beside the executable resolves to the file it names.
    fs::create_symlink(helper, m.app() / "link");
    auto via_link = admin_runnable_path(m.app() / "link");
    ASSERT_TRUE(via_link.has_value()) << via_link.error();
    EXPECT_EQ(*via_link, fs::canonical(helper));

    // One added bit, 0755 to 0757, is enough for a refusal.
    fs::permissions(helper, fs::perms::others_write, fs::perm_options::add);
    auto world_writable = admin_runnable_path(helper);
    ASSERT_FALSE(world_writable.has_value());
    EXPECT_EQ(world_writable.error(), "its file can be changed by other users");

    // The file gets its old mode back first, so that the directory is the sole reason for the next
    // refusal. Write access to a directory lets others replace a file in it, whatever the file's
    // own mode says.
    fs::permissions(helper, fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(m.app(), fs::perms::group_write, fs::perm_options::add);
    auto open_dir = admin_runnable_path(helper);
    ASSERT_FALSE(open_dir.has_value());
    EXPECT_EQ(open_dir.error(), "its directory can be changed by other users");

    // A path with nothing behind it and a path to a directory are refused as well; the wording is
    // left open.
    EXPECT_FALSE(admin_runnable_path(m.app() / "absent").has_value());
    EXPECT_FALSE(admin_runnable_path(m.app()).has_value());
}

}  // namespace
}  // namespace kestrune::daemon_ctl
