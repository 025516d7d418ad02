// The shared helpers as pure functions.
#include <gtest/gtest.h>

#include "commands/helpers.hpp"

namespace kestrune::commands {
namespace {

TEST(RequireWindow, ComparesLabelsByteForByte) {
    EXPECT_TRUE(require_window("main", "main"));
    auto refused = require_window("approval", "main");
    ASSERT_FALSE(refused);
    // Compares the whole error, so swapping the two arguments would show: the caller comes first
    // in the text and the required window last.
    EXPECT_EQ(refused.error(),
              CommandError::make("window_not_authorized",
                                 "the 'approval' window may not perform this operation; it is only accepted from the "
                                 "'main' window"));
    // Near misses by case, a trailing space, a missing letter, and nothing at all.
    for (const char* caller : {"Main", "main ", "mai", ""}) EXPECT_FALSE(require_window(caller, "main")) << caller;
}

TEST(ResultArray, TakesTheNamedListOrNothing) {
    // The items have different types because the helper must hand them on unchecked.
    const Json mixed = {1, "a", nullptr, {{"k", 2.5}}};
    EXPECT_EQ(Json(result_array({{"grants", mixed}, {"other", 1}}, "grants")), mixed);
    // In turn: the member is an object, the name is a letter short, the reply is itself a list,
    // null, and a string equal to the name.
    for (const Json& reply : {Json{{"grants", {{"a", 1}}}}, Json{{"grant", mixed}}, Json(mixed), Json(nullptr),
                              Json("grants")}) {
        EXPECT_TRUE(result_array(reply, "grants").empty()) << reply.dump();
    }
}

TEST(OutdatedService, RecognisesOnlyAMalformedRequestAboutAnUnknownOp) {
    EXPECT_TRUE(is_unknown_op_error(CommandError::make("malformed_request", "unknown op")));
    EXPECT_TRUE(is_unknown_op_error(CommandError::make("malformed_request", "unknown operation `enroll`")));
    // The text must match in case and in full, and the code must match too: each of these three
    // refusals breaks just one of them.
    EXPECT_FALSE(is_unknown_op_error(CommandError::make("malformed_request", "Unknown op")));
    EXPECT_FALSE(is_unknown_op_error(CommandError::make("malformed_request", "unknown o")));
    EXPECT_FALSE(is_unknown_op_error(CommandError::make("unknown_op", "unknown op")));

    // The number in the list is passed over rather than ending the search or throwing.
    EXPECT_TRUE(service_supports_op({{"ops", {1, "enroll"}}}, "enroll"));
    EXPECT_FALSE(service_supports_op({{"ops", {"enrol", "enroll "}}}, "enroll"));
    // Here "ops" is an object with the operation as a key, which does not count as listing it.
    EXPECT_FALSE(service_supports_op({{"ops", {{"enroll", 1}}}}, "enroll"));
    EXPECT_FALSE(service_supports_op(Json::array({"enroll"}), "enroll"));

    EXPECT_EQ(daemon_outdated_error({{"version", "0.5.10"}}, "run diagnostics").message,
              "the kestrune background service is version 0.5.10, this app is 0.5.15, and that build can't run "
              "diagnostics. Restart the service to pick up the installed update, then try again \u2014 nothing has "
              "been changed.");
    // With no version in the status, the text says "predates" instead of naming one. The second
    // argument is placed after "can't", so it must be a bare verb phrase.
    EXPECT_EQ(daemon_outdated_error(nullptr, "reset a device").message,
              "the kestrune background service predates this app (version 0.5.15), and that build can't reset a "
              "device. Restart the service to pick up the installed update, then try again \u2014 nothing has been "
              "changed.");
}

TEST(CommandErrorJson, HasExactlyCodeThenMessage) {
    // Compares the dumped text, so an additional member would fail it.
    EXPECT_EQ(command_error_to_json(CommandError::make("bridge_timeout", "late")).dump(),
              R"({"code":"bridge_timeout","message":"late"})");
}

}  // namespace
}  // namespace kestrune::commands
