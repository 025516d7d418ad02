#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "support/runtime.hpp"
#include "support/turn_queue.hpp"

namespace kestrune {
namespace {

// The io_context is polled by the test itself, so every step is deterministic.
struct TurnQueueTest : ::testing::Test {
    Runtime runtime;
    std::vector<std::string> log;

    // Enters its turn, notes it, and when `hold` is given stays in its turn
    // until the timer is cancelled.
    asio::awaitable<void> step(TurnQueue::Turn turn, std::string name, asio::steady_timer* hold) {
        co_await turn.wait();
        log.push_back(name + " in");
        if (hold) {
            asio::error_code ignored;
            co_await hold->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        log.push_back(name + " out");
    }
    void spawn(TurnQueue::Turn turn, std::string name, asio::steady_timer* hold = nullptr) {
        asio::co_spawn(runtime.io(), step(std::move(turn), std::move(name), hold), asio::detached);
    }
    void poll() {
        runtime.io().restart();
        runtime.io().poll();
    }
};

TEST_F(TurnQueueTest, TurnsRunOneAtATimeInQueueOrder) {
    TurnQueue queue;
    auto a = queue.queue();
    auto b = queue.queue();
    auto c = queue.queue();
    asio::steady_timer hold_b(runtime.io(), asio::steady_timer::time_point::max());

    // Started in the opposite order: the queue order still decides.
    spawn(std::move(c), "c");
    spawn(std::move(b), "b", &hold_b);
    poll();
    EXPECT_TRUE(log.empty());

    spawn(std::move(a), "a");
    poll();
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "a out", "b in"}));  // c waits while b holds its turn

    hold_b.cancel();
    poll();
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "a out", "b in", "b out", "c in", "c out"}));
}

TEST_F(TurnQueueTest, DroppedTurnGivesUpItsPlace) {
    TurnQueue queue;
    std::optional<TurnQueue::Turn> first = queue.queue();
    spawn(queue.queue(), "second");
    poll();
    EXPECT_TRUE(log.empty());
    first.reset();  // never waited
    poll();
    EXPECT_EQ(log, (std::vector<std::string>{"second in", "second out"}));
}

TEST_F(TurnQueueTest, QueueGoneWhileATurnWaits) {
    auto queue = std::make_unique<TurnQueue>();
    auto first = queue->queue();
    spawn(queue->queue(), "second");
    poll();
    queue.reset();  // the parked coroutine goes with it; the earlier turn ends quietly
    { auto gone = std::move(first); }
    poll();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kestrune
