#pragma once

#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/tools/toolbox.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/ui_test.h"

namespace fw::test {

// The model of a test with the program's resources and a main window to put tools in.
class ToolsTest : public ModelTest {
protected:
    ToolsTest() {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
    }

    // A selected still of `length` frames on the main track from `position`.
    RefPtr<Clip> AddStill(Timecode position, Timecode length, bool selected = true) {
        RefPtr<Asset> still = new GraphicAsset(HomePath("still.png"));
        RefPtr<Clip> clip = new Clip(still.Get(), position, track::kVideo1);
        clip->SetDuration(length, false);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        clip->SetSelected(selected);
        return clip;
    }

    ResourceModules _modules;
    CWnd _parent;
};

}  // namespace fw::test
