// The service's stream: split into lines as the connection does, each line
// sorted by kind, every reply and event read, and events written back out.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "protocol/line.hpp"
#include "socket/line_buffer.hpp"
#include "support/json_syntax.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineBuffer buffer(64 * 1024);
    auto space = buffer.prepare(size);
    if (size) std::memcpy(space.data(), data, size);
    buffer.commit(size);
    std::string_view line;
    for (bool at_end = false;;) {
        auto status = buffer.next(line);
        if (status == LineBuffer::Status::NeedMore && !at_end) {
            at_end = true;
            status = buffer.finish(line);
        }
        if (status != LineBuffer::Status::Line) break;
        auto incoming = protocol::classify_line(line);
        if (auto* event = std::get_if<protocol::Event>(&incoming)) {
            auto payload = protocol::event_payload_json(*event);
            FUZZ_CHECK(protocol::parse_json_text(payload));
        } else if (auto* lab = std::get_if<protocol::LabEvent>(&incoming)) {
            FUZZ_CHECK(is_json_text(lab->payload));
        } else if (auto* bad = std::get_if<protocol::Malformed>(&incoming)) {
            FUZZ_CHECK(bad->reason.size() < 2048);  // outside text in a reason is cut short
        } else if (auto* unreadable = std::get_if<protocol::UnreadableReply>(&incoming)) {
            // A call it ends fails, with the fixed message whatever the line said.
            FUZZ_CHECK(unreadable->reason.size() < 2048);
            FUZZ_CHECK(!unreadable->failure.ok && !unreadable->failure.result && unreadable->failure.error);
            FUZZ_CHECK(!unreadable->failure.error->code.empty());
            FUZZ_CHECK(unreadable->failure.error->message == protocol::kUnreadableReplyMessage);
        }
    }
    return 0;
}
