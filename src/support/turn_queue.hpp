#pragma once
// Runs tasks one after another in the order they took their turn, across
// waits: a task queues (synchronously, so the order is the caller's), then
// awaits its turn, and its turn ends when the Turn object goes. Tasks that
// never wait still keep their place until their Turn is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <asio/awaitable.hpp>

namespace kestrune {

class TurnQueue {
public:
    struct Shared;  // the queue's state, shared with its turns

    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        ~Turn();
        // Resumes when every earlier turn has ended; at once when it already has.
        asio::awaitable<void> wait();

    private:
        friend class TurnQueue;
        Turn(std::weak_ptr<Shared> shared, std::uint64_t ticket) : shared_(std::move(shared)), ticket_(ticket) {}
        bool current() const;
        std::weak_ptr<Shared> shared_;
        std::uint64_t ticket_;
    };

    TurnQueue();
    // Takes the next place in the queue.
    Turn queue();

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace kestrune
