// The link badges that the disc-menu tool draws on its picture of a menu: each button of the page
// shows where it leads, in the colour of the menu that owns its target.

#include <algorithm>
#include <array>

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/uikit/fonts.h"
#include "common/bitmap/dib_section.h"

namespace fw {

namespace {

constexpr int kBadgeWidth = 26, kBadgeHeight = 16;

// The colours the menus of a movie take in turn; a target that belongs to no menu takes the first.
constexpr std::array<COLORREF, 5> kMenuColours = {RGB(0x2f, 0xc6, 0xa8), RGB(0xff, 0xd1, 0x66),
                                                  RGB(0x7c, 0xc4, 0xee), RGB(0xf2, 0x9a, 0xc0),
                                                  RGB(0x7f, 0xdc, 0xae)};

// A menu's colour; -1, a target that belongs to no menu, takes the first rather than reading
// before the table.
COLORREF MenuColour(int menu) {
    return menu < 0 ? kMenuColours[0] : kMenuColours[size_t(menu) % kMenuColours.size()];
}

}  // namespace

void DiscMenu::DrawLinkBadges(DibSection& target, ClipList& clips) {
    if (!target.IsValid())
        return;
    const int items = GetItemsPerPage();
    if (items <= 0)
        return;
    const MenuHelper helper(&clips);
    struct Badge {
        RECT box;
        std::string label;
        COLORREF fill, text;
    };
    std::vector<Badge> badges;
    const int first = GetCurrentPage() * items;
    for (int k = 0; k < items; ++k) {
        const int index = first + k;
        MenuButton* button = GetButton(index);
        RECT rect{0, 0, target.Width(), target.Height()};
        // A place the title does not show has no rectangle: it gets no badge.
        if (!GetHighlightRect(index, rect) || rect.right <= rect.left || rect.bottom <= rect.top)
            continue;
        // An empty place shows nothing to label.
        if (button == nullptr)
            continue;
        Badge badge{RECT{rect.left, rect.top, std::min<LONG>(rect.right, rect.left + kBadgeWidth),
                         std::min<LONG>(rect.bottom, rect.top + kBadgeHeight)},
                    "??", RGB(0, 0, 0), RGB(255, 255, 255)};
        if (Clip* clip = button && button->IsLinked() ? helper.FindClip(button->GetTargetId()) : nullptr) {
            const int menu = helper.GetMenuNumber(*clip);
            badge.fill = MenuColour(menu);
            badge.text = RGB(0, 0, 0);
            if (clip->GetAssetType() == asset_type::kDiscChapter)
                badge.label = MenuHelper::FormatChapterLabel(helper.GetLinkNumber(*clip));
            else if (clip->GetAssetType() == asset_type::kDiscMenu)
                badge.label = MenuHelper::FormatMenuLabel(menu);
            else
                badge.label = "xx";
        }
        badges.push_back(badge);
    }
    DibSectionDC dc(&target);
    Fonts* fonts = GetFonts();
    if (fonts)
        dc.SelectObject(fonts->GetText14());
    dc.SetBkMode(TRANSPARENT);
    for (Badge& badge : badges) {
        RECT shadow{badge.box.left + 1, badge.box.top + 1, badge.box.right + 1, badge.box.bottom + 1};
        dc.FillSolidRect(&shadow, RGB(0, 0, 0));
        dc.FillSolidRect(&badge.box, badge.fill);
        dc.SetTextColor(badge.text);
        dc.DrawText(badge.label, &badge.box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

}  // namespace fw
