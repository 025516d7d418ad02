// The pairing file beside the control socket, as the service wrote it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.hpp"
#include "socket/pairing.hpp"
#include "support/utf8.hpp"

using namespace kestrune;

namespace {

const std::filesystem::path& file_path() {
    static const std::filesystem::path path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "kestrune-fuzz-pairing.XXXXXX").string();
        if (!::mkdtemp(dir.data())) std::abort();
        // Nothing left behind in the temporary directory once the run ends;
        // the handler runs after this path's own destructor, so it keeps a copy.
        static const std::string* const made = new std::string(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*made, ignored);
        });
        return std::filesystem::path(dir) / std::string(kPairingFileName);
    }();
    return path;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = file_path();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);

    auto read = read_pairing_file(path, ::getuid());
    if (size > kMaxPairingFileBytes) {
        FUZZ_CHECK(!read);
        return 0;
    }
    FUZZ_CHECK(read.has_value());  // a private regular file of ours is never refused
    if (*read) {
        const std::string& secret = **read;
        FUZZ_CHECK(!secret.empty() && secret.size() <= size);
        FUZZ_CHECK(valid_utf8(secret));
        FUZZ_CHECK(!is_blank(secret.front()) && !is_blank(secret.back()));
    }
    return 0;
}
