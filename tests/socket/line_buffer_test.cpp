#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "socket/line_buffer.hpp"

namespace kestrune {
namespace {

using Status = LineBuffer::Status;

struct Split {
    std::vector<std::string> lines;
    Status last = Status::NeedMore;
};

// Feeds `bytes` in chunks of `chunk`, then ends the stream.
Split split(std::string_view bytes, std::size_t chunk, std::size_t max_line = 64) {
    LineBuffer buffer(max_line);
    Split out;
    auto drain = [&](bool at_end) {
        std::string_view line;
        for (;;) {
            Status status = buffer.next(line);
            if (status == Status::NeedMore && at_end) status = buffer.finish(line);
            if (status != Status::Line) return status;
            out.lines.emplace_back(line);
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        auto piece = bytes.substr(at, chunk);
        auto space = buffer.prepare(piece.size());
        std::copy(piece.begin(), piece.end(), space.begin());
        buffer.commit(piece.size());
        out.last = drain(false);
        if (out.last != Status::NeedMore) return out;
    }
    out.last = drain(true);
    return out;
}

TEST(LineBuffer, SplitsLinesTheSameWayWhateverTheChunkSize) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},              // CRLF reads like LF
        {"a\r\r\n", {"a\r"}},                    // only one CR is removed
        {"\n  \n\r\nx\n", {"", "  ", "", "x"}},  // blank lines reach the router, which skips them
        {"a\nlast", {"a", "last"}},              // the last line needs no line feed
        {"", {}},
        {"caf\xC3\xA9\n", {"caf\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {1u, 2u, 3u, 64u}) {
            auto got = split(c.bytes, chunk);
            EXPECT_EQ(got.lines, c.lines) << "bytes=" << c.bytes << " chunk=" << chunk;
            EXPECT_EQ(got.last, Status::NeedMore);
        }
    }
}

TEST(LineBuffer, StopsAtALineOverTheLimitOrNotInUtf8) {
    // Exactly at the limit is fine, with or without a CR before the LF.
    EXPECT_EQ(split(std::string(8, 'x') + "\n", 3, 8).lines.size(), 1u);
    EXPECT_EQ(split(std::string(8, 'x') + "\r\n", 3, 8).lines.size(), 1u);

    auto too_long = split(std::string(9, 'x') + "\nnext\n", 4, 8);
    EXPECT_EQ(too_long.last, Status::TooLong);
    EXPECT_TRUE(too_long.lines.empty());
    // Noticed before a line feed ever arrives: the buffer does not grow without bound.
    EXPECT_EQ(split(std::string(100, 'x'), 4, 8).last, Status::TooLong);
    EXPECT_EQ(split(std::string(9, 'x'), 4, 8).last, Status::TooLong);  // also the last line at the end

    auto bad = split("ok\nbad\xFF\nafter\n", 64);
    EXPECT_EQ(bad.lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(bad.last, Status::NotUtf8);
}

}  // namespace
}  // namespace kestrune
