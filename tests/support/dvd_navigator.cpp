/*
 * Steers libdvdnav without showing a picture, turning its stream of blocks and events into a
 * DvdPlace. Start, Activate, MenuKey, PlayPart and PlayOn each set the library going and then hand
 * over to Run, the one loop that reads blocks and updates _place. The button and colour methods
 * read no blocks: they look at the navigation pack and palette that the last Run left behind, so
 * they have nothing to show until a Run has reached a pack. Failures the library reports mostly
 * pass through Library::Check, which turns them into exceptions.
 */
#include "support/dvd_navigator.h"

#include <dvdnav/dvdnav.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fw::test {

namespace {

// More blocks than any test disc holds: a player that never arrives is a fault, not a wait.
constexpr int kBlockLimit = 400000;

}  // namespace

// Holds the dvdnav types and handle here, so that the header needs no dvdnav include. The title
// set and palette live beside the handle because the library announces them only when they change,
// so they must outlast a single Run.
struct DvdNavigator::Library {
    dvdnav_t* nav = nullptr;
    int title_set = 0;
    uint32_t clut[16] = {};  // the program chain's subpicture palette, each 0x00YYCrCb
    bool have_clut = false;

    // `what` completes the sentence "could not ...". The library's text describes the latest error
    // on the handle, so a status must be checked before another call is made on it.
    void Check(dvdnav_status_t status, const std::string& what) const {
        if (status != DVDNAV_STATUS_OK)
            throw std::runtime_error("the DVD player could not " + what + ": " + dvdnav_err_to_string(nav));
    }
    pci_t* Pci() const { return dvdnav_get_current_nav_pci(nav); }
};

const char* DomainName(DvdDomain domain) {
    switch (domain) {
        case DvdDomain::kFirstPlay: return "first play";
        case DvdDomain::kManagerMenu: return "video manager menu";
        case DvdDomain::kTitleSetMenu: return "title set menu";
        case DvdDomain::kTitle: return "title";
        case DvdDomain::kStopped: return "stopped";
    }
    // Reached only by a value outside the enumerators; with no default above, a compiler can warn
    // when a new domain lacks its case.
    return "?";
}

std::string DvdPlace::Describe() const {
    char text[160];
    switch (domain) {
        case DvdDomain::kTitle:
            // The time is in 90 kHz ticks, so 135000 prints as "1.500 s".
            std::snprintf(text, sizeof text, "title %d part %d, cell %d, sector %u, %.3f s", title, part, cell,
                          sector, static_cast<double>(time_in_title) / 90000.0);
            break;
        case DvdDomain::kTitleSetMenu:
            std::snprintf(text, sizeof text, "title set %d menu, cell %d, sector %u%s", title_set, cell, sector,
                          still ? ", still" : "");
            break;
        case DvdDomain::kManagerMenu:
            std::snprintf(text, sizeof text, "video manager menu, cell %d, sector %u%s", cell, sector,
                          still ? ", still" : "");
            break;
        // First play and stopped carry no position worth printing, only their name.
        default: std::snprintf(text, sizeof text, "%s", DomainName(domain)); break;
    }
    return text;
}

DvdNavigator::DvdNavigator(const std::filesystem::path& video_ts) : _lib(std::make_unique<Library>()) {
    if (dvdnav_open(&_lib->nav, video_ts.c_str()) != DVDNAV_STATUS_OK) {
        _lib->nav = nullptr;
        throw std::runtime_error("the DVD player could not open " + video_ts.string());
    }
    // These settings are made before any block is read, so that the first play's commands already
    // run with them. The casts are there because the library's functions take a non-const char*.
    _lib->Check(dvdnav_set_readahead_flag(_lib->nav, 0), "turn read-ahead off");
    _lib->Check(dvdnav_set_PGC_positioning_flag(_lib->nav, 1), "count positions by program chain");
    _lib->Check(dvdnav_menu_language_select(_lib->nav, const_cast<char*>("en")), "choose the menu language");
    _lib->Check(dvdnav_audio_language_select(_lib->nav, const_cast<char*>("en")), "choose the audio language");
    _lib->Check(dvdnav_spu_language_select(_lib->nav, const_cast<char*>("en")), "choose the subpicture language");
}

DvdNavigator::~DvdNavigator() {
    if (_lib->nav)
        dvdnav_close(_lib->nav);
}

int DvdNavigator::TitleCount() {
    int32_t titles = 0;
    _lib->Check(dvdnav_get_number_of_titles(_lib->nav, &titles), "count the titles");
    return titles;
}

// With ends of 90000 and 270000 the result is part 1 at 0 and part 2 at 90000; the last end is the
// end of the title and starts no chapter.
std::vector<DvdChapter> DvdNavigator::Chapters(int title) {
    uint64_t* times = nullptr;
    uint64_t duration = 0;
    const uint32_t count = dvdnav_describe_title_chapters(_lib->nav, title, &times, &duration);
    if (count == 0 || !times)
        throw std::runtime_error("the DVD player found no chapters in title " + std::to_string(title) + ": " +
                                 dvdnav_err_to_string(_lib->nav));
    // The library gives each chapter's end; a chapter starts where the one before ends.
    std::vector<DvdChapter> chapters;
    int64_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        chapters.push_back({static_cast<int>(i) + 1, start});
        start = static_cast<int64_t>(times[i]);
    }
    // The library allocates this array with malloc and leaves it to the caller to free.
    free(times);
    return chapters;
}

// _have_nav is set by the first navigation pack of any Run and is not cleared by a stop, so Start
// is refused after a PlayPart that arrived as well as after an earlier Start.
DvdPlace DvdNavigator::Start() {
    if (_have_nav)
        throw std::runtime_error("the DVD player has already started");
    return Run(Until::kNextNavPack);
}

// Gathers the new position in `next` and copies it to _place only at a navigation pack that ends
// the run, so an exception leaves the old position standing. An endless still returns the old
// position marked as still, and a stop returns a default place, whose domain is kStopped.
DvdPlace DvdNavigator::Run(Until until) {
    const DvdPlace from = _place;
    uint8_t block[DVD_VIDEO_LB_LEN];
    DvdPlace next = _place;
    next.still = false;
    for (int i = 0; i < kBlockLimit; ++i) {
        int32_t event = 0, length = 0;
        _lib->Check(dvdnav_get_next_block(_lib->nav, block, &event, &length), "read the next block");
        switch (event) {
            case DVDNAV_VTS_CHANGE: {
                const auto* change = reinterpret_cast<const dvdnav_vts_change_event_t*>(block);
                // Kept apart from `next` because whether the number applies is known only at the
                // navigation pack, where a video manager menu reports 0 instead.
                _lib->title_set = change->new_vtsN;
                break;
            }
            case DVDNAV_CELL_CHANGE: {
                const auto* change = reinterpret_cast<const dvdnav_cell_change_event_t*>(block);
                next.cell = change->cellN;
                next.program = change->pgN;
                break;
            }
            case DVDNAV_NAV_PACKET: {
                next.domain = dvdnav_is_domain_vts(_lib->nav)    ? DvdDomain::kTitle
                              : dvdnav_is_domain_vtsm(_lib->nav) ? DvdDomain::kTitleSetMenu
                              : dvdnav_is_domain_vmgm(_lib->nav) ? DvdDomain::kManagerMenu
                                                                 : DvdDomain::kFirstPlay;
                next.title_set = next.domain == DvdDomain::kManagerMenu ? 0 : _lib->title_set;
                int32_t title = 0, part = 0;
                _lib->Check(dvdnav_current_title_info(_lib->nav, &title, &part), "tell the title");
                // Forced to 0 outside a title, so that the comparison below does not take a number
                // from a menu for a change of title.
                next.title = next.domain == DvdDomain::kTitle ? title : 0;
                next.part = next.domain == DvdDomain::kTitle ? part : 0;
                next.sector = dvdnav_get_current_nav_dsi(_lib->nav)->dsi_gi.nv_pck_lbn;
                next.start_pts = _lib->Pci()->pci_gi.vobu_s_ptm;
                next.time_in_title = dvdnav_get_current_time(_lib->nav);
                _have_nav = true;
                // Compared with where the run began, not with the previous pack. The part is left
                // out on purpose: going from title 1 part 1 to part 2 is not leaving, while
                // reaching the title set's menu is.
                const bool left = next.domain != from.domain || next.title != from.title ||
                                  next.title_set != from.title_set;
                if (until == Until::kNextNavPack || left) {
                    _place = next;
                    return _place;
                }
                break;
            }
            case DVDNAV_STILL_FRAME: {
                const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
                // A length of 0xff means a still without end. PlayOn cannot get past one, so it
                // throws below at once instead of reading up to the block limit; shorter stills
                // are skipped without waiting out their seconds.
                if (still->length == 0xff && until == Until::kNextNavPack) {
                    _place.still = true;
                    return _place;
                }
                if (still->length == 0xff)
                    throw std::runtime_error("the DVD player waits for a key at " + next.Describe());
                dvdnav_still_skip(_lib->nav);
                break;
            }
            case DVDNAV_SPU_CLUT_CHANGE:
                // The event's block carries the 16 palette entries of 4 bytes, 64 bytes in all.
                // HighlightColour refuses to answer until one has come.
                std::memcpy(_lib->clut, block, sizeof _lib->clut);
                _lib->have_clut = true;
                break;
            // The library repeats this event until it is told to go on; it gives a player time to
            // empty its buffers, and none are kept here.
            case DVDNAV_WAIT: dvdnav_wait_skip(_lib->nav); break;
            case DVDNAV_STOP:
                _place = DvdPlace{};
                return _place;
            default: break;
        }
    }
    // The count includes events as well as data; as data alone, 400000 blocks of 2048 bytes are
    // about 819 MB.
    throw std::runtime_error("the DVD player read " + std::to_string(kBlockLimit) + " blocks from " +
                             from.Describe() + " and never arrived");
}

// Gives an empty list before the first navigation pack, which is what makes Move, Select and
// Activate refuse to work before then.
std::vector<DvdButton> DvdNavigator::Buttons() const {
    std::vector<DvdButton> buttons;
    if (!_have_nav)
        return buttons;
    const pci_t* pci = _lib->Pci();
    // The low six bits can say up to 63, but the pack's table has 36 entries, hence the second
    // bound in the loop.
    const int count = pci->hli.hl_gi.btn_ns & 0x3f;
    for (int i = 0; i < count && i < 36; ++i) {
        const btni_t& b = pci->hli.btnit[i];
        buttons.push_back({i + 1, static_cast<int>(b.x_start), static_cast<int>(b.x_end),
                           static_cast<int>(b.y_start), static_cast<int>(b.y_end), static_cast<int>(b.up),
                           static_cast<int>(b.down), static_cast<int>(b.left), static_cast<int>(b.right)});
    }
    return buttons;
}

int DvdNavigator::SelectedButton() const {
    int32_t button = 0;
    if (!_have_nav || dvdnav_get_current_highlight(_lib->nav, &button) != DVDNAV_STATUS_OK)
        return 0;
    return button;
}

// Only the pixel value 3 is looked up: its palette entry is in bits 28 to 31 of the highlight's
// palette word and its contrast in bits 12 to 15. A word of 0x3000f000 gives entry 3 at contrast
// 15.
DvdColour DvdNavigator::HighlightColour(int button, bool activated) const {
    if (!_have_nav || !_lib->have_clut || button < 1 || button > static_cast<int>(Buttons().size()))
        throw std::runtime_error("the DVD player shows no button " + std::to_string(button) + " with its colours");
    dvdnav_highlight_area_t area{};
    if (dvdnav_get_highlight_area(_lib->Pci(), button, activated ? 1 : 0, &area) != DVDNAV_STATUS_OK)
        throw std::runtime_error("the DVD player has no highlight for button " + std::to_string(button));
    // The top nibbles name the palette entries of the pixel values 3, 2, 1 and 0, the low ones their
    // contrasts; a fully covered pixel has the value 3.
    const uint32_t entry = _lib->clut[(area.palette >> 28) & 0xf];
    const double y = (entry >> 16) & 0xff, cr = ((entry >> 8) & 0xff) - 128.0, cb = (entry & 0xff) - 128.0;
    // Adding 0.5 before the cut to int rounds to nearest, and the clamp keeps colours outside the
    // RGB range within 0 to 255.
    auto level = [](double v) { return static_cast<int>(std::clamp(v + 0.5, 0.0, 255.0)); };
    // Video levels run from 16 to 235 for luma and over 224 steps for chroma, and are stretched to
    // 0 to 255 here. The entry 0x00eb8080 has Y 235 and neutral chroma, so it becomes 255, 255,
    // 255.
    const double luma = (y - 16.0) * 255.0 / 219.0, chroma = 255.0 / 224.0;
    return {level(luma + 1.402 * chroma * cr), level(luma - 0.344136 * chroma * cb - 0.714136 * chroma * cr),
            level(luma + 1.772 * chroma * cb), static_cast<int>((area.palette >> 12) & 0xf)};
}

int DvdNavigator::Move(Key key) {
    if (Buttons().empty())
        throw std::runtime_error("the DVD player shows no buttons at " + _place.Describe());
    pci_t* pci = _lib->Pci();
    switch (key) {
        case Key::kUp: _lib->Check(dvdnav_upper_button_select(_lib->nav, pci), "move up"); break;
        case Key::kDown: _lib->Check(dvdnav_lower_button_select(_lib->nav, pci), "move down"); break;
        case Key::kLeft: _lib->Check(dvdnav_left_button_select(_lib->nav, pci), "move left"); break;
        case Key::kRight: _lib->Check(dvdnav_right_button_select(_lib->nav, pci), "move right"); break;
    }
    return SelectedButton();
}

int DvdNavigator::Up() { return Move(Key::kUp); }
int DvdNavigator::Down() { return Move(Key::kDown); }
int DvdNavigator::Left() { return Move(Key::kLeft); }
int DvdNavigator::Right() { return Move(Key::kRight); }

// Only moves the highlight; nothing is played until Activate. With no buttons shown, every number
// is refused.
void DvdNavigator::Select(int button) {
    if (button < 1 || button > static_cast<int>(Buttons().size()))
        throw std::runtime_error("the DVD player shows no button " + std::to_string(button) + " at " +
                                 _place.Describe());
    _lib->Check(dvdnav_button_select(_lib->nav, _lib->Pci(), button), "select button " + std::to_string(button));
}

DvdPlace DvdNavigator::Activate() {
    if (Buttons().empty())
        throw std::runtime_error("the DVD player shows no buttons at " + _place.Describe());
    _lib->Check(dvdnav_button_activate(_lib->nav, _lib->Pci()), "activate the button");
    // Run clears the flag only in its own copy, so without this a Run that throws would leave
    // Place() still reporting the old still.
    _place.still = false;
    return Run(Until::kNextNavPack);
}

DvdPlace DvdNavigator::MenuKey() {
    // A refused root menu is not an error yet; only the refusal of the title menu as well is
    // thrown.
    if (dvdnav_menu_call(_lib->nav, DVD_MENU_Root) != DVDNAV_STATUS_OK)
        _lib->Check(dvdnav_menu_call(_lib->nav, DVD_MENU_Title), "call the menu");
    _place.still = false;
    return Run(Until::kNextNavPack);
}

DvdPlace DvdNavigator::PlayPart(int title, int part) {
    _lib->Check(dvdnav_part_play(_lib->nav, title, part),
                "play title " + std::to_string(title) + " part " + std::to_string(part));
    _place.still = false;
    return Run(Until::kNextNavPack);
}

DvdPlace DvdNavigator::PlayOn() {
    // The flag must be read before it is cleared. Without the skip the library would report the
    // same endless still again, and Run would throw on it.
    if (_place.still)
        dvdnav_still_skip(_lib->nav);
    _place.still = false;
    return Run(Until::kLeaveTitle);
}

}  // namespace fw::test
