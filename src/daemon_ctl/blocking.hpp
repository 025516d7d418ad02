#pragma once
// Runs a blocking job on the blocking pool and resumes the calling coroutine on
// its own executor, so a tool run never holds a thread of the async runtime.
// An exception thrown by the job reaches the caller. Callers build the
// awaitable in a statement of its own and then co_await it by name (see below).
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrune::daemon_ctl {

namespace detail {
// A plain coroutine, not a capturing lambda: the job lives in this frame.
// Wrapped in optional: a spawned task's value must be default-constructible.
template <class Job>
asio::awaitable<std::optional<std::invoke_result_t<Job&>>> run_job(Job job) {
    co_return job();
}
}  // namespace detail

template <class Job>
asio::awaitable<std::invoke_result_t<Job&>> on_blocking_pool(asio::thread_pool& pool, Job job) {
    // Built before the co_await: GCC 12 may destroy temporaries inside a
    // co_await expression twice.
    auto spawned = asio::co_spawn(pool, detail::run_job(std::move(job)), asio::use_awaitable);
    auto out = co_await std::move(spawned);
    co_return std::move(*out);
}

}  // namespace kestrune::daemon_ctl
