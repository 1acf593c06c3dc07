/*
 * Checks that the auto-play question's message number is the one registered for its name, so that
 * asking by name in either case gives the same number.
 */
#include "app/uikit/program_messages.h"

#include <gtest/gtest.h>

#include "platform/ui/messages.h"

namespace fw {
namespace {

TEST(ProgramMessages, AutoPlayQuestionIsRegisteredOnceByName) {
    const UINT message = QueryCancelAutoPlayMessage();
    EXPECT_GE(message, 0xC000u) << "registered messages lie above the fixed ones";
    EXPECT_EQ(RegisterWindowMessage("QueryCancelAutoPlay"), message);
    EXPECT_EQ(RegisterWindowMessage("querycancelautoplay"), message) << "names ignore case";
    EXPECT_NE(RegisterWindowMessage("SomethingElse"), message);
}

}  // namespace
}  // namespace fw
