#pragma once
// The shared async runtime: one io_context served by a small thread pool for
// coroutine tasks, and a separate pool for blocking work (tool runs), so a slow
// tool never holds up the socket.
#include <memory>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/thread_pool.hpp>

namespace kestrune {

class Runtime {
public:
    explicit Runtime(unsigned blocking_threads = 2);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return io_; }
    asio::io_context::executor_type executor() { return io_.get_executor(); }
    asio::thread_pool& blocking() { return blocking_; }

    // Starts `threads` workers that run the io_context until stop().
    void start(unsigned threads);
    void stop();

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
};

}  // namespace kestrune
