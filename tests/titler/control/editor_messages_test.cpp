/*
 * Calls EditorMessages directly, without a control or frame, and checks where each message ends
 * up: in a box or on the status line. The same calls are then made from a second thread, where
 * neither place may change.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "titler/control/control_module.h"
#include "titler/control/editor_fixture.h"
#include "titler/control/editor_messages.h"
#include "titler/ui/kit/cursors.h"

namespace fw::titler {
namespace {

TEST(EditorMessages, BoxesAWarningShowsAQuietOneOnTheStatusLineAndNeverOpensABoxOffTheUiThread) {
    testing::StartEditorUi();
    std::vector<MessageBoxRequest> boxes;
    // Answering IDOK stands for the user's click. The function refers to the local vector, so it
    // has to be taken out again before the test returns.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request);
        return IDOK;
    });
    EditorMessages messages;
    messages.ShowMessage("The picture file brick.jpg was not found.", true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The picture file brick.jpg was not found.");
    EXPECT_EQ(boxes[0].caption, KiroModule::ApplicationName());
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    messages.ShowFatal("Out of memory");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));

    messages.ShowMessage("Undid Move", false);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(StatusBuffer(), "Undid Move");

    // A rendering thread neither opens a box nor waits for the UI thread to show one.
    std::thread worker([&] {
        messages.ShowMessage("The file x.tga is not a picture that can be used.", true);
        messages.ShowMessage("quiet", false);
        messages.ShowFatal("fatal");
    });
    // This thread handles no messages while it joins. If the worker sent something to it and
    // waited for the answer, the join would never return.
    worker.join();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(StatusBuffer(), "Undid Move") << "the status line is a window of the UI thread";
    SetMessageBoxAnswerer({});
}

}  // namespace
}  // namespace fw::titler
