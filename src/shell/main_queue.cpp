/*
 * Keeps tasks and page events in one deque and trims the oldest events past the limits. Both
 * pushes append through wake_for, which asks for a drain only when none is scheduled; take clears
 * that flag. DropTally sums drops between two reports.
 */
#include "shell/main_queue.hpp"

#include <algorithm>

namespace kestrune::shell {

// Call with mutex_ held.
MainQueue::Pushed MainQueue::wake_for(Item&& item) {
    items_.push_back(std::move(item));
    Pushed pushed{.accepted = true, .wake = !scheduled_};
    scheduled_ = true;
    return pushed;
}

MainQueue::Pushed MainQueue::push(Task&& task) {
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    return wake_for(std::move(task));
}

MainQueue::Pushed MainQueue::push(PageEvent&& event) {
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    ++events_;
    bytes_ += cost(event);
    auto pushed = wake_for(std::move(event));
    // Tasks are few and sit among the events; the oldest event is near the front.
    auto oldest = items_.begin();
    // With a limit of 2 events, a third push erases the first and sets dropped to 1. Tasks are
    // stepped over, and the search goes on from the erased place.
    while (events_ > 1 && (events_ > limits_.events || bytes_ > limits_.bytes)) {
        oldest = std::find_if(oldest, items_.end(), [](const Item& i) { return std::holds_alternative<PageEvent>(i); });
        --events_;
        bytes_ -= cost(std::get<PageEvent>(*oldest));
        oldest = items_.erase(oldest);
        ++pushed.dropped;
    }
    return pushed;
}

std::deque<MainQueue::Item> MainQueue::take() {
    std::lock_guard lock(mutex_);
    std::deque<Item> batch;
    batch.swap(items_);
    events_ = 0;
    bytes_ = 0;
    scheduled_ = false;
    return batch;
}

std::deque<MainQueue::Item> MainQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::deque<Item> rest;
    rest.swap(items_);
    events_ = 0;
    bytes_ = 0;
    return rest;
}

std::size_t MainQueue::waiting_events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::size_t MainQueue::waiting_bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool DropTally::add(std::size_t count) {
    if (count == 0) return false;
    std::lock_guard lock(mutex_);
    if (reporting_) {
        since_ += count;
        return false;
    }
    reporting_ = true;
    return true;
}

// After drops of 5, 3 and 2 the first add returns true and take gives 5, the sum of the later two.
std::size_t DropTally::take() {
    std::lock_guard lock(mutex_);
    auto count = since_;
    since_ = 0;
    reporting_ = count > 0;
    return count;
}

}  // namespace kestrune::shell
