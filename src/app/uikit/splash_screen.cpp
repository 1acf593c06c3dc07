/*
 * Builds and paints the splash window. Creating the dialog leads through OnInitDialog to
 * InitializeSkin, which copies the picture out of the skin, lays the two labels over it and frees
 * the skin again. Painting afterwards needs only that copy and the stored version text and
 * rectangle.
 */
#include "app/uikit/splash_screen.h"

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr uint32_t kPictureKey = 0x00FF00;
constexpr uint32_t kVersionKey = 0x0A0A0A;
constexpr uint32_t kSecondKey = 0x141414;

}  // namespace

SplashScreen::SplashScreen(CWnd* owner) : SkinnedDlg(kTemplate, owner), _owner(owner ? owner->m_hWnd : nullptr) {
    // The members are constructed by now, which matters because OnInitDialog runs inside this call
    // and uses them.
    Create(kTemplate, owner);
}

SplashScreen::~SplashScreen() {
    if (m_hWnd) DestroyWindow();
}

bool SplashScreen::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("SplashScreen::InitializeSkin - Failed to load skin\n");
        return false;
    }
    RECT picture{};
    Dib background;
    if (!GetWindowReference(kPictureKey, picture) || !GetLayerImage("Background", background, picture, 24, false)) {
        TracePrintf("SplashScreen::InitializeSkin - Failed to load skin\n");
        // OnInitDialog ignores the failure, so the window then exists without a picture or label,
        // and OnEraseBkgnd checks for both.
        FreeSkin();
        return false;
    }
    _background.Release();
    // The picture is copied into a member because the local one ends with this method, while every
    // erase draws it.
    _background.Create(background.Width(), background.Height(), 24);
    _background.CopyFromDib(background);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, background.Width(), background.Height(), SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    CenterWindow();
    GetWindowReference(kVersionKey, _version_rect);
    GetWindowReference(kSecondKey, _second_rect);
    // The labels are drawn over the picture; the template's own statics make way for them.
    for (UINT id : {kVersionControl, kSecondControl})
        if (CWnd* item = GetDlgItem(static_cast<int>(id)); item && item != &_version_label && item != &_second_label)
            item->DestroyWindow();
    const POINT origin{picture.left, picture.top};
    Settings* settings = GetSettings();
    // Without a settings object the product's name stands in for the version.
    _version = settings ? settings->GetShortProductVersion() : AString::LoadResourceString(ids::kProductName);
    const COLORREF colour = GetUi()->GetColor25600();
    _version_label.CreateAt(kVersionControl, _version, this, origin, _skin, kVersionKey, &_background);
    _version_label.SetTextFont(GetFonts()->FitBoldFont(_version, _version_rect, 24, false));
    _version_label.SetColors(colour, colour, kNoColor);
    _version_label.SetFormat(DT_CENTER);
    _second_label.CreateAt(kSecondControl, AString::LoadResourceString(ids::kSplashSecondLine), this, origin, _skin, kSecondKey,
                           &_background);
    _second_label.SetTextFont(GetFonts()->GetText12());
    _second_label.SetColors(colour, colour, kNoColor);
    _second_label.SetFormat(DT_RIGHT);
    // The second line is created hidden; whoever wants it shown reaches it through SecondLabel().
    _second_label.ShowWindow(SW_HIDE);
    FreeSkin();
    return true;
}

BOOL SplashScreen::OnInitDialog() {
    SkinnedDlg::OnInitDialog();
    InitializeSkin();
    return TRUE;
}

BOOL SplashScreen::OnEraseBkgnd(CDC* dc) {
    if (_version_label.m_hWnd) {
        _version_label.SetTextFont(GetFonts()->FitBoldFont(_version, _version_rect, 24, false));
        _version_label.SetWindowText(_version);
    }
    if (_background.IsValid()) _background.Draw(dc);
    // TRUE reports the background as erased, so Windows does not fill it again.
    return TRUE;
}

}  // namespace fw
