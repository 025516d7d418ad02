/*
 * Holds a stream's unread bytes in one growing string, as a window from begin_ to end_. The caller
 * repeats prepare, read, commit, then next until it stops returning Line, with finish for the tail
 * at end of stream. Returned lines are views into that string.
 */
#include "socket/line_buffer.hpp"

#include <cstring>

#include "support/utf8.hpp"

namespace kestrune {

std::span<char> LineBuffer::prepare(std::size_t n) {
    if (begin_ > 0 && (begin_ == end_ || begin_ >= data_.size() / 2)) {
        // Keep the unread tail at the front so the buffer does not creep.
        std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (data_.size() - end_ < n) data_.resize(end_ + n);
    return {data_.data() + end_, n};
}

void LineBuffer::commit(std::size_t n) { end_ += n; }

// With begin_ 4 and a line feed at 9, next passes end 9 and consumed 6, so begin_ becomes 10. A
// rejected line leaves begin_ where it was.
LineBuffer::Status LineBuffer::take(std::size_t end, std::size_t consumed, std::string_view& line) {
    std::string_view text(data_.data() + begin_, end - begin_);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() > max_line_) return Status::TooLong;
    if (!valid_utf8(text)) return Status::NotUtf8;
    begin_ += consumed;
    scanned_ = 0;
    line = text;
    return Status::Line;
}

LineBuffer::Status LineBuffer::next(std::string_view& line) {
    const char* start = data_.data() + begin_ + scanned_;
    std::size_t available = end_ - begin_ - scanned_;
    const void* lf = available ? std::memchr(start, '\n', available) : nullptr;
    if (!lf) {
        // Lets the next call search only bytes committed since this one.
        scanned_ = end_ - begin_;
        // The limit counts the line without its ending; allow room for "\r".
        if (scanned_ > max_line_ + 1) return Status::TooLong;
        return Status::NeedMore;
    }
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - data_.data());
    return take(at, at + 1 - begin_, line);
}

LineBuffer::Status LineBuffer::finish(std::string_view& line) {
    if (begin_ == end_) return Status::NeedMore;
    return take(end_, end_ - begin_, line);
}

}  // namespace kestrune
