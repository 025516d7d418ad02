#include "fakes/fake_service.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>

namespace kestrune::testing {
namespace {

[[noreturn]] void fail_hard(const char* what) {
    throw std::runtime_error(std::string("fake service: ") + what + ": " + std::strerror(errno));
}

}  // namespace

FakeService::FakeService(bool listen) {
    // Short, so the socket path fits a socket name.
    char pattern[] = "/tmp/kst-XXXXXX";
    if (!::mkdtemp(pattern)) fail_hard("mkdtemp");
    dir_ = pattern;
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) fail_hard("eventfd");
    thread_ = std::thread([this] { loop(); });
    if (listen) start_listening();
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    for (auto& client : clients_) ::close(client.fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    ::close(wake_fd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void FakeService::answer(const std::string& op, nlohmann::json result) {
    respond(op, [result = std::move(result)](const nlohmann::json& request) {
        return ok_reply(request.value("id", ""), result);
    });
}

void FakeService::fail(const std::string& op, const std::string& code, const std::string& message) {
    respond(op, [=](const nlohmann::json& request) { return error_reply(request.value("id", ""), code, message); });
}

void FakeService::respond_later(const std::string& op, LaterResponder responder) {
    std::lock_guard lock(mutex_);
    script_.erase(op);
    later_[op] = std::move(responder);
}

void FakeService::stall(const std::string& op) {
    respond(op, [](const nlohmann::json&) { return std::optional<std::string>(); });
}

void FakeService::respond(const std::string& op, Responder responder) {
    std::lock_guard lock(mutex_);
    later_.erase(op);
    script_[op] = std::move(responder);
}

std::vector<std::string> FakeService::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

namespace {

std::vector<nlohmann::json> parse_requests(const std::vector<std::string>& lines, std::string_view op) {
    std::vector<nlohmann::json> found;
    for (const auto& line : lines) {
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_object() || !value.contains("op")) continue;
        if (op.empty() || value["op"] == op) found.push_back(std::move(value));
    }
    return found;
}

}  // namespace

std::vector<nlohmann::json> FakeService::requests(std::string_view op) { return parse_requests(lines(), op); }

std::optional<nlohmann::json> FakeService::wait_for_request(std::string_view op, std::size_t count,
                                                            std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Parsed under the lock, so no line can slip in between the look and the wait.
        auto found = parse_requests(lines_, op);
        if (found.size() >= count) return found[count - 1];
        auto seen = lines_.size();
        if (!changed_.wait_until(lock, deadline, [&] { return lines_.size() != seen; })) return std::nullopt;
    }
}

bool FakeService::wait_for_lines(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
}

void FakeService::start_listening() {
    on_service([this] {
        if (listen_fd_ >= 0) return;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail_hard("socket");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socket_path();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail_hard("bind");
        if (::listen(fd, 8) != 0) fail_hard("listen");
        listen_fd_ = fd;
    });
}

void FakeService::stop_listening() {
    on_service([this] {
        if (listen_fd_ < 0) return;
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(socket_path().c_str());
    });
}

int FakeService::connections() {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeService::wait_for_connections(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

bool FakeService::has_connection() {
    std::lock_guard lock(write_mutex_);
    return current_fd_ >= 0;
}

bool FakeService::wait_for_open_connections_at_most(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return open_ <= count; });
}

void FakeService::note_open() {
    std::lock_guard lock(mutex_);
    open_ = static_cast<int>(clients_.size());
    changed_.notify_all();
}

void FakeService::close_connection() {
    on_service([this] {
        if (clients_.empty()) return;
        {
            std::lock_guard lock(write_mutex_);
            ::close(clients_.back().fd);
            clients_.pop_back();
            current_fd_ = clients_.empty() ? -1 : clients_.back().fd;
        }
        note_open();
    });
}

void FakeService::pause_reading(bool paused) {
    on_service([this, paused] {
        if (!clients_.empty()) clients_.back().paused = paused;
    });
}

bool FakeService::send(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    return write_current(bytes);
}

bool FakeService::send_raw(std::string_view bytes) { return write_current(bytes); }

std::string FakeService::ok_reply(const std::string& id, const nlohmann::json& result) {
    return nlohmann::json{{"id", id}, {"ok", true}, {"result", result}}.dump();
}

std::string FakeService::error_reply(const std::string& id, const std::string& code, const std::string& message) {
    nlohmann::json error{{"code", code}, {"message", message}};
    return nlohmann::json{{"id", id}, {"ok", false}, {"error", error}}.dump();
}

bool FakeService::write_current(std::string_view bytes) { return write_to(-1, bytes); }

bool FakeService::write_to(int fd, std::string_view bytes) {
    std::lock_guard lock(write_mutex_);
    if (fd < 0) fd = current_fd_;
    if (fd < 0) return false;
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void FakeService::wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void FakeService::on_service(std::function<void()> fn) {
    if (std::this_thread::get_id() == thread_.get_id()) return fn();
    std::promise<void> done;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back([&] {
            fn();
            done.set_value();
        });
    }
    wake();
    done.get_future().get();
}

void FakeService::loop() {
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();

        std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}};
        if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
        std::size_t first_client = fds.size();
        for (auto& client : clients_) fds.push_back({client.fd, static_cast<short>(client.paused ? 0 : POLLIN), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            fail_hard("poll");
        }
        if (fds[0].revents) {
            std::uint64_t count;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        if (listen_fd_ >= 0 && first_client == 2 && (fds[1].revents & POLLIN)) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients_.push_back({fd, {}, false});
                {
                    std::lock_guard lock(write_mutex_);
                    current_fd_ = fd;
                }
                {
                    std::lock_guard lock(mutex_);
                    ++connections_;
                }
                note_open();
            }
        }
        // Serve the clients polled this round; a closed one leaves the list.
        std::vector<int> readable;
        for (std::size_t i = first_client; i < fds.size(); ++i) {
            if (fds[i].revents) readable.push_back(fds[i].fd);
        }
        for (int fd : readable) {
            for (auto& client : clients_) {
                if (client.fd == fd) {
                    on_readable(client);
                    break;
                }
            }
        }
    }
}

void FakeService::on_readable(Client& client) {
    char chunk[65536];
    ssize_t n = ::read(client.fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        {
            std::lock_guard lock(write_mutex_);
            int fd = client.fd;
            ::close(fd);
            std::erase_if(clients_, [fd](const Client& c) { return c.fd == fd; });
            current_fd_ = clients_.empty() ? -1 : clients_.back().fd;
        }
        note_open();
        return;
    }
    client.buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t lf; (lf = client.buffer.find('\n', start)) != std::string::npos; start = lf + 1) {
        handle_line(client.fd, client.buffer.substr(start, lf - start));
    }
    client.buffer.erase(0, start);
}

void FakeService::handle_line(int fd, std::string line) {
    auto request = nlohmann::json::parse(line, nullptr, false);
    Responder responder;
    LaterResponder later_responder;
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
        if (!request.is_object() || !request.contains("op") || !request["op"].is_string() || !request.contains("id")) {
            return;
        }
        auto op = request["op"].get<std::string>();
        if (auto later = later_.find(op); later != later_.end()) {
            later_responder = later->second;
        } else if (auto it = script_.find(op); it != script_.end()) {
            responder = it->second;
        }
    }
    if (later_responder) {
        later_responder(request, [this, fd](std::string_view reply) { return write_to(fd, std::string(reply) + "\n"); });
        return;
    }
    auto reply = responder ? responder(request) : nlohmann::json{{"id", request["id"]}, {"ok", true}}.dump();
    if (reply) write_to(fd, *reply + "\n");
}

}  // namespace kestrune::testing
