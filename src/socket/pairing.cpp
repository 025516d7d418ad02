/*
 * Finds the pairing secret, presents it over a new connection and then aligns the held sign-ins
 * with the service's list. The secret taken from the environment at start-up sits in a guarded
 * global and is preferred; otherwise the file is read afresh for each connection, so one that
 * appears later is picked up on a reconnect. The steps are strictly ordered: a missing secret or a
 * failed call ends the task, and nothing here retries.
 */
#include "socket/pairing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "protocol/pending.hpp"
#include "socket/call.hpp"
#include "socket/relay.hpp"
#include "socket/socket_path.hpp"
#include "support/guarded.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrune {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // A character outside kSpace exists here, so the second search cannot fail. For a space, then
    // ab, then a line feed, first is 1, the last hit is 2 and the length is 2.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

class FileDescriptor {
public:
    // Takes ownership of fd, and accepts the negative result of a failed open, which is never
    // closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The "sign_ins" of a pending-sign-ins reply; missing, not a list, or one
// element that does not read counts as an empty list.
std::vector<protocol::SignInRequestPayload> listed_sign_ins(const nlohmann::json& result) {
    std::vector<protocol::SignInRequestPayload> listed;
    if (!result.is_object()) return listed;
    auto it = result.find("sign_ins");
    if (it == result.end() || !it->is_array()) return listed;
    for (const auto& element : *it) {
        auto request = protocol::read_sign_in_request_payload(element);
        if (!request) return {};
        listed.push_back(std::move(*request));
    }
    return listed;
}

// Compares by sign_in_id: with a and b held and b and c listed, a is resolved as gone, then b and
// c are both passed to add_pending_sign_in. An empty list resolves every held entry.
void reconcile_sign_ins(Bridge& bridge, std::vector<protocol::SignInRequestPayload> listed) {
    std::set<std::string, std::less<>> listed_ids;
    for (const auto& request : listed) listed_ids.insert(request.sign_in_id);
    std::vector<std::string> gone;
    // Ids are only copied here and resolved after with has returned, so the list is not changed
    // while it is being walked.
    bridge.pending_sign_ins.with([&](const PendingList<PendingSignIn>& entries) {
        for (const auto& entry : entries) {
            if (!listed_ids.contains(entry.request.sign_in_id)) gone.push_back(entry.request.sign_in_id);
        }
    });
    for (const auto& id : gone) resolve_pending_sign_in(bridge, id, "gone");
    for (auto& request : listed) add_pending_sign_in(bridge, std::move(request));
}

}  // namespace

Expected<std::optional<std::string>, std::string> read_pairing_file(const std::filesystem::path& path, uid_t uid) {
    // O_NOFOLLOW makes a symbolic link as the last path component fail with ELOOP. The later
    // checks use this descriptor, not the path, so they apply to the very file that is read even
    // if the name is replaced meanwhile.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP) return unexpected(std::string("the pairing file is a symbolic link"));
        return std::optional<std::string>();
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::optional<std::string>();
    if (!S_ISREG(info.st_mode)) return unexpected(std::string("the pairing file is not a regular file"));
    if (info.st_uid != uid) {
        return unexpected(fmt::format("the pairing file belongs to uid {}, not to this user (uid {})", info.st_uid,
                                      uid));
    }
    // Mode 0640 is refused for its group read bit, 0600 passes; execute bits are not looked at.
    if (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        return unexpected(std::string("the pairing file is readable or writable by other users"));
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxPairingFileBytes) {
        return unexpected(fmt::format("the pairing file is larger than {} bytes", kMaxPairingFileBytes));
    }
    // Read one byte past the limit: the file may have grown since fstat.
    std::string content(kMaxPairingFileBytes + 1, '\0');
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so it repeats until end of file or a full buffer.
    // A total of 4096 bytes passes, 4097 is refused below.
    while (filled < content.size()) {
        ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::optional<std::string>();
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > kMaxPairingFileBytes) {
        return unexpected(fmt::format("the pairing file is larger than {} bytes", kMaxPairingFileBytes));
    }
    content.resize(filled);
    if (!valid_utf8(content)) return std::optional<std::string>();
    auto secret = trimmed(content);
    if (secret.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::string(secret));
}

namespace {
Guarded<std::optional<std::string>> secret_from_environment;
}  // namespace

void take_pairing_secret_from_environment() {
    const std::string name(kPairingSecretVariable);
    std::optional<std::string> taken;
    // trimmed returns a view into the environment's own storage, so the secret is copied before
    // unsetenv removes the variable.
    if (const char* variable = std::getenv(name.c_str()); variable && valid_utf8(variable)) {
        auto secret = trimmed(variable);
        if (!secret.empty()) taken = std::string(secret);
    }
    ::unsetenv(name.c_str());
    secret_from_environment.set(std::move(taken));
}

std::optional<std::string> find_pairing_secret(const std::filesystem::path& dir) {
    // When this is set the file is not opened at all, so its faults go unreported.
    if (auto secret = secret_from_environment.get()) return secret;
    auto path = socket_path(dir).parent_path() / kPairingFileName;
    auto from_file = read_pairing_file(path, ::getuid());
    if (!from_file) {
        log::warn(log::kSocket, fmt::format("ignoring the pairing file: {}", from_file.error()));
        return std::nullopt;
    }
    return std::move(*from_file);
}

asio::awaitable<void> identify_front_end(std::filesystem::path dir, std::shared_ptr<Bridge> bridge) {
    auto secret = find_pairing_secret(dir);
    if (!secret) {
        log::debug(log::kSocket,
                   "no front-end pairing secret available yet (device not enrolled?); skipping front_end.identify "
                   "\u2014 approval prompts will not arrive until it succeeds");
        co_return;
    }
    // Requests are built in named variables: GCC 12 destroys a braced
    // temporary inside a co_await expression twice.
    protocol::Request identify = protocol::req::FrontEndIdentify{std::move(*secret)};
    // Suspends this task until the call ends; run_reader spawns it separately, so the reader stays
    // free to route the reply.
    auto identified = co_await bridge_call(bridge, std::move(identify));
    if (!identified) {
        log::warn(log::kSocket,
                  fmt::format("front_end.identify failed; approval prompts will NOT be delivered until this "
                              "succeeds: {}",
                              log::truncated(identified.error().message)),
                  {{"code", log::truncated(identified.error().code, 64)}});
        co_return;
    }
    log::info(log::kSocket, "identified as the trusted front-end; approval prompts will be delivered here");

    protocol::Request list_pending = protocol::req::SignInPending{};
    auto pending = co_await bridge_call(bridge, std::move(list_pending));
    // A failed call tells nothing about which sign-ins still wait, so the held ones stay
    // untouched.
    if (!pending) {
        log::debug(log::kSocket,
                   fmt::format("could not read the sign-ins waiting for approval: {}",
                               log::truncated(pending.error().message)),
                   {{"code", log::truncated(pending.error().code, 64)}});
        co_return;
    }
    reconcile_sign_ins(*bridge, listed_sign_ins(*pending));
}

}  // namespace kestrune
