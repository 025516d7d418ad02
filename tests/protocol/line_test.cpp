/*
 * Checks how one line of text from the service is sorted into a kind: blank, reply, event, lab
 * event, malformed, or a reply that is faulty but still names its call. classify_line gives the
 * kind as a variant. read_line_text is the quick route that reads the line's own text; when it
 * declines, the full parse decides, and both routes must agree on repeated members, escapes and
 * nulls. A faulty line turns into a failure for its call when a reply id can be read from it, and
 * otherwise into a malformed line with a reason.
 */
#include <gtest/gtest.h>

#include "protocol/line.hpp"

namespace kestrune::protocol {
namespace {

// Notes a wrong kind as a test failure but lets the test go on, handing back a default-made object
// instead of letting std::get throw. The result normally refers into the line, so the line must
// outlive it. The fallback is one static object per kind, shared by later calls.
template <class Kind>
Kind& expect_kind(IncomingLine& line) {
    EXPECT_TRUE(std::holds_alternative<Kind>(line)) << "kind index " << line.index();
    static Kind fallback{};
    return std::holds_alternative<Kind>(line) ? std::get<Kind>(line) : fallback;
}

// Returns the reason by value because the classified line it comes from ends with this function.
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
    // An absent result would print as null here, so a missing value shows up as a text mismatch
    // and no empty optional is read.
    EXPECT_EQ(to_json_text(reply.envelope.result.value_or(nullptr)), R"({"v":1})");
}

TEST(ClassifyLine, EventWinsOverId) {
    auto line = classify_line(R"({"event":"session.state","state":"offline","id":"x"})");
    auto& event = expect_kind<Event>(line);
    // The assertion ends the test before std::get could throw on another event type.
    ASSERT_TRUE(std::holds_alternative<SessionState>(event));
    EXPECT_EQ(std::get<SessionState>(event).state, "offline");
}

TEST(ClassifyLine, LabEventPassesAsSent) {
    // Sorting, merging or decoding would each change this text: its members are out of order, id
    // appears twice and one letter is escaped. An equal payload therefore shows that the bytes
    // were passed on untouched, less the blanks around them.
    const std::string sent = R"({"x":[1.0,{"b":2,"a":"\u00e9"}],"event":"studio.progress","id":3,"id":4})";
    auto line = classify_line(" " + sent + "\t");
    EXPECT_EQ(expect_kind<LabEvent>(line).payload, sent);
    // A line that only the full parse takes (it skips a byte-order mark) is
    // written out from the parsed object.
    auto parsed = classify_line("\xEF\xBB\xBF" + sent);
    // Going through the object sorts the members, keeps the later id, 4, and turns the escape into
    // the letter itself, while 1.0 stays a float.
    EXPECT_EQ(expect_kind<LabEvent>(parsed).payload, R"({"event":"studio.progress","id":4,"x":[1.0,{"a":"é","b":2}]})");
}

// Read from the line's own text: the last of a repeated member counts, escapes
// are decoded, a member's null is what the field makes of null.
TEST(ClassifyLine, ReadsRepeatedMembersAndEscapesAsAParsedObjectWould) {
    // Each early member is overruled by a later one: id "a" by the escaped one, ok false by true,
    // and the result object by null. A null result or error ends up as an empty optional, not as a
    // JSON null held inside it.
    auto reply = classify_line(
        R"({"ok":false,"id":"a","result":{"n":[1,2]},"error":null,"id":"b\u00e9\n","ok":true,"result":null})");
    auto& envelope = expect_kind<Reply>(reply).envelope;
    EXPECT_EQ(envelope.id, "bé\n");
    EXPECT_TRUE(envelope.ok);
    EXPECT_FALSE(envelope.result);
    EXPECT_FALSE(envelope.error);

    // Negative zero is taken as the integer 0 and so written without its sign. Repeats inside the
    // nested error follow the same rule as at the top, so code "d" replaces "c".
    auto error = classify_line(R"({"id":"a","ok":false,"result":[{"k":-0}],"error":{"message":"m\"","code":"c","code":"d"}})");
    auto& failed = expect_kind<Reply>(error).envelope;
    EXPECT_EQ(to_json_text(failed.result.value_or(nullptr)), R"([{"k":0}])");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, "d");
    EXPECT_EQ(failed.error->message, "m\"");

    // The later null clears the exit "x" read before it, and -0 is accepted for the unsigned peer
    // count as 0 although it carries a minus sign.
    auto mesh = classify_line(R"({"event":"mesh.state","use_exit":"x","peers_online":-0,"use_exit":null})");
    ASSERT_TRUE(std::holds_alternative<MeshState>(expect_kind<Event>(mesh)));
    EXPECT_FALSE(std::get<MeshState>(std::get<Event>(mesh)).use_exit);
    EXPECT_EQ(std::get<MeshState>(std::get<Event>(mesh)).peers_online, 0u);

    // An escaped member name is read by the parse, which decodes it.
    auto escaped = classify_line(R"({"\u0065vent":"session.state","st\u0061te":"offline"})");
    EXPECT_EQ(std::get<SessionState>(expect_kind<Event>(escaped)).state, "offline");
}

// What the service sends all the time is read without a parse into a tree;
// a line with a fault, or one only the parse takes, is left to the parse.
TEST(ClassifyLine, EveryDayLinesAreReadFromTheirText) {
    using namespace std::string_literals;
    // The last entry marks a boundary: 1e-400 is too small for a double yet is taken, whereas
    // 1e400 in the list below is too large and is declined.
    for (const std::string& text : {
             R"({"id":"a1","ok":true,"result":{"v":[1,"x"]}})"s,
             R"({"error":{"code":"c","message":"m"},"id":"a1","ok":false})"s,
             R"({"event":"session.state","state":"connected"})"s,
             R"({"event":"approval.request","invocation_id":"i","capability":"c","description":"d","risk":"r",)"
             R"("params_summary":"p","attribution":{"origin":"o","actor_name":"a","surface":"s","stated_reason":"r"},)"
             R"("allow_remember":true,"prompt_timeout_seconds":60})"s,
             R"({"event":"sign_in.request","sign_in_id":"s","choices":[1,-2],"expires_in_ms":9})"s,
             R"({"event":"model.state","in_flight":[{"digest":"d","have_bytes":10}],"reason":"pull_progress"})"s,
             R"({"event":"studio.progress","x":1e-400})"s,
         }) {
        EXPECT_TRUE(read_line_text(text)) << text;
    }
    // Being declined here does not make a line bad. The one with an escaped member name and the
    // one with a byte-order mark are good once parsed; others, such as an ok that is a text or a
    // session.state without its state, are real faults that the parse then reports.
    for (const std::string& text : {
             R"({"id":"a1","ok":"yes"})"s,
             R"({"id":"a1","ok":false,"error":["c","m"]})"s,
             R"({"event":"session.state"})"s,
             R"({"event":"net.state","cpu_cores":4.0})"s,
             R"({"event":"approval.resolved","invocation_id":"i","x":1e400})"s,
             R"({"\u0065vent":"session.state","state":"x"})"s,
             "\xEF\xBB\xBF{\"id\":\"a1\",\"ok\":true}"s,
             R"([1,2])"s,
         }) {
        EXPECT_FALSE(read_line_text(text)) << text;
    }
}

TEST(ClassifyLine, DroppedLinesCarryTheirReason) {
    // The opening words of a reason tell how far the line got: an event that could not be read, a
    // response that could not be read, valid JSON that is neither, or text that is not acceptable
    // JSON at all.
    EXPECT_TRUE(reason_of(R"({"event":"studio."})")
                    .starts_with("unrecognised event from kestruned: unknown variant `studio.`, expected one of"));
    EXPECT_EQ(reason_of(R"({"event":7})"),
              "unrecognised event from kestruned: invalid type: integer `7`, expected variant identifier");
    EXPECT_EQ(reason_of(R"({"id":5,"ok":true})"),
              "malformed response from kestruned: invalid type: integer `5`, expected a string");
    EXPECT_EQ(reason_of(R"([1,2])"), R"(line from kestruned has neither "event" nor "id": [1,2])");
    EXPECT_EQ(reason_of("42"), R"(line from kestruned has neither "event" nor "id": 42)");
    EXPECT_TRUE(reason_of("{oops").starts_with("malformed line from kestruned: [json.exception.parse_error"));
    // The brackets balance, so the 200 levels are the sole ground for refusing this text.
    EXPECT_EQ(reason_of(std::string(200, '[') + std::string(200, ']')),
              "malformed line from kestruned: JSON nested deeper than 128 levels");
}

TEST(ClassifyLine, AFaultyReplyWithAReadableIdBecomesAFailureForItsCall) {
    using namespace std::string_literals;
    // The id is not part of a case because each text is built so that "r1" is the one to be found.
    struct Case {
        std::string text;
        std::string code;  // what the call fails with
        std::string reason_start;
    };
    const std::string bad_answer(kUnreadableReplyCode);
    // The service's own error code survives whenever it can be read as text: an error lacking its
    // message still gives "vault_unreachable", and so does the array form with one element. With
    // code 5, or no error at all, the general code stands in. In the cut-off line "disk_full" was
    // complete before the text broke off, and where id appears twice the later "r1" counts.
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
        // Must stop the test on a wrong kind, since the pointer is followed right below.
        ASSERT_NE(unreadable, nullptr) << c.text << " kind index " << line.index();
        EXPECT_EQ(unreadable->failure.id, "r1") << c.text;
        EXPECT_FALSE(unreadable->failure.ok);
        EXPECT_FALSE(unreadable->failure.result);
        ASSERT_TRUE(unreadable->failure.error);
        EXPECT_EQ(unreadable->failure.error->code, c.code) << c.text;
        // The caller gets a fixed message, while the detail of what was wrong with the line goes
        // into the separate reason.
        EXPECT_EQ(unreadable->failure.error->message, kUnreadableReplyMessage);
        EXPECT_TRUE(unreadable->reason.starts_with(c.reason_start)) << c.text << ": " << unreadable->reason;
    }
}

TEST(ClassifyLine, AFaultyLineWithoutAReadableReplyIdStaysMalformed) {
    using namespace std::string_literals;
    // No reply id can be relied on in these lines. It is a number, or a later number replaces the
    // text; a fault or a NUL comes before it; it sits in a nested object; or the line is no
    // object. An event member also rules a reply out, even when an id stands before it.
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
    // The line is over 10,000 bytes long, so the bound holds only if the quoted part is cut; the
    // next check shows that its beginning is what remains.
    EXPECT_LT(reason.size(), 700u);
    EXPECT_TRUE(reason.starts_with(R"(line from kestruned has neither "event" nor "id": {"other":"xxx)"));
}

}  // namespace
}  // namespace kestrune::protocol
