// The fake service as a program of its own, for the whole-program tests: the
// test runner reads where it will listen from its first line, then drives it
// with one command per line on standard input and reads one answer line per
// command on standard output ("ok …" or "error: …").
//
//   listen                      start listening (the service "starts")
//   stop                        stop listening and remove the socket file
//   drop                        end the current connection from the service's side
//   send <line>                 push one line (an event) to the current connection
//   send-many <n> <line>        push the line n times (up to 1,000,000) in one write: a flood
//   send-numbered <n> <line>    the same, with every "{n}" in the line replaced by 0, 1, … n-1
//   send-lines <json array>     push each element of the array as one line, all in one write
//   wait-connection <n> <ms>    wait until n connections have been accepted
//   wait-request <op> <n> <ms>  wait until n requests of op have arrived
//   wait-open <n> <ms>          wait until at most n connections are open
//   answer <op> <json>          answer op with this result from now on
//   fail <op> <code> <message>  answer op with this error from now on
//   stall <op>                  never answer op
//   request-lines <op>          "ok " and a JSON array of the raw request lines of op, in order
//   console <id>                serve machine consoles as <id>: polls wait for output (up to
//                               their wait_ms), input and close are taken
//   console-out <base64>        the console prints these bytes
//
// End of input ends the program. Until told otherwise it answers the requests
// a front end sends on connecting: status, front_end.identify, sign_in.pending.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_service.hpp"

namespace {

using kestrune::testing::FakeService;

// Longer waits are refused: a test that waits longer is stuck.
constexpr long kMaxWaitMs = 60'000;

void reply(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

std::string rest_of(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

bool read_wait(std::istringstream& in, long& count, long& ms) {
    return bool(in >> count >> ms) && count > 0 && ms >= 0 && ms <= kMaxWaitMs;
}

std::string encode_base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        int v = c >= 'A' && c <= 'Z' ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+' ? 62
                : c == '/' ? 63
                           : -1;
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

// A machine console as the service keeps it: everything the machine printed,
// handed to polls from their cursor on. A poll with nothing new waits for
// output up to its own wait, as the service's long polls do.
class FakeConsole {
public:
    FakeConsole() : ticker_([this] { tick(); }) {}
    ~FakeConsole() { stop(); }

    // Waiting polls are dropped: their replies would write to the service.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            pending_.clear();
        }
        wake_.notify_all();
        if (ticker_.joinable()) ticker_.join();
    }

    void poll(const nlohmann::json& request, FakeService::Reply reply) {
        auto since = request.value("since", std::uint64_t{0});
        auto wait = std::min<std::uint64_t>(request.value("wait_ms", std::uint64_t{0}), 10'000);
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        pending_.push_back({request.value("id", ""), since, Clock::now() + std::chrono::milliseconds(wait), std::move(reply)});
        answer_ready();
    }

    void print(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        output_ += bytes;
        answer_ready();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Poll {
        std::string id;
        std::uint64_t since;
        Clock::time_point deadline;
        FakeService::Reply reply;
    };

    void answer_ready() {
        auto now = Clock::now();
        std::erase_if(pending_, [&](Poll& poll) {
            auto from = std::min<std::uint64_t>(poll.since, output_.size());
            if (from == output_.size() && now < poll.deadline) return false;
            nlohmann::json result{{"b64", encode_base64(std::string_view(output_).substr(from))}, {"cursor", output_.size()}};
            poll.reply(FakeService::ok_reply(poll.id, result));
            return true;
        });
    }

    void tick() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            answer_ready();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string output_;
    std::vector<Poll> pending_;
    std::thread ticker_;  // last: it uses everything above
};

void script_defaults(FakeService& service) {
    service.answer("status", {{"session_state", "connected"},
                              {"enrolled", true},
                              {"kill_switch_engaged", false},
                              {"hub_root_domain", "fake.kelmar.test"}});
    service.answer("front_end.identify", nlohmann::json::object());
    service.answer("sign_in.pending", {{"sign_ins", nlohmann::json::array()}});
}

void run_command(FakeService& service, FakeConsole& console, const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "listen") {
        service.start_listening();
        return reply("ok");
    }
    if (command == "stop") {
        service.stop_listening();
        return reply("ok");
    }
    if (command == "drop") {
        service.close_connection();
        return reply("ok");
    }
    if (command == "send") {
        return reply(service.send(rest_of(in)) ? "ok" : "error: no connection is open");
    }
    if (command == "send-many") {
        long count = 0;
        if (!(in >> count) || count <= 0 || count > 1'000'000) return reply("error: send-many <n> <line>");
        std::string one = rest_of(in) + '\n';
        std::string all;
        all.reserve(one.size() * static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) all += one;
        return reply(service.send_raw(all) ? "ok" : "error: no connection is open");
    }
    if (command == "send-numbered") {
        long count = 0;
        if (!(in >> count) || count <= 0 || count > 1'000'000) return reply("error: send-numbered <n> <line>");
        const std::string line = rest_of(in);
        std::string all;
        for (long i = 0; i < count; ++i) {
            std::string one = line;
            const std::string number = std::to_string(i);
            for (auto at = one.find("{n}"); at != std::string::npos; at = one.find("{n}", at + number.size())) {
                one.replace(at, 3, number);
            }
            all += one;
            all += '\n';
        }
        return reply(service.send_raw(all) ? "ok" : "error: no connection is open");
    }
    if (command == "send-lines") {
        const auto lines = nlohmann::json::parse(rest_of(in), nullptr, false);
        if (!lines.is_array()) return reply("error: send-lines <json array>");
        std::string all;
        for (const auto& one : lines) {
            all += one.dump();
            all += '\n';
        }
        return reply(service.send_raw(all) ? "ok" : "error: no connection is open");
    }
    if (command == "wait-connection") {
        long count = 0, ms = 0;
        if (!read_wait(in, count, ms)) return reply("error: wait-connection <count> <ms>");
        bool seen = service.wait_for_connections(static_cast<int>(count), std::chrono::milliseconds(ms));
        return reply(seen ? "ok" : "error: timed out");
    }
    if (command == "wait-open") {
        long count = 0, ms = 0;
        if (!(in >> count >> ms) || count < 0 || ms < 0 || ms > kMaxWaitMs) return reply("error: wait-open <count> <ms>");
        bool done = service.wait_for_open_connections_at_most(static_cast<int>(count), std::chrono::milliseconds(ms));
        return reply(done ? "ok" : "error: timed out");
    }
    if (command == "wait-request") {
        std::string op;
        long count = 0, ms = 0;
        if (!(in >> op) || !read_wait(in, count, ms)) return reply("error: wait-request <op> <count> <ms>");
        auto found = service.wait_for_request(op, static_cast<std::size_t>(count), std::chrono::milliseconds(ms));
        return reply(found ? "ok" : "error: timed out");
    }
    if (command == "answer") {
        std::string op;
        in >> op;
        auto result = nlohmann::json::parse(rest_of(in), nullptr, false);
        if (op.empty() || result.is_discarded()) return reply("error: answer <op> <json>");
        service.answer(op, std::move(result));
        return reply("ok");
    }
    if (command == "fail") {
        std::string op, code;
        if (!(in >> op >> code)) return reply("error: fail <op> <code> <message>");
        service.fail(op, code, rest_of(in));
        return reply("ok");
    }
    if (command == "stall") {
        std::string op;
        if (!(in >> op)) return reply("error: stall <op>");
        service.stall(op);
        return reply("ok");
    }
    if (command == "request-lines") {
        std::string op;
        if (!(in >> op)) return reply("error: request-lines <op>");
        auto raw = nlohmann::json::array();
        for (const auto& line : service.lines()) {
            auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_object() && value.value("op", "") == op) raw.push_back(line);
        }
        return reply("ok " + raw.dump());
    }
    if (command == "console") {
        std::string id;
        if (!(in >> id)) return reply("error: console <id>");
        service.answer("machines.console.open", {{"console", id}, {"cursor", 0}});
        service.answer("machines.console.input", nlohmann::json::object());
        service.answer("machines.console.close", nlohmann::json::object());
        service.respond_later("machines.console.poll",
                              [&console](const nlohmann::json& request, FakeService::Reply answer) {
                                  console.poll(request, std::move(answer));
                              });
        return reply("ok");
    }
    if (command == "console-out") {
        auto bytes = decode_base64(rest_of(in));
        if (!bytes) return reply("error: console-out <base64>");
        console.print(*bytes);
        return reply("ok");
    }
    reply("error: unknown command");
}

}  // namespace

int main() {
    try {
        FakeConsole console;
        FakeService service(/*listen=*/false);
        script_defaults(service);
        reply("ready " + service.dir().string());
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty()) run_command(service, console, line);
        }
        console.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake service: %s\n", e.what());
        return 1;
    }
}
