/*
 * Builds event batches as JSON text, queues the closed ones and joins them for a page call. An
 * event moves from open_ to closed_ to the string send() returns, and held_events_ and held_bytes_
 * count it until it is sent or dropped. send() takes only from closed_, so events still in open_
 * need close_batch() first.
 */
#include "shell/page_backlog.hpp"

#include <nlohmann/json.hpp>

namespace kestrune::shell {

std::size_t PageBacklog::add(std::string_view name, std::string_view payload_json) {
    auto before = open_.size();
    // Runs of one event's payloads: [name, [payload, ...], name, [...], ...]. A
    // flood is mostly one event, and its name is then written once.
    if (!open_.empty() && name == open_name_) {
        open_ += ',';
    } else {
        // A new run first ends the last one's payload array: adding 3 for b to ["a",[1 gives
        // ["a",[1],"b",[3.
        open_ += open_.empty() ? "[" : "],";
        open_ += nlohmann::json(std::string(name)).dump();
        open_ += ",[";
        open_name_.assign(name);
    }
    open_ += payload_json;
    held_bytes_ += open_.size() - before;
    ++held_events_;
    if (++open_events_ >= limits_.batch_events || open_.size() >= limits_.batch_bytes) close_batch();

    std::size_t dropped = 0;
    // Whole closed batches go; open_ is spared, so the loop may end still over a limit.
    while ((held_events_ > limits_.held_events || held_bytes_ > limits_.held_bytes) && !closed_.empty()) {
        auto& oldest = closed_.front();
        dropped += oldest.events;
        held_events_ -= oldest.events;
        held_bytes_ -= oldest.json.size();
        closed_.pop_front();
    }
    return dropped;
}

void PageBacklog::close_batch() {
    if (open_.empty()) return;
    open_ += "]]";
    // Counted because a later drop or send subtracts the full json.size().
    held_bytes_ += 2;
    closed_.push_back({std::move(open_), open_events_});
    open_.clear();
    open_events_ = 0;
}

std::optional<std::string> PageBacklog::send(bool all, std::uint64_t serial) {
    if (closed_.empty() || (in_flight_ && !all)) return std::nullopt;
    auto batch = std::move(closed_.front());
    closed_.pop_front();
    std::size_t bytes = batch.json.size();  // as held: joining drops a byte each
    while (!closed_.empty()) {
        auto& next = closed_.front();
        if (batch.events + next.events > limits_.call_events || batch.json.size() + next.json.size() > limits_.call_bytes)
            break;
        // "[a,[1,2]]" and "[b,[3]]" make "[a,[1,2],b,[3]]".
        bytes += next.json.size();
        batch.json.back() = ',';
        batch.json.append(next.json, 1);
        batch.events += next.events;
        closed_.pop_front();
    }
    held_events_ -= batch.events;
    held_bytes_ -= bytes;
    in_flight_ = true;
    // With `all`, this replaces a serial still in flight, and finished() then accepts only the
    // newer one.
    last_sent_ = serial;
    return std::move(batch.json);
}

bool PageBacklog::finished(std::uint64_t serial) {
    if (!in_flight_ || serial != last_sent_) return false;
    in_flight_ = false;
    return true;
}

void PageBacklog::clear() {
    open_.clear();
    open_name_.clear();
    open_events_ = 0;
    closed_.clear();
    held_events_ = 0;
    held_bytes_ = 0;
    in_flight_ = false;
}

}  // namespace kestrune::shell
