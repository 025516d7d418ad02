#pragma once
// Splits the bytes of a stream into lines: a line ends at a line feed, which
// is removed together with one carriage return right before it. A line longer
// than the limit, or one that is not UTF-8, stops the split: the stream can no
// longer be trusted to be in step.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

class LineBuffer {
public:
    enum class Status { Line, NeedMore, TooLong, NotUtf8 };

    explicit LineBuffer(std::size_t max_line = kMaxLineBytes) : max_line_(max_line) {}

    // Room for at least `n` more bytes; fill it, then commit what was read.
    // Lines handed out earlier are invalid after this call.
    std::span<char> prepare(std::size_t n);
    void commit(std::size_t n);

    // The next whole line, valid until the next prepare(). NeedMore when no
    // line feed has arrived yet.
    Status next(std::string_view& line);
    // At the end of the stream: the last line, which has no line feed. NeedMore
    // when nothing is left.
    Status finish(std::string_view& line);

private:
    Status take(std::size_t end, std::size_t consumed, std::string_view& line);

    std::size_t max_line_;
    std::string data_;
    std::size_t begin_ = 0;  // first unconsumed byte
    std::size_t end_ = 0;    // one past the last committed byte
    std::size_t scanned_ = 0;  // bytes after begin_ known to hold no line feed
};

}  // namespace kestrune
