#pragma once
// Forwarding commands as data. Most commands differ only in their name, the
// window allowed to call them, the request they build from their arguments and
// the shape of their result; one row says that, and `run_forward` runs any row:
//
//   1. the managed application state, then the arguments in the order the
//      request's builder reads them (an argument error wins over everything);
//   2. the window rule;
//   3. one request through the bridge (after the outdated-service check when
//      the row names a phrase for it);
//   4. the reply as it is, null, or one list member of it.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "commands/command.hpp"
#include "commands/helpers.hpp"
#include "protocol/request.hpp"
#include "state/bridge.hpp"
#include "support/expected.hpp"

namespace kestrune::commands {

// For the tables: `req::GrantsSet{…}` builds a `Request`.
namespace req = protocol::req;
using protocol::Request;

enum class Shape : std::uint8_t {
    Reply,  // the reply's result as it is
    Null,   // null once the service has answered
    List,   // result_array(reply, key)
};

struct ResultShape {
    Shape shape = Shape::Reply;
    std::string_view key;
};

inline constexpr ResultShape kReply{Shape::Reply, {}};
inline constexpr ResultShape kNull{Shape::Null, {}};
constexpr ResultShape list_member(std::string_view key) { return {Shape::List, key}; }

using RequestBuilder = protocol::Request (*)(Args& args);

struct Forward {
    std::string_view name;
    WindowRule window;
    RequestBuilder request;
    ResultShape result = kReply;
    // Not empty: check first that the service knows the operation, naming this
    // in the daemon_outdated message ("run diagnostics").
    std::string_view outdated_phrase = {};
};

// The request of an operation without parameters.
template <class Op>
protocol::Request plain(Args&) {
    return Op{};
}

// What a body has once its inputs are decoded and its caller is allowed.
struct Prepared {
    std::shared_ptr<AppState> state;
    protocol::Request request;
};

// The refusal of a caller outside the command's window rule, if any.
std::optional<Answer> check_window(const Call& call);

// Steps 1 and 2 above; `build` reads the arguments and returns the request.
template <class Build>
Expected<Prepared, Answer> prepare(Call& call, Build&& build) {
    auto state = managed_state(call);
    if (!state) return unexpected(std::move(state).error());
    Args args = call_args(call);
    protocol::Request request = build(args);
    if (args.failure()) return unexpected(refused_text(*args.failure()));
    if (auto denied = check_window(call)) return unexpected(std::move(*denied));
    return Prepared{std::move(*state), std::move(request)};
}

asio::awaitable<Answer> run_forward(const Forward& row, Call& call);

// One command entry per row.
std::vector<CommandEntry> forward_entries(std::span<const Forward> rows);

}  // namespace kestrune::commands
