/*
 * Checks which addresses may be opened and that an accepted one reaches the desktop's https
 * handler unchanged. The refusals go through open_url itself, while the accepted samples only go
 * through check_openable_url, so the test does not ask the desktop to show them. The second test
 * builds a small desktop setup in a temporary directory, points the XDG variables at it before
 * calling open_url, and reads what the handler script writes into a named pipe.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.hpp"
#include "shell/updater/opener.hpp"

namespace kestrune::shell::updater {
namespace {
using namespace kestrune::testing_updater;

TEST(OpenUrl, RefusesAnythingButAWellFormedHttpsAddress) {
    for (const std::string& url :
         {std::string("http://example.org/"), std::string("mailto:someone@example.org"), std::string("tel:+100"),
          std::string("file:///etc/passwd"), std::string("javascript:alert(1)"), std::string("https://"),
          std::string("https:///path-only"), std::string("https://exa mple.org/"),
          std::string("https://example.org/\n--help"), std::string("--new-window https://example.org"),
          std::string("https://example.org/" + std::string(3000, 'a')), std::string()}) {
        auto result = open_url(url);
        ASSERT_FALSE(result) << url;
        // rfind with position 0 can match only at the start, so this asks for a prefix.
        EXPECT_EQ(result.error().rfind("Not allowed to open url", 0), 0u) << result.error();
    }
    // The scheme may be in capitals, and a bracketed IPv6 host with a port counts as well formed.
    for (const char* url : {"https://example.org/", "HTTPS://example.org/enrol?code=a%20b#x",
                            "https://[::1]:8443/licence"})
        EXPECT_TRUE(check_openable_url(url)) << url;
}

// A desktop whose only https handler is a test script: the address must reach
// it as one argument, untouched.
TEST(OpenUrl, HandsTheAddressToTheDesktopsDefaultHandler) {
    TempDir home;
    fs::path fifo = home.path() / "opened";
    // The pipe has to exist before the handler runs, since the script's `>` would otherwise create
    // a plain file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path handler = home.path() / "record-url";
    // Writes the number of arguments and then the first one, so an address split in two would show
    // up as a count other than 1.
    write_file(handler, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + fifo.string() + "'\n");
    fs::permissions(handler, fs::perms::owner_all);
    write_file(home.path() / "data" / "applications" / "kestrune-test-opener.desktop",
               "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + handler.string() +
                   " %u\nMimeType=x-scheme-handler/https;\n");
    // Makes the test script the default for https. The two system search paths set below name a
    // directory that the test does not create, which keeps the machine's own handlers out of the
    // lookup.
    write_file(home.path() / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=kestrune-test-opener.desktop\n");
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home.path() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home.path() / "none").c_str(), 1);

    // Read and write end in one, so waiting never sees an early end of file.
    int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Full of characters a shell would act on. If one evaluated the text, `touch` would leave a
    // file "x" in the working directory, which the last check looks for; ${IFS} gives the command
    // its gap without a literal space.
    const std::string url = "https://example.org/enrol?code=a;b&c=$(touch${IFS}x)&d=`id`&e='q'";
    auto result = open_url(url);
    ASSERT_TRUE(result) << result.error();

    std::string line;
    char buf[1024];
    // One read may return only part of the line, so pieces are joined until the newline. The poll
    // bounds the wait to 30 seconds, as the read alone would block for good if no handler wrote.
    while (line.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the handler was not started";
        ssize_t n = ::read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(line, "1|" + url + "\n");
    EXPECT_FALSE(fs::exists("x"));
}

}  // namespace
}  // namespace kestrune::shell::updater
