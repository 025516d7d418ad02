#pragma once
// A stand-in for the background service: listens on a real Unix socket in a
// short temporary directory, records every line it receives, answers requests
// from a script, pushes events, and can stall, drop the connection, stop
// listening or send garbage. Runs on a thread of its own; every control call
// may be made from the test's thread.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::testing {

using namespace std::chrono_literals;

// How long a wait for what a test expects may take before the test counts as
// stuck. Waits end as soon as the condition holds: this only guards a hang,
// and stays generous for a loaded machine and a sanitized build.
inline constexpr std::chrono::milliseconds kHangGuard = 30s;

class FakeService {
public:
    // Builds the whole reply line for a request, or nothing to leave it
    // unanswered.
    using Responder = std::function<std::optional<std::string>(const nlohmann::json& request)>;

    // Creates the directory; listens at once unless `listen` is false.
    explicit FakeService(bool listen = true);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path socket_path() const { return dir_ / "kestrune.sock"; }

    // ----- the script. Unscripted operations are answered {"id":…,"ok":true}.
    void answer(const std::string& op, nlohmann::json result);
    void fail(const std::string& op, const std::string& code, const std::string& message);
    // Never answers `op`; the test may answer later with send().
    void stall(const std::string& op);
    void respond(const std::string& op, Responder responder);
    // Answers `op` whenever it likes: `reply` writes one reply line to the
    // connection the request came on, now or later, from any thread.
    using Reply = std::function<bool(std::string_view line)>;
    using LaterResponder = std::function<void(const nlohmann::json& request, Reply reply)>;
    void respond_later(const std::string& op, LaterResponder responder);

    // ----- what arrived
    std::vector<std::string> lines();
    // Parsed requests, optionally only those of one operation.
    std::vector<nlohmann::json> requests(std::string_view op = {});
    // Waits until `count` requests of `op` have arrived; the last of them.
    std::optional<nlohmann::json> wait_for_request(std::string_view op, std::size_t count = 1,
                                                   std::chrono::milliseconds timeout = kHangGuard);
    bool wait_for_lines(std::size_t count, std::chrono::milliseconds timeout = kHangGuard);

    // ----- connections
    void start_listening();
    // Closes the listening socket and removes the socket file.
    void stop_listening();
    // Connections accepted so far.
    int connections();
    bool wait_for_connections(int count, std::chrono::milliseconds timeout = kHangGuard);
    // Waits until no more than `count` connections are open.
    bool wait_for_open_connections_at_most(int count, std::chrono::milliseconds timeout = kHangGuard);
    // True while a connection is open and accepted (so send() reaches it).
    bool has_connection();
    // Ends the current connection from the service's side.
    void close_connection();
    // Stops or resumes reading the current connection: requests pile up unread.
    void pause_reading(bool paused);

    // ----- pushing to the current connection
    // `line` followed by a line feed; false when no connection is open.
    bool send(std::string_view line);
    bool send_json(const nlohmann::json& value) { return send(value.dump()); }
    // Exactly these bytes.
    bool send_raw(std::string_view bytes);

    // A reply line in the envelope form.
    static std::string ok_reply(const std::string& id, const nlohmann::json& result);
    static std::string error_reply(const std::string& id, const std::string& code, const std::string& message);

private:
    struct Client {
        int fd = -1;
        std::string buffer;
        bool paused = false;
    };

    void loop();
    void on_readable(Client& client);
    // After the list of open connections changed (service thread).
    void note_open();
    void handle_line(int fd, std::string line);
    std::map<std::string, LaterResponder> later_;  // guarded by mutex_
    // Runs `fn` on the service thread and waits for it.
    void on_service(std::function<void()> fn);
    bool write_current(std::string_view bytes);
    // Writes to `fd`, or to the current connection when `fd` is negative.
    bool write_to(int fd, std::string_view bytes);
    void wake();

    std::filesystem::path dir_;
    int wake_fd_ = -1;
    int listen_fd_ = -1;   // service thread only
    std::vector<Client> clients_;  // service thread only; the newest is current

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::map<std::string, Responder, std::less<>> script_;
    std::vector<std::string> lines_;
    std::vector<std::function<void()>> tasks_;
    int connections_ = 0;
    int open_ = 0;  // connections open now
    int current_fd_ = -1;
    bool stopping_ = false;

    std::mutex write_mutex_;  // one writer at a time on the current connection
    std::thread thread_;
};

}  // namespace kestrune::testing
