#include <gtest/gtest.h>

#include <thread>

#include "shell/main_queue.hpp"

namespace kestrune::shell {
namespace {

PageEvent event(std::size_t n, std::size_t payload_bytes = 0) {
    std::string payload = payload_bytes ? "\"" + std::string(payload_bytes - 2, 'x') + "\"" : std::to_string(n);
    return PageEvent{"", "e" + std::to_string(n), std::move(payload)};
}

// Drains the queue as a main thread does: tasks run, events are noted by
// name, both into `seen`, in queue order.
void drain(MainQueue& queue, std::vector<std::string>& seen) {
    for (auto& item : queue.take()) {
        if (auto* e = std::get_if<PageEvent>(&item)) {
            seen.push_back(e->name);
        } else {
            std::get<MainQueue::Task>(item)();
        }
    }
}

std::vector<std::string> drained(MainQueue& queue) {
    std::vector<std::string> seen;
    drain(queue, seen);
    return seen;
}

TEST(MainQueue, AFloodPastTheBoundKeepsTheNewestEventsAndEveryTaskInOrder) {
    MainQueue queue({.events = 100, .bytes = 1u << 20});
    std::vector<std::string> seen;
    std::size_t dropped = 0;
    int wakes = 0;
    auto note = [&](MainQueue::Pushed pushed) {
        EXPECT_TRUE(pushed.accepted);
        dropped += pushed.dropped;
        wakes += pushed.wake;
    };
    // A task early on and one amid the flood: neither is ever dropped, and
    // each stays between the events it came between.
    note(queue.push([&] { seen.push_back("task 1"); }));
    for (std::size_t i = 0; i < 10'000; ++i) {
        note(queue.push(event(i)));
        if (i == 9'950) note(queue.push([&] { seen.push_back("task 2"); }));
        EXPECT_LE(queue.waiting_events(), 100u);
    }
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(dropped, 10'000u - 100u);

    std::vector<std::string> expected{"task 1"};
    for (std::size_t i = 9'900; i < 10'000; ++i) {
        expected.push_back("e" + std::to_string(i));
        if (i == 9'950) expected.push_back("task 2");
    }
    drain(queue, seen);
    EXPECT_EQ(seen, expected);

    // Drained: empty, and the next push wakes the main thread again.
    EXPECT_EQ(queue.waiting_events(), 0u);
    EXPECT_EQ(queue.waiting_bytes(), 0u);
    EXPECT_TRUE(queue.push(event(0)).wake);
    EXPECT_FALSE(queue.push(event(1)).wake);
}

TEST(MainQueue, TheByteBoundHoldsAndTheNewestEventStaysEvenAloneOverIt) {
    const std::size_t bound = 64 * 1024;
    MainQueue queue({.events = 10'000, .bytes = bound});
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < 1'000; ++i) {
        dropped += queue.push(event(i, 1000)).dropped;
        EXPECT_LE(queue.waiting_bytes(), bound);
    }
    auto kept = queue.waiting_events();
    EXPECT_EQ(kept, bound / MainQueue::cost(event(0, 1000)));
    EXPECT_EQ(dropped + kept, 1'000u);
    EXPECT_EQ(drained(queue).front(), "e" + std::to_string(1'000 - kept));

    queue.push(event(1, 100));
    auto huge = queue.push(event(2, 2 * bound));
    EXPECT_EQ(huge.dropped, 1u);
    EXPECT_EQ(drained(queue), std::vector<std::string>{"e2"});
}

TEST(MainQueue, AClosedQueueRefusesAndLeavesTheTaskWithTheCaller) {
    MainQueue queue;
    queue.push(event(1));
    queue.push([] {});
    EXPECT_EQ(queue.close().size(), 2u);

    bool destroyed = false;
    auto marker = std::shared_ptr<void>(nullptr, [&](void*) { destroyed = true; });
    MainQueue::Task task = [marker] {};
    marker.reset();
    EXPECT_FALSE(queue.push(std::move(task)).accepted);
    EXPECT_FALSE(destroyed);  // the caller drops it, outside the queue's lock
    EXPECT_TRUE(task);
    EXPECT_FALSE(queue.push(event(2)).accepted);
    EXPECT_TRUE(queue.take().empty());
}

TEST(MainQueue, PushesFromManyThreadsKeepEachThreadsOrder) {
    MainQueue queue({.events = 1'000'000, .bytes = 1u << 30});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2'000; ++i) queue.push(PageEvent{std::to_string(t), std::to_string(i), "0"});
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<int> next(4, 0);
    for (auto& item : queue.take()) {
        const auto& e = std::get<PageEvent>(item);
        EXPECT_EQ(e.name, std::to_string(next[std::stoi(e.window)]++));
    }
    EXPECT_EQ(next, std::vector<int>(4, 2'000));
}

TEST(DropTally, TheFirstDropIsReportedAtOnceAndTheRestOncePerInterval) {
    DropTally tally;
    EXPECT_FALSE(tally.add(0));
    EXPECT_TRUE(tally.add(1));
    EXPECT_FALSE(tally.add(5));
    EXPECT_FALSE(tally.add(1'024));
    EXPECT_EQ(tally.take(), 1'029u);  // the interval ends: one line for all of them
    EXPECT_FALSE(tally.add(2));       // still reporting: the next interval sums it
    EXPECT_EQ(tally.take(), 2u);
    EXPECT_EQ(tally.take(), 0u);  // a quiet interval ends the reporting
    EXPECT_TRUE(tally.add(3));
}

}  // namespace
}  // namespace kestrune::shell
