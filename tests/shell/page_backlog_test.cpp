/*
 * Plays both sides of a PageBacklog: add() and close_batch() fill it, send() hands out a call as
 * JSON text under a serial number, and finished() with that serial reports the page done, which is
 * what lets the next send(false, ...) succeed. Events still waiting count against the held bounds;
 * those already handed out do not. Payloads are mostly running numbers, so an event lost, repeated
 * or out of order shows when the calls are decoded and compared with what was added.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/page_backlog.hpp"

namespace kestrune::shell {
namespace {

// The events of one call as the page reads them: runs of one event's payloads,
// [name, [payload, ...], name, [...], ...].
std::vector<std::pair<std::string, int>> events(const std::string& call) {
    // For example, ["a",[1,2],"b",[3]] gives (a,1), (a,2), (b,3). Payloads must be numbers, since
    // get<int>() throws on a string; the tests with string payloads parse for themselves.
    std::vector<std::pair<std::string, int>> out;
    auto runs = nlohmann::json::parse(call);
    EXPECT_EQ(runs.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        EXPECT_FALSE(runs[i + 1].empty()) << "a run without payloads";
        for (const auto& payload : runs[i + 1]) out.emplace_back(runs[i].get<std::string>(), payload.get<int>());
    }
    return out;
}

// The payloads of a call whose events are all named "e".
std::vector<int> payloads(const std::string& call) {
    std::vector<int> out;
    for (const auto& [name, payload] : events(call)) {
        EXPECT_EQ(name, "e");
        out.push_back(payload);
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
    // Event 0 is with the page, neither held nor dropped, so these 100,000 must split into 100
    // held and 99,900 dropped. A refused send() leaves serial alone, because it must still name
    // the batch in flight for finished() below.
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

    // The survivors are 99,901 to 100,000. They need no close_batch() first: the flood began on a
    // fresh batch and 100,000 is a multiple of 10, so the last batch filled up.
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

// Each payload is 1,002 bytes with its quotes, so 262,144 bytes hold at most 261 of them and at
// least 4,739 of the 5,000 must go. The event bound of 10,000 is out of reach here.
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

// Seven events in batches of 2 make four batches (2, 2, 2, 1), and no two of them fit a call of 2
// events. So serials 1 to 4 are used, and the send() with 5 comes back empty.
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
    // Event 8 sits in a batch still open when clear() runs. If clear() left it there, the
    // close_batch() below would give send() something to carry.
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
    // Batches of 4 are joined up to 16 events a call: 10 waiting are 4, 4 and 2 in one call, while
    // 17 leave a single event for a second call.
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
        // Event -1 keeps the page busy, so the events added next pile up behind it.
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

// Payloads are 102 bytes, so two batches of two bring 408 before names and brackets. A third would
// make 612, over the 500 allowed, so 12 events take three calls of 4.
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
        std::size_t in_call = 0;
        auto runs = nlohmann::json::parse(*batch);
        // Odd indexes are the payload arrays; their sum is 4 whether the two batches share one run
        // or keep two.
        for (std::size_t i = 1; i < runs.size(); i += 2) in_call += runs[i].size();
        EXPECT_EQ(in_call, 4u);  // two batches of about 230 bytes
        events += 4;
        ASSERT_TRUE(backlog.finished(serial));
    }
    EXPECT_EQ(events, 12u);

    // This payload alone is over the ceiling. Refusing it would leave it waiting for good, so the
    // ceiling limits what is joined, not the first batch.
    backlog.add("e", '"' + std::string(1000, 'y') + '"');
    backlog.close_batch();
    auto big = backlog.send(false, 100);
    ASSERT_TRUE(big);
    EXPECT_GT(big->size(), 500u);
    EXPECT_EQ(backlog.held_bytes(), 0u);
}

TEST(PageBacklog, EventsOfSeveralNamesKeepTheirOrderAcrossBatchesAndCalls) {
    // Batches of 3 joined into calls of up to 7: runs split at both kinds of
    // boundary, and names that need escaping.
    const std::vector<std::string> names{"a", "a", "b", "a", "a", "a", "a", "q\"uote", "q\"uote", "é\n", "a", "b"};
    for (bool answer_waits : {false, true}) {
        SCOPED_TRACE(answer_waits);
        PageBacklog backlog({.batch_events = 3,
                             .batch_bytes = 1u << 20,
                             .held_events = 1000,
                             .held_bytes = 1u << 20,
                             .call_events = 7});
        std::vector<std::pair<std::string, int>> sent;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                // Numbers stay unique across rounds as long as there are at most 100 names: round
                // 2, index 7 is 207.
                const int n = round * 100 + static_cast<int>(i);
                backlog.add(names[i], std::to_string(n));
                sent.emplace_back(names[i], n);
            }
            if (round == 1) backlog.close_batch();  // a batch closed early, as at the end of a main-loop turn
        }
        backlog.close_batch();
        std::vector<std::pair<std::string, int>> got;
        for (std::uint64_t serial = 1; auto call = backlog.send(answer_waits, serial); ++serial) {
            auto part = events(*call);
            EXPECT_LE(part.size(), 7u);
            got.insert(got.end(), part.begin(), part.end());
            if (!answer_waits) {
                ASSERT_TRUE(backlog.finished(serial));
            }
        }
        EXPECT_EQ(got, sent);
        EXPECT_EQ(backlog.held_bytes(), 0u);
    }
}

}  // namespace
}  // namespace kestrune::shell
