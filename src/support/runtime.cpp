/*
 * Runs an asio event loop on worker threads, next to a separate blocking pool.
 */
#include "support/runtime.hpp"

namespace kestrune {

// The work guard keeps io_.run() from returning while nothing is queued; stop() releases it.
Runtime::Runtime(unsigned blocking_threads) : guard_(asio::make_work_guard(io_)), blocking_(blocking_threads) {}

Runtime::~Runtime() { stop(); }

void Runtime::start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { io_.run(); });
}

void Runtime::stop() {
    guard_.reset();
    io_.stop();
    for (auto& worker : workers_) {
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }
    workers_.clear();
    blocking_.stop();
    blocking_.join();
}

}  // namespace kestrune
