#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/page_backlog.hpp"

namespace kestrune::shell {
namespace {

// The payloads of the [name, payload] pairs of one batch.
std::vector<int> payloads(const std::string& batch) {
    std::vector<int> out;
    for (const auto& pair : nlohmann::json::parse(batch)) {
        EXPECT_EQ(pair.at(0), "e");
        out.push_back(pair.at(1).get<int>());
    }
    return out;
}

TEST(PageBacklog, APageThatHangsHasAtMostTheBoundWaitingAndGetsTheNewestWhenItWakes) {
    PageBacklog backlog({.batch_events = 10, .batch_bytes = 1u << 20, .held_events = 100, .held_bytes = 1u << 20});
    std::uint64_t serial = 0;
    backlog.add("e", "0");
    backlog.close_batch();
    auto first = backlog.send(false, ++serial);
    ASSERT_TRUE(first);
    EXPECT_EQ(payloads(*first), std::vector<int>{0});

    // The page never finishes that batch; the flood goes on.
    std::size_t dropped = 0;
    for (int i = 1; i <= 100'000; ++i) {
        dropped += backlog.add("e", std::to_string(i));
        EXPECT_FALSE(backlog.send(false, serial + 1)) << "one batch at a time";
        ASSERT_LE(backlog.held_events(), 100u);
    }
    EXPECT_EQ(dropped + backlog.held_events(), 100'000u);

    // A stale or unknown batch finishing frees nothing.
    EXPECT_FALSE(backlog.finished(serial + 7));
    EXPECT_FALSE(backlog.send(false, serial + 1));
    ASSERT_TRUE(backlog.finished(serial));

    std::vector<int> got;
    while (auto batch = backlog.send(false, ++serial)) {
        for (int n : payloads(*batch)) got.push_back(n);
        ASSERT_TRUE(backlog.finished(serial));
    }
    std::vector<int> newest;
    for (int i = 100'000 - 99; i <= 100'000; ++i) newest.push_back(i);
    EXPECT_EQ(got, newest);
    EXPECT_EQ(backlog.held_events(), 0u);
    EXPECT_EQ(backlog.held_bytes(), 0u);
}

TEST(PageBacklog, TheByteBoundHoldsForLargeEvents) {
    PageBacklog backlog({.batch_events = 1024, .batch_bytes = 64 * 1024, .held_events = 10'000, .held_bytes = 256 * 1024});
    const std::string payload = '"' + std::string(1000, 'x') + '"';
    backlog.add("e", payload);
    backlog.close_batch();
    ASSERT_TRUE(backlog.send(false, 1));  // and never finished
    std::size_t dropped = 0;
    for (int i = 0; i < 5'000; ++i) {
        dropped += backlog.add("e", payload);
        ASSERT_LE(backlog.held_bytes(), 256u * 1024u);
    }
    EXPECT_GT(dropped, 4'000u);
    EXPECT_EQ(dropped + backlog.held_events(), 5'000u);
}

TEST(PageBacklog, BeforeAnAnswerEveryHeldBatchGoesAtOnceAndANewPageLoadStartsEmpty) {
    PageBacklog backlog({.batch_events = 2,
                         .batch_bytes = 1u << 20,
                         .held_events = 100,
                         .held_bytes = 1u << 20,
                         .call_events = 2});
    for (int i = 0; i < 7; ++i) backlog.add("e", std::to_string(i));
    backlog.close_batch();
    std::vector<int> got;
    for (std::uint64_t serial = 1; auto batch = backlog.send(true, serial); ++serial) {
        for (int n : payloads(*batch)) got.push_back(n);
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(backlog.finished(1));  // only the last one sent frees the page
    EXPECT_TRUE(backlog.finished(4));

    backlog.add("e", "7");
    backlog.close_batch();
    ASSERT_TRUE(backlog.send(false, 5));
    backlog.add("e", "8");
    backlog.clear();
    EXPECT_EQ(backlog.held_events(), 0u);
    EXPECT_FALSE(backlog.in_flight());
    EXPECT_FALSE(backlog.finished(5));  // the old page's batch ends after the new page came
    backlog.close_batch();
    EXPECT_FALSE(backlog.send(false, 6));
}

TEST(PageBacklog, CallsGrowWithWhatWaitsUpToTheCeiling) {
    // Events waiting when the page finishes its batch -> the calls that carry them.
    struct Case {
        int waiting;
        std::vector<std::size_t> calls;
    };
    for (const auto& [waiting, calls] : std::vector<Case>{
             {1, {1}},
             {4, {4}},
             {10, {10}},
             {16, {16}},
             {17, {16, 1}},
             {40, {16, 16, 8}},
         }) {
        SCOPED_TRACE(waiting);
        PageBacklog backlog({.batch_events = 4,
                             .batch_bytes = 1u << 20,
                             .held_events = 1000,
                             .held_bytes = 1u << 20,
                             .call_events = 16});
        std::uint64_t serial = 1;
        backlog.add("e", "-1");
        backlog.close_batch();
        ASSERT_TRUE(backlog.send(false, serial));
        for (int i = 0; i < waiting; ++i) backlog.add("e", std::to_string(i));
        ASSERT_TRUE(backlog.finished(serial));
        backlog.close_batch();

        std::vector<std::size_t> sizes;
        std::vector<int> got;
        while (auto batch = backlog.send(false, ++serial)) {
            auto events = payloads(*batch);
            sizes.push_back(events.size());
            got.insert(got.end(), events.begin(), events.end());
            EXPECT_FALSE(backlog.send(false, serial + 1)) << "one call at a time";
            ASSERT_TRUE(backlog.finished(serial));
        }
        EXPECT_EQ(sizes, calls);
        std::vector<int> all(waiting);
        for (int i = 0; i < waiting; ++i) all[i] = i;
        EXPECT_EQ(got, all);
        EXPECT_EQ(backlog.held_events(), 0u);
        EXPECT_EQ(backlog.held_bytes(), 0u);
    }
}

TEST(PageBacklog, ACallStaysWithinItsByteCeilingButABatchLargerThanItStillGoes) {
    const std::string payload = '"' + std::string(100, 'x') + '"';
    PageBacklog backlog({.batch_events = 2,
                         .batch_bytes = 1u << 20,
                         .held_events = 1000,
                         .held_bytes = 1u << 20,
                         .call_bytes = 500});
    for (int i = 0; i < 12; ++i) backlog.add("e", payload);
    backlog.close_batch();
    std::size_t events = 0;
    for (std::uint64_t serial = 1; auto batch = backlog.send(false, serial); ++serial) {
        EXPECT_LE(batch->size(), 500u);
        EXPECT_EQ(nlohmann::json::parse(*batch).size(), 4u);  // two batches of about 230 bytes
        events += 4;
        ASSERT_TRUE(backlog.finished(serial));
    }
    EXPECT_EQ(events, 12u);

    backlog.add("e", '"' + std::string(1000, 'y') + '"');
    backlog.close_batch();
    auto big = backlog.send(false, 100);
    ASSERT_TRUE(big);
    EXPECT_GT(big->size(), 500u);
    EXPECT_EQ(backlog.held_bytes(), 0u);
}

}  // namespace
}  // namespace kestrune::shell
