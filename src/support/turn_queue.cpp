#include "support/turn_queue.hpp"

#include <asio/async_result.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrune {

struct TurnQueue::Shared {
    std::mutex mutex;
    std::uint64_t next = 0;     // the ticket the next queue() hands out
    std::uint64_t serving = 0;  // the ticket whose turn it is
    std::set<std::uint64_t> ended;                       // later turns that ended before their time
    std::map<std::uint64_t, std::function<void()>> parked;  // waiting turns, by ticket

    // Ends `ticket` and hands back the waker of the turn that comes next, if
    // it is waiting; the caller runs it after releasing the lock.
    std::function<void()> end(std::uint64_t ticket) {
        std::lock_guard lock(mutex);
        ended.insert(ticket);
        while (ended.erase(serving)) ++serving;
        auto it = parked.find(serving);
        if (it == parked.end()) return {};
        auto wake = std::move(it->second);
        parked.erase(it);
        return wake;
    }
};

TurnQueue::TurnQueue() : shared_(std::make_shared<Shared>()) {}

TurnQueue::Turn TurnQueue::queue() {
    std::lock_guard lock(shared_->mutex);
    return Turn(shared_, shared_->next++);
}

TurnQueue::Turn::Turn(Turn&& other) noexcept : shared_(std::move(other.shared_)), ticket_(other.ticket_) {
    other.shared_.reset();
}

TurnQueue::Turn::~Turn() {
    // Gone with the queue (the program is ending): nobody is left to wake.
    if (auto shared = shared_.lock()) {
        if (auto wake = shared->end(ticket_)) wake();
    }
}

bool TurnQueue::Turn::current() const {
    auto shared = shared_.lock();
    if (!shared) return true;  // the queue is gone: nothing to wait for
    std::lock_guard lock(shared->mutex);
    return shared->serving == ticket_;
}

namespace {

// Parks the waiting coroutine's handler under its ticket, or resumes it at
// once when the turn has come meanwhile (or the queue is gone). It holds no
// strong reference: the queue holds the parked coroutine, never the reverse.
struct Park {
    std::weak_ptr<TurnQueue::Shared> weak;
    std::uint64_t ticket;

    template <class Handler>
    void operator()(Handler handler) const {
        auto held = std::make_shared<Handler>(std::move(handler));
        auto wake = [held] {
            auto executor = asio::get_associated_executor(*held);
            asio::post(executor, std::move(*held));
        };
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            if (shared->serving != ticket) {
                shared->parked.emplace(ticket, std::move(wake));
                return;
            }
        }
        wake();
    }
};

}  // namespace

asio::awaitable<void> TurnQueue::Turn::wait() {
    if (current()) co_return;
    // A named initiation: GCC 12 destroys a temporary one twice across the suspension.
    Park park{shared_, ticket_};
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(park, asio::use_awaitable);
}

}  // namespace kestrune
