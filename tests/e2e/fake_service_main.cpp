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
//   wait-connection <n> <ms>    wait until n connections have been accepted
//   wait-request <op> <n> <ms>  wait until n requests of op have arrived
//   answer <op> <json>          answer op with this result from now on
//   fail <op> <code> <message>  answer op with this error from now on
//   stall <op>                  never answer op
//   request-lines <op>          "ok " and a JSON array of the raw request lines of op, in order
//
// End of input ends the program. Until told otherwise it answers the requests
// a front end sends on connecting: status, front_end.identify, sign_in.pending.
#include <chrono>
#include <cstdio>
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

void script_defaults(FakeService& service) {
    service.answer("status", {{"session_state", "connected"},
                              {"enrolled", true},
                              {"kill_switch_engaged", false},
                              {"hub_root_domain", "fake.kelmar.test"}});
    service.answer("front_end.identify", nlohmann::json::object());
    service.answer("sign_in.pending", {{"sign_ins", nlohmann::json::array()}});
}

void run_command(FakeService& service, const std::string& line) {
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
    if (command == "wait-connection") {
        long count = 0, ms = 0;
        if (!read_wait(in, count, ms)) return reply("error: wait-connection <count> <ms>");
        bool seen = service.wait_for_connections(static_cast<int>(count), std::chrono::milliseconds(ms));
        return reply(seen ? "ok" : "error: timed out");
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
    reply("error: unknown command");
}

}  // namespace

int main() {
    try {
        FakeService service(/*listen=*/false);
        script_defaults(service);
        reply("ready " + service.dir().string());
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty()) run_command(service, line);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake service: %s\n", e.what());
        return 1;
    }
}
