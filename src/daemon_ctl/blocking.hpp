#pragma once
// Runs a blocking job on the blocking pool and resumes the calling coroutine on
// its own executor, so a tool run never holds a thread of the async runtime.
// An exception thrown by the job reaches the caller.
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrune::daemon_ctl {

template <class Job>
asio::awaitable<std::invoke_result_t<Job&>> on_blocking_pool(asio::thread_pool& pool, Job job) {
    using Result = std::invoke_result_t<Job&>;
    // Wrapped in optional: the completion's value must be default-constructible.
    std::optional<Result> out = co_await asio::co_spawn(
        pool,
        [job = std::move(job)]() mutable -> asio::awaitable<std::optional<Result>> { co_return job(); },
        asio::use_awaitable);
    co_return std::move(*out);
}

}  // namespace kestrune::daemon_ctl
