/*
 * Opens the guided tour dialog once for each way of leaving it and checks what DoModal returns. A
 * script handed over before DoModal clicks an area or presses Escape from inside the modal loop,
 * so the dialog ends without a user. The modules are loaded, the skin cache flushed and the
 * colours read before the first dialog is made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/uikit/guided_tour_dialog.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

TEST(GuidedTourDlg, TheTwoAreasAnswerOkAndCancel) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    GetUi()->LoadColors();
    struct Case {
        // A negative value is no area: it stands for pressing Escape.
        int area;
        int expected;
    } cases[] = {{0, IDOK}, {1, IDCANCEL}, {-1, IDCANCEL}};
    for (const auto& c : cases) {
        GuidedTourDlg dialog(nullptr);
        int client_width = 0;
        test::Script({[&] {
            RECT client;
            dialog.GetClientRect(&client);
            // Taken inside the script, while the dialog's window still exists.
            client_width = client.right;
            if (c.area == 0 && std::getenv("FW_SCREENSHOTS"))
                dialog.Picture().SaveToFile(std::string(std::getenv("FW_SCREENSHOTS")) + "/welcome.bmp");
            if (c.area < 0) {
                input::Key(VK_ESCAPE);
                return;
            }
            const RECT& r = dialog.Area(c.area, 2);
            input::Click(dialog.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        }});
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.area;
        EXPECT_EQ(client_width, 480) << "the client area is the picture";
    }
}

}  // namespace
}  // namespace fw
