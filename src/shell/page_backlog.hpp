#pragma once
// The events waiting for one page: an open batch (a JSON array of runs of one
// event's payloads, [name, [payload, ...], name, [...], ...], in the order they
// came) and closed batches waiting for the page to finish the
// one it has. A page gets one batch at a time, so it can take input between
// them. A page that falls behind, or hangs, has at most the bound waiting for
// it; past it the oldest batches are dropped, so a flood costs the program no
// more than the bound for each page, and the page still gets the latest.
//
// Each page call costs the same fixed work in both processes however few
// events it carries, so a page that falls behind gets what waits for it in
// fewer, larger calls: a call carries every closed batch waiting, up to a
// ceiling. The batches grow with the backlog, and a busy machine spends its
// time on events rather than on calls.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell {

struct PageBacklogLimits {
    std::size_t batch_events;  // a batch closes at this many events
    std::size_t batch_bytes;   // or this much text
    std::size_t held_events;   // waiting in all, not counting the batch the page has
    std::size_t held_bytes;
    std::size_t call_events = 8192;  // one page call carries at most this many
    std::size_t call_bytes = 2u << 20;   // and this much text, unless a single batch is larger
};

class PageBacklog {
public:
    using Limits = PageBacklogLimits;
    static constexpr Limits kDefaultLimits{1024, 1u << 20, 10'000, 4u << 20};

    explicit PageBacklog(Limits limits = kDefaultLimits) : limits_(limits) {}

    // Adds one event; `payload_json` is JSON text already checked. A full
    // batch is closed. Gives the number of older events dropped to keep the bound.
    std::size_t add(std::string_view name, std::string_view payload_json);
    // Closes the open batch, if it holds anything.
    void close_batch();
    // The oldest closed batches, joined into one, when the page may have them
    // now: it has none, or `all` (before a page call's answer, which must not
    // overtake events). They are then the page's, as batch `serial`. The
    // oldest batch always goes; the ones after it join while the call stays
    // within the call limits.
    std::optional<std::string> send(bool all, std::uint64_t serial);
    // The page has run batch `serial`; false when that is not the batch sent
    // last (one of a page load that went, or one sent before it).
    bool finished(std::uint64_t serial);
    // A new page load: nothing held is for it, and it has no batch.
    void clear();

    std::size_t held_events() const { return held_events_; }
    std::size_t held_bytes() const { return held_bytes_; }
    bool in_flight() const { return in_flight_; }

private:
    struct Batch {
        std::string json;
        std::size_t events = 0;
    };

    const Limits limits_;
    std::string open_;
    std::string open_name_;  // of the open batch's last run
    std::size_t open_events_ = 0;
    std::deque<Batch> closed_;
    std::size_t held_events_ = 0;  // in open_ and closed_
    std::size_t held_bytes_ = 0;
    bool in_flight_ = false;
    std::uint64_t last_sent_ = 0;
};

}  // namespace kestrune::shell
