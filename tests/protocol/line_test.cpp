#include <gtest/gtest.h>

#include "protocol/line.hpp"

namespace kestrune::protocol {
namespace {

template <class Kind>
Kind& expect_kind(IncomingLine& line) {
    EXPECT_TRUE(std::holds_alternative<Kind>(line)) << "kind index " << line.index();
    static Kind fallback{};
    return std::holds_alternative<Kind>(line) ? std::get<Kind>(line) : fallback;
}

std::string reason_of(std::string_view text) {
    auto line = classify_line(text);
    return expect_kind<Malformed>(line).reason;
}

TEST(ClassifyLine, BlankLinesAreSkipped) {
    for (std::string_view text : {"", "   ", "\t \r"}) {
        auto line = classify_line(text);
        EXPECT_TRUE(std::holds_alternative<Blank>(line)) << '"' << text << '"';
    }
}

TEST(ClassifyLine, ReplyGoesToItsCall) {
    auto line = classify_line(R"({"id":"a1","ok":true,"result":{"v":1}})");
    auto& reply = expect_kind<Reply>(line);
    EXPECT_EQ(reply.envelope.id, "a1");
    EXPECT_TRUE(reply.envelope.ok);
    EXPECT_EQ(to_json_text(reply.envelope.result.value_or(nullptr)), R"({"v":1})");
}

TEST(ClassifyLine, EventWinsOverId) {
    auto line = classify_line(R"({"event":"session.state","state":"offline","id":"x"})");
    auto& event = expect_kind<Event>(line);
    ASSERT_TRUE(std::holds_alternative<SessionState>(event));
    EXPECT_EQ(std::get<SessionState>(event).state, "offline");
}

TEST(ClassifyLine, LabEventPassesUntouched) {
    auto line = classify_line(R"({"x":[1.0,{"b":2,"a":"é"}],"event":"studio.progress","id":3})");
    auto& lab = expect_kind<LabEvent>(line);
    EXPECT_EQ(to_json_text(lab.object), R"({"event":"studio.progress","id":3,"x":[1.0,{"a":"é","b":2}]})");
}

TEST(ClassifyLine, DroppedLinesCarryTheirReason) {
    EXPECT_TRUE(reason_of(R"({"event":"studio."})")
                    .starts_with("unrecognised event from kestruned: unknown variant `studio.`, expected one of"));
    EXPECT_EQ(reason_of(R"({"event":7})"),
              "unrecognised event from kestruned: invalid type: integer `7`, expected variant identifier");
    EXPECT_EQ(reason_of(R"({"id":5,"ok":true})"),
              "malformed response from kestruned: invalid type: integer `5`, expected a string");
    EXPECT_EQ(reason_of(R"([1,2])"), R"(line from kestruned has neither "event" nor "id": [1,2])");
    EXPECT_EQ(reason_of("42"), R"(line from kestruned has neither "event" nor "id": 42)");
    EXPECT_TRUE(reason_of("{oops").starts_with("malformed line from kestruned: [json.exception.parse_error"));
    EXPECT_EQ(reason_of(std::string(200, '[') + std::string(200, ']')),
              "malformed line from kestruned: JSON nested deeper than 128 levels");
}

TEST(ClassifyLine, AFaultyReplyWithAReadableIdBecomesAFailureForItsCall) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string code;  // what the call fails with
        std::string reason_start;
    };
    const std::string bad_answer(kUnreadableReplyCode);
    const std::vector<Case> cases = {
        {R"({"id":"r1","ok":false,"error":{"code":"vault_unreachable"}})", "vault_unreachable",
         "malformed response from kestruned: missing field `message`"},
        {R"({"id":"r1","ok":false,"error":["vault_unreachable"]})", "vault_unreachable",
         "malformed response from kestruned: invalid length 1"},
        {R"({"id":"r1","ok":false,"error":{"code":5,"message":"m"}})", bad_answer,
         "malformed response from kestruned: invalid type: integer `5`"},
        {R"({"id":"r1","ok":"yes"})", bad_answer, "malformed response from kestruned: invalid type"},
        {R"({"id":"r1","ok":true,"result":1e400})", bad_answer, "malformed line from kestruned: [json.exception"},
        {"{\"id\":\"r1\",\"ok\":true,\"result\":\"a\0b\"}"s, bad_answer, "malformed line from kestruned: syntax error"},
        {"{\"id\":\"r1\",\"ok\":true}\0garbage"s, bad_answer, "malformed line from kestruned: syntax error"},
        {R"({"id":"r1","error":{"code":"disk_full"},"ok":true,"x":[1,)", "disk_full", "malformed line from kestruned"},
        {R"({"id":"first","id":"r1","ok":false,"error":{"code":"c"}})", "c", "malformed response from kestruned"},
        {R"({"id":"r1","x":)" + std::string(200, '[') + std::string(200, ']') + "}",
         bad_answer, "malformed line from kestruned: JSON nested deeper"},
    };
    for (const auto& c : cases) {
        auto line = classify_line(c.text);
        auto* unreadable = std::get_if<UnreadableReply>(&line);
        ASSERT_NE(unreadable, nullptr) << c.text << " kind index " << line.index();
        EXPECT_EQ(unreadable->failure.id, "r1") << c.text;
        EXPECT_FALSE(unreadable->failure.ok);
        EXPECT_FALSE(unreadable->failure.result);
        ASSERT_TRUE(unreadable->failure.error);
        EXPECT_EQ(unreadable->failure.error->code, c.code) << c.text;
        EXPECT_EQ(unreadable->failure.error->message, kUnreadableReplyMessage);
        EXPECT_TRUE(unreadable->reason.starts_with(c.reason_start)) << c.text << ": " << unreadable->reason;
    }
}

TEST(ClassifyLine, AFaultyLineWithoutAReadableReplyIdStaysMalformed) {
    using namespace std::string_literals;
    for (const std::string& text : {
             R"({"id":5,"ok":false,"error":{"code":"c"}})"s,
             R"({"id":"r1","id":5,"ok":false})"s,
             R"({"result":1e400,"id":"r1","ok":true})"s,  // the fault comes before the id
             R"({"ok":true,"x":"a)"s + "\0"s + R"(","id":"r1"})"s,
             R"({"id":"r1","event":"bogus","x":1e400})"s,
             R"({"x":{"id":"r1"},"ok":1e400})"s,
             R"(["r1",false,null,["c"]])"s,
             "\"r1\""s,
         }) {
        auto line = classify_line(text);
        EXPECT_TRUE(std::holds_alternative<Malformed>(line)) << text << " kind index " << line.index();
    }
}

TEST(ClassifyLine, OutsideTextInAReasonIsCutShort) {
    const std::string secretish(10'000, 'x');
    auto reason = reason_of(R"({"other":")" + secretish + R"("})");
    EXPECT_LT(reason.size(), 700u);
    EXPECT_TRUE(reason.starts_with(R"(line from kestruned has neither "event" nor "id": {"other":"xxx)"));
}

}  // namespace
}  // namespace kestrune::protocol
