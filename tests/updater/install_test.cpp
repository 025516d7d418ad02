/*
 * Runs install_package() on packages built for each case and compares the directory tree before
 * and after. A good package has to replace the old program completely; a refused one has to leave
 * the tree as it was and give an error. The install directory lies inside `root`, so listing
 * `root` also reveals staging leftovers and files that escaped from the package.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.hpp"
#include "shell/updater/install.hpp"

namespace kestrune::shell::updater {
namespace {
using namespace kestrune::testing_updater;

class Install : public ::testing::Test {
protected:
    // The second file exists only in the old version, so it shows whether an update replaces the
    // directory or merely copies over it.
    void SetUp() override {
        write_file(app / "kestrune", "old program");
        write_file(app / "share" / "old-only.txt", "old data");
    }

    // Every call overwrites the same file. It lies in `downloads`, outside `root`, so the package
    // never appears in the listings that are compared.
    fs::path package_of(const std::vector<TarEntry>& entries) {
        fs::path p = downloads.path() / "package.tar.gz";
        write_file(p, make_tar_gz(entries));
        return p;
    }

    TempDir root;  // holds the install directory, the staging place and what a hostile package aims at
    TempDir downloads;
    fs::path app = root.path() / "app";
};

TEST_F(Install, ReplacesTheOldVersionWhole) {
    // Covers the forms that must be accepted. No entry announces share/deeper, so its directory
    // has to be created on the way. The link in it climbs two levels, from share/deeper to the top
    // of the package, and so stays inside.
    auto package = package_of({
        {.name = "./", .kind = TarEntry::Dir, .perm = 0755},
        {.name = "kestrune", .content = "new program", .perm = 04777},
        {.name = "share/", .kind = TarEntry::Dir, .perm = 0755},
        {.name = "share/data.txt", .content = "new data"},
        {.name = "share/current", .kind = TarEntry::Symlink, .content = "data.txt"},
        {.name = "share/deeper/up", .kind = TarEntry::Symlink, .content = "../../kestrune"},
        {.name = "bin-alias", .kind = TarEntry::Hardlink, .content = "kestrune"},
    });
    auto result = install_package(package, app);
    ASSERT_TRUE(result) << result.error();

    EXPECT_EQ(read_file(app / "kestrune"), "new program");
    EXPECT_EQ(read_file(app / "share" / "current"), "new data");
    EXPECT_EQ(read_file(app / "share" / "deeper" / "up"), "new program");
    EXPECT_EQ(read_file(app / "bin-alias"), "new program");
    EXPECT_FALSE(fs::exists(app / "share" / "old-only.txt")) << "nothing of the old version stays";
    struct stat st {};
    ASSERT_EQ(::stat((app / "kestrune").c_str(), &st), 0);
    // 04777 is the set-user-id bit plus full access for everyone. Without that bit and without
    // write access for group and others, 0755 remains. The mask 07777 keeps the special bits in
    // the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits and write access for others are dropped";
    EXPECT_EQ(listing(root.path()), (std::vector<std::string>{"app", "app/bin-alias", "app/kestrune", "app/share",
                                                              "app/share/current", "app/share/data.txt",
                                                              "app/share/deeper", "app/share/deeper/up"}))
        << "no staging directory or old version is left beside the program";
}

TEST_F(Install, InstallsWhereNothingWasBefore) {
    auto package = package_of({{.name = "kestrune", .content = "first program", .perm = 0755}});
    fs::path fresh = root.path() / "fresh";
    // The target does not exist yet and is given with a trailing slash. std::filesystem sees an
    // empty file name after such a slash, and the parent of "fresh/" is "fresh" itself, so a
    // sibling path must not be derived from it unprepared.
    auto result = install_package(package, fresh.string() + "/");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(fresh / "kestrune"), "first program");
}

TEST_F(Install, RefusesHostilePackagesAndLeavesEverythingAsItWas) {
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        std::string expected;
    };
    // Comes first in almost every case, so the refusal is due to the entry after it, and a valid
    // file has already been seen by then.
    const TarEntry good{.name = "kestrune", .content = "new program"};
    // Some links look harmless until others are followed. "../../kestrune" stays inside when read
    // from a/b, but a hard link to it at the top leaves the package. "dir/b/.." reads like "dir",
    // yet dir/b leads to the top, so the step up goes above it. "d/e/../.." reads like the top
    // until d/e becomes a link to its own directory; then the second step up leaves. A loop has no
    // end point and gets the same error.
    const std::vector<Case> cases = {
        {"a \"../x\" path", {good, {.name = "../x", .content = "escaped"}}, "\"..\""},
        {"a \"..\" in the middle", {good, {.name = "share/../../x", .content = "escaped"}}, "\"..\""},
        {"an absolute path", {good, {.name = (root.path() / "x").string(), .content = "escaped"}}, "absolute path"},
        {"a link climbing out", {good, {.name = "share/x", .kind = TarEntry::Symlink, .content = "../../x"}},
         "link that leaves it"},
        {"an absolute link", {good, {.name = "x", .kind = TarEntry::Symlink, .content = "/etc/passwd"}},
         "link that leaves it"},
        {"a hard link to outside", {good, {.name = "x", .kind = TarEntry::Hardlink, .content = "../x"}}, "\"..\""},
        {"a hard link carrying a link elsewhere",
         {good,
          {.name = "a/b/l", .kind = TarEntry::Symlink, .content = "../../kestrune"},
          {.name = "l2", .kind = TarEntry::Hardlink, .content = "a/b/l"}},
         "link that leaves it"},
        {"a link climbing out through another link",
         {good,
          {.name = "dir/", .kind = TarEntry::Dir, .perm = 0755},
          {.name = "dir/b", .kind = TarEntry::Symlink, .content = ".."},
          {.name = "c", .kind = TarEntry::Symlink, .content = "dir/b/.."}},
         "link that leaves it"},
        {"a link that climbs out once a later link is in place",
         {good,
          {.name = "d/", .kind = TarEntry::Dir, .perm = 0755},
          {.name = "a", .kind = TarEntry::Symlink, .content = "d/e/../.."},
          {.name = "d/e", .kind = TarEntry::Symlink, .content = "."}},
         "link that leaves it"},
        {"a loop of links", {good, {.name = "x", .kind = TarEntry::Symlink, .content = "y/z"},
                             {.name = "y", .kind = TarEntry::Symlink, .content = "x"}},
         "link that leaves it"},
        {"a device file", {good, {.name = "null", .kind = TarEntry::CharDevice}}, "device file"},
        {"a pipe", {good, {.name = "pipe", .kind = TarEntry::Fifo}}, "device file"},
        {"nothing", {}, "empty"},
    };
    // Taken once for all cases: as each must leave the tree untouched, the same listing fits every
    // one, and a leftover from one case would be noticed at once.
    const auto before = listing(root.path());
    for (const auto& c : cases) {
        auto result = install_package(package_of(c.entries), app);
        ASSERT_FALSE(result) << c.what;
        // Looks for a part of the message, which proves that the package was refused for the
        // expected reason and not for some other error.
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.what << ": " << result.error();
        EXPECT_EQ(listing(root.path()), before) << c.what << ": nothing unpacked, nothing left behind";
        EXPECT_EQ(read_file(app / "kestrune"), "old program") << c.what;
    }
}

TEST_F(Install, ACutPackageIsAnErrorEvenWithoutTheLibrarysOwnText) {
    // Cut short inside a file's data; the library reports it with no error text.
    const char kCut[] =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xed\xd6\x4d\x0a\x83\x30\x10\x05\xe0\xac\x7b\x8a\x9c\x20\xc9\x68"
        "\x7e\xce\xa3\x74\xa1\xb4\x28\x44\xbd\x7f\x53\xdd\x59\xb0\xb5\x30\x91\xd6\xf7\x6d\x22\x51\xc8\xc0\x4b\x26"
        "\x2a\xff\x00\x0f\x00\x00";
    fs::path package = downloads.path() / "package.tar.gz";
    // The length is passed explicitly because the data contains zero bytes; a plain conversion
    // would stop at the first. The 1 taken off is the NUL that ends the literal.
    write_file(package, std::string(kCut, sizeof kCut - 1));
    const auto before = listing(root.path());
    // Declared outside the macro so that the result can still be examined after it.
    Result<void> result;
    EXPECT_NO_THROW(result = install_package(package, app));
    ASSERT_FALSE(result);
    // The fixed words "unknown error" stand in for the text that the library does not supply.
    EXPECT_EQ(result.error(), "cannot open the update package: unknown error");
    EXPECT_EQ(listing(root.path()), before);
}

TEST_F(Install, RefusesADamagedPackage) {
    // No ThrowAwayKey is made in this test, so libsodium has to be set up here before it is asked
    // for random bytes.
    ASSERT_GE(sodium_init(), 0);
    std::string noise(50000, '\0');
    randombytes_buf(noise.data(), noise.size());  // incompressible, so half the package is half the file
    std::string bytes = make_tar_gz({{.name = "kestrune", .content = noise}});
    fs::path package = downloads.path() / "package.tar.gz";
    // The first input begins as a real package and breaks off inside the file's data, so the
    // failure comes after unpacking has begun. The second is no archive from its first byte. Both
    // must leave the tree unchanged.
    for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), std::string("not a package at all")}) {
        write_file(package, damaged);
        const auto before = listing(root.path());
        EXPECT_FALSE(install_package(package, app));
        EXPECT_EQ(listing(root.path()), before);
    }
}

}  // namespace
}  // namespace kestrune::shell::updater
