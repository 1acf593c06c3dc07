// The disc creation worker's hand-over of titles and menus to the producer: a producer video for
// each disc segment and each menu page, a menu for each page with its highlight and colours, a
// program for each stretch of video and each page, menu items with their rectangles and
// neighbours, page links, return links, chapter continuations and the play list.

#include <optional>
#include <filesystem>

#include "app/disc/disc_creater.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Gives null for a null clip, a clip without an asset and an asset of another kind, so callers
// need only one test.
CompoundAsset* CompoundOf(Clip* clip) {
    return clip ? dynamic_cast<CompoundAsset*>(clip->GetAsset()) : nullptr;
}

// A rendered menu page holds its menu inside a compound asset, while a clip of the movie list can
// have the menu as its own asset; both are handled. For a compound asset the compound's answer is
// final, and null means that the clip is ordinary video.
DiscMenu* MenuOf(Clip* clip) {
    if (!clip)
        return nullptr;
    if (CompoundAsset* compound = CompoundOf(clip))
        return compound->GetDiscMenu();
    return dynamic_cast<DiscMenu*>(clip->GetAsset());
}

// The error_code overload keeps a failed file query from throwing; such a path, like an empty one
// or a directory, simply counts as not there.
bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

// Must run before the menus and the play list are built, since it fills the maps they look into.
// Without a segment list the disc list stays empty and the result is still true; BuildPlayList is
// where an empty list is refused.
bool DiscCreater::BuildTitles() {
    _disc_list = RefPtr<ClipList>(new ClipList());
    if (_segment_list)
        _disc_list->CopyFrom(*_segment_list, track::kAll, 0, 0);
    _disc_list->UpdateTimes();
    TracePrintf("==========Combined Movie List================\n");
    TracePrintf("==========Segment List ================\n");
    MultiTrackIterator it(*_disc_list);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // Registration has to come first, because GetProgramForClip finds a clip only through the
        // entry that RegisterClip made under its start time.
        if (!RegisterClip(clip) || !GetProgramForClip(clip, clip->GetStart(false).GetValue()))
            return false;
    }
    // When no menu is marked as root, the first page of the first registered menu takes that part,
    // so the other menus still have somewhere to return to.
    if (!_root_program && !_menu_programs.empty())
        _root_program = _menu_programs.front();
    return true;
}

// Files a clip under its start time, so two registered clips of the same kind must not share one.
// A menu gets a producer menu and a program for each page, any other clip a single video. False
// ends the whole build.
bool DiscCreater::RegisterClip(Clip* clip) {
    const int32_t start = clip->GetStart(false).GetValue();
    if (start < 0)
        return false;
    if (DiscMenu* menu = MenuOf(clip)) {
        // Remembers where this menu's pages begin. If a first menu has 3 pages, they take indexes
        // 0 to 2 and the next menu starts at 3; page p is then found at this index plus p.
        _menu_map[start] = _menus.size();
        for (int page = 0; page < menu->GetPageCount(); ++page) {
            DiscProducer::Menu* handle = CreateMenuPage(clip, page);
            if (!handle)
                return false;
            _menus.push_back(handle);
            DiscProducer::Program* program = _producer->CreateProgramForMenu(handle);
            if (!program)
                return false;
            // Pushed once for each entry in _menus, so that one index finds both the page's menu
            // and its program. BuildMenu relies on the two lists staying in step.
            _menu_programs.push_back(program);
            // The first page of the first root menu wins; a later root menu does not replace it.
            if (page == 0 && menu->IsRootMenu() && !_root_program)
                _root_program = program;
        }
        // A menu without pages is a failure, since its map entry would point at pages that do not
        // belong to it.
        return menu->GetPageCount() > 0;
    }
    DiscProducer::Video* video = CreateClipVideo(clip);
    if (!video)
        return false;
    _videos[start] = video;
    return true;
}

// Works only on a rendered menu, one held by a compound asset, because the page's video, audio and
// highlight files come from there. Null means that the page could not be made.
DiscProducer::Menu* DiscCreater::CreateMenuPage(Clip* clip, int page) {
    DiscMenu* menu = MenuOf(clip);
    CompoundAsset* compound = CompoundOf(clip);
    if (!menu || !compound)
        return nullptr;
    const bool dvd = DiscType() == MovieFormat::kDvd;
    // A DVD page is created with room for its full number of items, linked or not. For other disc
    // types the linked buttons of the whole menu are counted, which matches BuildMenu putting all
    // of them on each page. A count of zero makes the page fail.
    int buttons = 0;
    if (dvd) {
        buttons = menu->GetItemsPerPage();
    } else {
        for (int i = 0; i < menu->GetButtonCount(); ++i)
            if (menu->GetButtonTarget(i) > 0)
                ++buttons;
    }
    if (buttons <= 0)
        return nullptr;
    const std::string video = compound->GetStreamFile(CompoundAsset::kVideoStream, page);
    const std::string audio =
        dvd ? compound->GetStreamFile(CompoundAsset::kAudioStream, page) : std::string();
    if (!Exists(video)) {
        TracePrintf("DiscCreateor::CreateMenuBgd menu %d not found\n", page);
        return nullptr;
    }
    // An empty audio path is allowed and means a page without a separate audio file; a path that
    // is given but has no file behind it is an error.
    if (!audio.empty() && !Exists(audio)) {
        TracePrintf("DiscCreateor::CreateMenuBgd menu %d audio not found\n", page);
        return nullptr;
    }
    const int32_t duration = clip->GetDuration(false).GetValue();
    TracePrintf("DiscCreateor::CreateMenuBgd CreateVideo(%s, %s, %d)\n", FileName(video).c_str(),
                FileName(audio).c_str(), duration);
    Settings* settings = GetSettings();
    // The flag is 1 only when settings exist and their audio mode is 0; without settings it is 0.
    const int lpcm = settings && settings->GetDiscAudioMode() == 0 ? 1 : 0;
    DiscProducer::Video* background = _producer->CreateVideo(video, audio, duration, 0, lpcm, 1);
    if (!background)
        return nullptr;
    DiscProducer::Menu* handle = _producer->CreateMenu(buttons, background, 1, _format.Is16x9() ? 1 : 0);
    if (!handle)
        return nullptr;
    // Only DVD pages have a highlight bitmap and highlight colours, so the menu is complete here
    // for the other types.
    if (!dvd)
        return handle;
    const std::string highlight = compound->GetStreamFile(CompoundAsset::kHighlightStream, page);
    TracePrintf("Create menu #%d highlight bmp %s\n", page, highlight.c_str());
    if (!_producer->SetMenuHighlightBitmap(handle, highlight) || !SetHighlightColors(handle, highlight))
        return nullptr;
    return handle;
}

// Reads the looks of the buttons from the palette of the highlight bitmap, not from its pixels.
// For disc types other than DVD there is nothing to set, and that counts as success.
bool DiscCreater::SetHighlightColors(DiscProducer::Menu* menu, const std::string& bitmap) {
    if (DiscType() != MovieFormat::kDvd)
        return true;
    Dib picture;
    // The picture must have 8 bits per pixel, as the colours are taken from its palette entries by
    // fixed index.
    if (!Exists(bitmap) || !picture.LoadFromFile(bitmap) || picture.BitCount() != 8)
        return false;
    RGBQUAD palette[256] = {};
    picture.GetPaletteRGB(palette);
    TracePrintf("Palette color information\n");
    for (int i = 0; i < 16; ++i)
        TracePrintf(
            "c[%d] = %x\t a[%d] = %x\n", i,
            unsigned(palette[i].rgbBlue) << 16 | unsigned(palette[i].rgbGreen) << 8 | palette[i].rgbRed, i,
            palette[i].rgbReserved);
    // Group 0 of four palette entries is the activated look, group 1 the selected, group 2 the normal.
    constexpr int kStates[3] = {DVD_HL_ACTIVATED, DVD_HL_SELECTED, DVD_HL_NORMAL};
    // Uses the first 12 palette entries, four for each state: group 1, the selected look, takes
    // entries 4 to 7.
    for (int group = 0; group < 3; ++group) {
        std::array<uint32_t, 4> colours{};
        std::array<uint8_t, 4> alphas{};
        for (int k = 0; k < 4; ++k) {
            const RGBQUAD& entry = palette[group * 4 + k];
            // Packs blue in the high byte and red in the low one: red 0x12, green 0x34 and blue
            // 0x56 give 0x563412.
            colours[size_t(k)] = uint32_t(entry.rgbBlue) << 16 | uint32_t(entry.rgbGreen) << 8 | entry.rgbRed;
            // The palette entry's reserved byte carries the opacity of the colour.
            alphas[size_t(k)] = entry.rgbReserved;
        }
        if (!_producer->SetMenuHighlightColor(menu, kStates[group], colours) ||
            !_producer->SetMenuHighlightAlpha(menu, kStates[group], alphas))
            return false;
    }
    return true;
}

// Takes the files of a compound asset, or else the first file of a plain asset, and makes one
// producer video of them. On failure it sets the message for the user and returns null.
DiscProducer::Video* DiscCreater::CreateClipVideo(Clip* clip) {
    CompoundAsset* compound = CompoundOf(clip);
    std::string video, audio;
    int32_t duration = clip->GetDuration(false).GetValue();
    if (compound) {
        video = compound->GetStreamFile(CompoundAsset::kVideoStream, 0);
        if (DiscType() == MovieFormat::kDvd)
            audio = compound->GetStreamFile(CompoundAsset::kAudioStream, 0);
        // The longer of the two durations is used, so a rendered file that runs past its clip is
        // registered at its full length.
        duration = std::max(duration, compound->GetDuration().GetValue());
    } else if (Asset* asset = clip->GetAsset(); asset && asset->GetFileCount() > 0) {
        video = asset->GetFile(0);
    }
    // This also catches a clip without any asset or file, as the path is then still empty.
    if (!Exists(video)) {
        SetMessage(CompileErrorText(kProducerErrVideoFile));
        return nullptr;
    }
    Settings* settings = GetSettings();
    const int lpcm = settings && settings->GetDiscAudioMode() == 0 ? 1 : 0;
    DiscProducer::Video* handle = _producer->CreateVideo(video, audio, duration, 0, lpcm, 1);
    if (!handle) {
        TracePrintf("DiscCreater::CreateClipVideo - %s\n", _producer->GetLastErrorText().c_str());
        SetMessage(CompileErrorText(_producer->GetLastError()));
    }
    return handle;
}

// Gives the exclusive end of the stretch that starts at `time`, never beyond the clip. With time
// 100 and a section ending on frame 249, the result is 250, or 200 if the clip ends there. When
// the helper finds no end at or after `time`, the stretch runs to the end of the clip.
int32_t DiscCreater::SectionEnd(int32_t time, int32_t clip_end) const {
    MenuHelper helper(_movie_list.Get());
    const int32_t boundary = helper.FindSectionEnd(time, 0).GetValue() + 1;
    return boundary > time ? std::min(boundary, clip_end) : clip_end;
}

// For a menu clip `time` is ignored and the program of its first page is returned. For video, a
// program is made on the first request for a time and handed out again later, so buttons with the
// same target share one program and the links set on it.
DiscProducer::Program* DiscCreater::GetProgramForClip(Clip* clip, int32_t time) {
    if (!clip)
        return nullptr;
    const int32_t start = clip->GetStart(false).GetValue();
    if (MenuOf(clip)) {
        auto found = _menu_map.find(start);
        return found != _menu_map.end() && found->second < _menu_programs.size()
                   ? _menu_programs[found->second]
                   : nullptr;
    }
    auto video = _videos.find(start);
    if (video == _videos.end())
        return nullptr;
    // The key is the time on the disc list, not the clip, so a chapter inside a clip has a program
    // of its own beside the one at the clip's start.
    if (auto program = _programs.find(time); program != _programs.end())
        return program->second;
    const int32_t end = clip->GetEnd(false).GetValue();
    const int32_t duration = SectionEnd(time, end) - time;
    // The stretch of the rendered file: its own frames start at the clip's mark-in.
    const int32_t offset = clip->GetMarkIn().GetValue() + (time - start);
    // For a clip starting at 500 with mark-in 10, a request for time 560 gives offset 10 + 60 =
    // 70; if the section ends at 800, the duration is 240.
    DiscProducer::Program* program = _producer->CreateProgramForVideo(video->second, offset, duration);
    TracePrintf("CreateProgramForVideo asset=%p start=%d duration=%d\n", static_cast<void*>(video->second),
                offset, duration);
    // Only a program that was really created is remembered, so a later request after a failure
    // tries again.
    if (program)
        _programs[time] = program;
    return program;
}

Clip* DiscCreater::FindDiscClipAt(int32_t time) const {
    if (!_disc_list)
        return nullptr;
    MultiTrackIterator it(*_disc_list);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // The end is exclusive, so at a cut between two adjoining clips the frame belongs to the
        // later one. Callers use this to find the next clip by passing the end of the one before.
        if (clip->GetStart(false).GetValue() <= time && time < clip->GetEnd(false).GetValue())
            return clip;
    }
    return nullptr;
}

// Numbers start at 1 and follow the order in which BuildMenu creates the items of a page: linked
// buttons, previous page, next page, return. With 4 linked buttons and both neighbours these links
// are 5, 6 and 7; on the last of several pages previous is 5 and return is 6; on a single page
// return is 5. A change in that order must be made in both places.
int DiscCreater::MapButtonNumber(int linked, bool has_previous, bool has_next, int index, int linked_before,
                                 int fallback) {
    // For a real button, `linked_before` counts the linked buttons up to and including its place,
    // which is already its number.
    if (index >= 0)
        return linked_before > 0 ? linked_before : fallback;
    switch (index) {
        case menu_index::kPreviousPage:
            return linked + 1;
        case menu_index::kNextPage:
            return has_previous ? linked + 2 : linked + 1;
        case menu_index::kReturn:
            return has_previous && has_next ? linked + 3 : has_previous || has_next ? linked + 2 : linked + 1;
        default:
            return fallback;
    }
}

// Gives one DVD menu item its rectangle and the items reached by the four arrow keys. `button` is
// either an index over the whole menu or one of the negative menu_index values for the page and
// return links.
bool DiscCreater::SetButtonLink(DiscMenu* menu, DiscProducer::MenuItem* item, int button,
                                const std::vector<int>& page_buttons, bool has_previous, bool has_next) {
    RECT rect{0, 0, _format.GetWidth(), _format.GetHeight()};
    menu->GetHighlightRect(button, rect);
    int neighbours[4] = {menu_index::kNone, menu_index::kNone, menu_index::kNone, menu_index::kNone};
    // The neighbours arrive as left, up, right, down, whereas SetMenuItemLink takes up, down,
    // left, right; keep the two orders apart.
    menu->GetButtonNeighbours(button, &neighbours[0], &neighbours[1], &neighbours[2], &neighbours[3]);
    // At least 1, because it is used as a divisor below.
    const int items = std::max(1, menu->GetItemsPerPage());
    const int linked = int(page_buttons.size());
    // Turns a menu-wide index into an item number on this page. With 6 items per page and linked
    // buttons 6, 8 and 9, button 8 has place 2; places 0 and 2 are not beyond it, so its number is
    // 2. An unlinked neighbour, such as 7, leads to the linked button before it, here number 1.
    auto number = [&](int index, int fallback) {
        if (index >= 0) {
            index %= items;
            int before = 0;
            for (int b : page_buttons) {
                if (b % items <= index)
                    ++before;
            }
            if (index >= items)
                TracePrintf("SOMETHING FISHY in MapButtonNumber\n");
            return MapButtonNumber(linked, has_previous, has_next, index, before, fallback);
        }
        return MapButtonNumber(linked, has_previous, has_next, index, 0, fallback);
    };
    const int own = number(button, 1);
    // A missing neighbour falls back to the button's own number, so that arrow key leaves the
    // selection where it is.
    const int left = number(neighbours[0], own), up = number(neighbours[1], own),
              right = number(neighbours[2], own), down = number(neighbours[3], own);
    TracePrintf("button %d top %d down %d left %d right %d\n", own, up, down, left, right);
    TracePrintf("SetMenuItemLink(Button #%d Id 0x%X (%3d,%3d, %3d,%3d) (%3d,%3d, %3d,%3d))\n", own,
                unsigned(button), int(rect.left), int(rect.top), int(rect.right), int(rect.bottom), up, down,
                left, right);
    return _producer->SetMenuItemLink(item, rect.left, rect.top, rect.right, rect.bottom, up, down, left,
                                      right) != 0;
}

// Finds what a button plays and, where needed, what follows when that stretch ends. Times connect
// the two lists: the target clip comes from the movie list, and the program is made from the disc
// clip that covers the same time.
DiscProducer::Program* DiscCreater::CreateButtonProgram(Clip* menu_clip, int button) {
    MenuHelper helper(_movie_list.Get());
    // The menu clip is the disc list's rendered page, whose menu is held by its compound asset; the
    // button's target is looked up in the movie list.
    DiscMenu* menu = MenuOf(menu_clip);
    Clip* target_clip = menu ? helper.FindClip(menu->GetButtonTarget(button)) : nullptr;
    if (!target_clip)
        return nullptr;
    const int32_t target = target_clip->GetStart(false).GetValue();
    if (target < 0)
        return nullptr;
    Clip* disc_clip = FindDiscClipAt(target);
    // A target time outside all disc clips gives a null clip, which GetProgramForClip answers with
    // null, so that case ends in the test below.
    DiscProducer::Program* program = GetProgramForClip(disc_clip, target);
    if (!program)
        return nullptr;
    // A button that leads to another menu gets no continuation.
    if (_movie_list->FindClipAt(target, track::kAll, asset_type::kDiscMenu))
        return program;
    const int32_t clip_start = disc_clip->GetStart(false).GetValue(),
                  clip_end = disc_clip->GetEnd(false).GetValue();
    if (DiscType() == MovieFormat::kDvd) {
        if (target < clip_start || target >= clip_end)
            return program;
        // On a DVD, a later chapter mark inside the same disc clip means that this is not the
        // clip's last stretch, and no next target is set for it here.
        MultiTrackIterator it(*_movie_list);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            const int32_t at = clip->GetStart(false).GetValue();
            if (at > target && at < clip_end && clip->GetTrack() == track::kMenu &&
                clip->GetAssetType() == asset_type::kDiscChapter)
                return program;
        }
    }
    // Where the stretch goes on when it ends: the target of a return jump inside the disc clip, else
    // the disc clip after it.
    int32_t jump = -1;
    MultiTrackIterator it(*_movie_list);
    // The search stops at the first return jump in the disc clip whose target can be found; one
    // with an unknown target is passed over.
    for (Clip* clip = it.First(); clip && jump < 0; clip = it.Next()) {
        const int32_t at = clip->GetStart(false).GetValue();
        if (clip->GetTrack() != track::kMenu || at < clip_start || at >= clip_end)
            continue;
        if (auto* ret = dynamic_cast<DiscJump*>(clip->GetAsset())) {
            if (Clip* to = helper.FindClip(ret->GetTarget()))
                jump = to->GetStart(false).GetValue();
        }
    }
    // The clip's end is exclusive, so it is also the start of an adjoining clip: for a clip from 0
    // to 900 the stretch goes on at 900.
    if (jump < 0)
        jump = clip_end;
    TracePrintf("menu item %d link_time = %d jump_time = %d\n", button, target, jump);
    // Nothing lies at or after the end of the disc list, so the last stretch keeps no next target.
    if (jump >= _disc_list->GetDuration().GetValue())
        return program;
    // The lookup may create the program for the jump time. A program is not linked to itself,
    // which would make it repeat, and a missing continuation does not fail the button.
    if (DiscProducer::Program* next = GetProgramForClip(FindDiscClipAt(jump), jump); next && next != program)
        _producer->SetProgramNextTarget(program, next);
    return program;
}

// Fills the menus and programs that RegisterClip created with their items and links, page by page.
// A menu clip that was never registered is refused, and the first link that fails ends the work.
bool DiscCreater::BuildMenu(Clip* menu_clip) {
    DiscMenu* menu = MenuOf(menu_clip);
    auto found = _menu_map.find(menu_clip->GetStart(false).GetValue());
    if (!menu || found == _menu_map.end())
        return false;
    const bool dvd = DiscType() == MovieFormat::kDvd;
    const int pages = menu->GetPageCount();
    const int items = menu->GetItemsPerPage();
    // Every button's rectangle and neighbours are measured on one setting-up of the titler.
    std::optional<DiscMenu::MeasureHold> measuring;
    // Declared outside the condition so that the hold lasts until the method returns, through all
    // pages.
    if (dvd) measuring.emplace(*menu);
    for (int p = 0; p < pages; ++p) {
        DiscProducer::Menu* page_menu = _menus[found->second + size_t(p)];
        DiscProducer::Program* page_program = _menu_programs[found->second + size_t(p)];
        TracePrintf("DiscMenu Clip ID %p page %d Menu ID: %p\n", static_cast<void*>(menu_clip), p,
                    static_cast<void*>(page_menu));
        std::vector<int> buttons;
        if (dvd) {
            // Takes only this page's share: with 6 items per page, page 1 looks at buttons 6 to 11
            // and stops earlier if the menu has fewer. Buttons without a target are left out and
            // get no number.
            for (int b = p * items; b < (p + 1) * items && b < menu->GetButtonCount(); ++b)
                if (menu->GetButtonTarget(b) > 0)
                    buttons.push_back(b);
        } else {
            // Other disc types get all linked buttons of the menu on each page.
            for (int b = 0; b < menu->GetButtonCount(); ++b)
                if (menu->GetButtonTarget(b) > 0)
                    buttons.push_back(b);
        }
        const bool has_previous = p >= 1, has_next = p < pages - 1;
        bool first = true;
        for (int b : buttons) {
            // A button that has a target but yields no program fails the whole menu.
            DiscProducer::Program* program = CreateButtonProgram(menu_clip, b);
            if (!program)
                return false;
            // Outside DVD the later pages list the same buttons again, so the test for page 0
            // keeps their return menu set to the first page.
            if (p == 0 && !_producer->SetProgramReturnTarget(program, page_menu))
                return false;
            // The buttons' items have to be created before the page and return links, in rising
            // order, because MapButtonNumber numbers them that way.
            DiscProducer::MenuItem* item = _producer->CreateMenuItem(page_menu, program);
            if (!item)
                return false;
            if (dvd) {
                if (!SetButtonLink(menu, item, b, buttons, has_previous, has_next))
                    return false;
            } else if (first && !_producer->SetMenuDefaultPlayItem(page_menu, program)) {
                return false;
            }
            // Outside DVD, only the first linked button becomes the page's default item.
            first = false;
        }
        // Page links.
        for (int direction : {-1, 1}) {
            const int other = p + direction;
            // Pages do not wrap round: the first has no previous link and the last no next link.
            if (other < 0 || other >= pages)
                continue;
            DiscProducer::Program* target = _menu_programs[found->second + size_t(other)];
            if (dvd) {
                DiscProducer::MenuItem* item = _producer->CreateMenuItem(page_menu, target);
                if (!item || !SetButtonLink(menu, item,
                                            direction < 0 ? menu_index::kPreviousPage : menu_index::kNextPage,
                                            buttons, has_previous, has_next))
                    return false;
            }
            // The programs of the pages are linked on each disc type; the DVD items above come in
            // addition, as something the viewer can select.
            const int linked = direction < 0 ? _producer->SetProgramPrevTarget(page_program, target)
                                             : _producer->SetProgramNextTarget(page_program, target);
            if (!linked)
                return false;
        }
        // Back to the root menu.
        if (menu->IsRootMenu() || !_root_program || _root_program == page_program)
            continue;
        // A DVD gets a return item only if the menu gives its return button a rectangle with an
        // area. Other types have no such item and use the program's return target instead.
        if (dvd) {
            RECT back{};
            if (menu->GetHighlightRect(menu_index::kReturn, back) && back.right > back.left &&
                back.bottom > back.top) {
                DiscProducer::MenuItem* item = _producer->CreateMenuItem(page_menu, _root_program);
                if (!item || !SetButtonLink(menu, item, menu_index::kReturn, buttons, has_previous, has_next))
                    return false;
            }
        } else if (!_producer->SetProgramReturnTarget(page_program, _root_program)) {
            return false;
        }
    }
    return true;
}

// For a disc with menus. A video clip matters here only if it comes first: it is then put on the
// play list and linked to what follows. Later video is reached through menu buttons and the links
// set for them.
bool DiscCreater::BuildMenusAndPlayList() {
    MultiTrackIterator it(*_disc_list);
    int index = 0;
    for (Clip* clip = it.First(); clip; clip = it.Next(), ++index) {
        if (MenuOf(clip)) {
            TracePrintf("Clip[%d] is a menu\n", index);
            if (!BuildMenu(clip)) {
                SetMessage(AString::LoadResourceString(ids::kDiscMenuFailed));
                return false;
            }
        } else if (index == 0) {
            DiscProducer::Program* program = GetProgramForClip(clip, clip->GetStart(false).GetValue());
            if (!program || !_producer->AddProgramToPlayList(program, 1))
                return false;
            // The end may fall inside the same clip. If a clip from 0 to 900 has its first section
            // end on frame 299, the next program starts at 300 in that clip; without sections it
            // is looked up at 900 in the clip after it.
            const int32_t end = SectionEnd(clip->GetStart(false).GetValue(), clip->GetEnd(false).GetValue());
            if (Clip* next = FindDiscClipAt(end)) {
                if (DiscProducer::Program* after = GetProgramForClip(next, end); after && after != program)
                    _producer->SetProgramNextTarget(program, after);
            }
        }
    }
    return true;
}

// Plays the clips one after another without going through menus. Only the first program enters the
// play list; the others are reached through the links: for A, B and C the list holds A, with A
// leading to B and B to C, and back again.
bool DiscCreater::BuildPlayList() {
    MultiTrackIterator it(*_disc_list);
    DiscProducer::Program* previous = nullptr;
    bool any = false;
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // Returns the program that BuildTitles already made for the clip's start, so no second one
        // is created here.
        DiscProducer::Program* program = GetProgramForClip(clip, clip->GetStart(false).GetValue());
        if (!program)
            return false;
        if (!any && !_producer->AddProgramToPlayList(program, 1))
            return false;
        if (previous) {
            _producer->SetProgramPrevTarget(program, previous);
            _producer->SetProgramNextTarget(previous, program);
        }
        previous = program;
        any = true;
    }
    if (!any) {
        SetMessage("Segment List is Empty !!\n");
        return false;
    }
    return true;
}

}  // namespace fw
