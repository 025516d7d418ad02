#pragma once
// The two channels of the bridge: the outgoing lines of one connection, and
// the one-shot slot through which the reader hands a reply to its call. Both
// may be used from any thread.
#include <cstddef>
#include <limits>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include "protocol/response.hpp"

namespace kestrune {

// Completion token that hands errors back as values instead of throwing.
inline constexpr auto use_nothrow = asio::experimental::as_tuple(asio::use_awaitable);

// Lines without their line feed, first in first out. Queueing never waits:
// the channel has no practical bound. Closed when the connection's writer ends.
struct LineChannel : asio::experimental::concurrent_channel<void(asio::error_code, std::string)> {
    using Base = asio::experimental::concurrent_channel<void(asio::error_code, std::string)>;
    explicit LineChannel(const asio::any_io_executor& executor)
        : Base(executor, std::numeric_limits<std::size_t>::max()) {}
};

// Carries one reply; closed without a value when the connection ends. A
// time-out is delivered as asio::error::timed_out, so a reply that is already
// in the slot wins over a deadline that passes at the same moment.
struct ReplySlot : asio::experimental::concurrent_channel<void(asio::error_code, protocol::ResponseEnvelope)> {
    using Base = asio::experimental::concurrent_channel<void(asio::error_code, protocol::ResponseEnvelope)>;
    explicit ReplySlot(const asio::any_io_executor& executor) : Base(executor, 1) {}
};

}  // namespace kestrune
