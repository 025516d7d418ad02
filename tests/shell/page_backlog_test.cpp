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
    PageBacklog backlog({.batch_events = 2, .batch_bytes = 1u << 20, .held_events = 100, .held_bytes = 1u << 20});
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

}  // namespace
}  // namespace kestrune::shell
