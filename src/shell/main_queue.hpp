#pragma once
// Work handed to a backend's main thread from any thread: tasks, and events on
// their way to the pages, in one order. Tasks come from the program and are
// always kept; events come as fast as the service sends them, so they are
// bounded: past the bound the oldest waiting event is dropped (the latest
// state is what a page needs most) and the caller is told how many went. The
// backend drains the queue in batches, one wake-up for each batch.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

namespace kestrune::shell {

struct PageEvent {
    std::string window;  // the label it is for; empty for every window
    std::string name;
    std::string payload;  // JSON text
};

class MainQueue {
public:
    using Task = std::function<void()>;
    using Item = std::variant<Task, PageEvent>;

    struct Limits {
        std::size_t events;
        std::size_t bytes;  // texts and bookkeeping of the waiting events
    };
    // Far more than a page shows or a person reads, and a few MiB at most,
    // whatever the service sends while the main thread is busy.
    static constexpr Limits kDefaultLimits{10'000, 4u << 20};

    struct Pushed {
        bool accepted = false;    // false once the queue is closed; the item stays with the caller
        bool wake = false;        // the first item since the last take: schedule one drain
        std::size_t dropped = 0;  // older events dropped to make room
    };

    explicit MainQueue(Limits limits = kDefaultLimits) : limits_(limits) {}

    // An item that is not accepted is left where it was: its destructor may
    // push again (an unanswered reply), which must happen outside the lock.
    Pushed push(Task&& task);
    // The newest event is always kept, even alone over the byte bound.
    Pushed push(PageEvent&& event);

    // Everything waiting, in order; the next push wakes again. Nothing once closed.
    std::deque<Item> take();
    // Refuses every later push; gives back what was waiting, for the caller
    // to drop outside the lock.
    std::deque<Item> close();

    std::size_t waiting_events() const;
    std::size_t waiting_bytes() const;

    static std::size_t cost(const PageEvent& event) {
        return sizeof(Item) + event.window.size() + event.name.size() + event.payload.size();
    }

private:
    Pushed wake_for(Item&& item);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    std::size_t events_ = 0;
    std::size_t bytes_ = 0;
    bool scheduled_ = false;
    bool closed_ = false;
};

// Counts drops for a log that says at most once per interval how many went:
// the first drop is reported at once, the ones after it are summed until the
// interval ends, so the log does not grow with a flood.
class DropTally {
public:
    // True when the caller reports these `count` drops now and calls `take`
    // once the interval has passed.
    bool add(std::size_t count);
    // The drops since the last report. Zero ends the reporting: the next drop
    // is reported at once again.
    std::size_t take();

private:
    std::mutex mutex_;
    std::size_t since_ = 0;
    bool reporting_ = false;
};

}  // namespace kestrune::shell
