#pragma once

#include "app/uikit/picon_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "resources/skin_ids.h"

namespace fw {

// The media tool for video scenes: the trimming controls with the clip's first and last picture,
// laid out for the movie's aspect.
class VideoTool : public MediaTool {
public:
    static constexpr UINT kWindowId = 10007;
    static constexpr uint32_t kSkin = ids::kSkinToolVideo;
    static constexpr UINT kFirstPicture = 1077, kLastPicture = 1078;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using MediaTool::Create;
    virtual bool UpdateSkin(bool reload);

    bool SetAspect(int aspect) override;
    bool IsVideoTool() const override { return true; }
    void UpdateControls() override;
    bool InitializeSkin() override;
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }

    const PiconWnd& FirstPicture() const { return _first_picture; }
    const PiconWnd& LastPicture() const { return _last_picture; }

private:
    PiconWnd _last_picture, _first_picture;
};

}  // namespace fw
