/*
 * Passes the answer to a page call on through one shared slot, whose destructor rejects if no copy
 * has answered.
 */
#include "shell/shell.hpp"

namespace kestrune::shell {

struct Reply::Slot {
    Sink sink;
    std::atomic<bool> answered{false};

    // The atomic exchange returns the old value, so when two threads race just one gets true here.
    bool claim() { return !answered.exchange(true); }

    ~Slot() {
        if (!answered && sink) {
            sink(false, R"({"code":"unknown","message":"the command ended without an answer"})");
        }
    }
};

Reply::Reply(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

void Reply::resolve(std::string json_text) const {
    if (slot_ && slot_->claim() && slot_->sink) slot_->sink(true, std::move(json_text));
}

void Reply::reject(std::string json_text) const {
    if (slot_ && slot_->claim() && slot_->sink) slot_->sink(false, std::move(json_text));
}

bool Reply::answered() const { return slot_ && slot_->answered; }

}  // namespace kestrune::shell
