#pragma once

#include <string>

#include "app/uikit/skinned_dialog.h"
#include "app/uikit/x_static.h"
#include "common/bitmap/xbitmap.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

// The window shown while the program starts: the splash picture with the version on it. Made
// hidden and centred; the application shows it, repaints it while starting and destroys it.
class SplashScreen : public SkinnedDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogSplashScreen;
    static constexpr uint32_t kSkin = ids::kSkinSplashScreen;
    static constexpr UINT kVersionControl = 2008;
    static constexpr UINT kSecondControl = 2009;

    explicit SplashScreen(CWnd* owner);
    ~SplashScreen() override;

    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    const std::string& Version() const { return _version; }
    XStatic& VersionLabel() { return _version_label; }
    XStatic& SecondLabel() { return _second_label; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    XStatic _version_label, _second_label;
    XBitmap _background;
    std::string _version;
    HWND _owner;
    RECT _version_rect{}, _second_rect{};
};

}  // namespace fw
