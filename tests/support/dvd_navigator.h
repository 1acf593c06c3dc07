#pragma once

// Plays a VIDEO_TS folder as a DVD player would, through the outside navigation library: from the
// first play to its menu, between a menu's buttons, through an activated button's jump, and back.
// Tests judge the discs we author by where it lands; the program never links it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fw::test {

enum class DvdDomain {
    kFirstPlay,
    kManagerMenu,   // a menu of the video manager (VIDEO_TS.VOB)
    kTitleSetMenu,  // a menu of a title set (VTS_nn_0.VOB)
    kTitle,         // a title's program chain (VTS_nn_1.VOB and on)
    kStopped,       // the player stopped: a program chain ended with no command to go on
};

const char* DomainName(DvdDomain domain);

// Where the player is: the place of the navigation pack that it read last.
struct DvdPlace {
    DvdDomain domain = DvdDomain::kStopped;
    int title_set = 0;  // 0 in the video manager
    int title = 0;      // the title's number on the disc; 0 in a menu
    int part = 0;       // the chapter, in a title
    int cell = 0;       // the cell of the program chain, from 1
    int program = 0;    // the program of the program chain, from 1
    uint32_t sector = 0;          // the navigation pack's own address, in the VOB file
    uint32_t start_pts = 0;       // the first picture's presentation time of its VOBU, 90 kHz
    int64_t time_in_title = 0;    // the player's time from the title's start, 90 kHz
    bool still = false;           // the player holds an endless still: it waits for a key

    // As "title 1 part 2, cell 2, sector 123, 1.000 s" or "title set 1 menu, cell 1, sector 0".
    std::string Describe() const;
};

struct DvdButton {
    int number = 0;  // from 1
    int x_start = 0, x_end = 0, y_start = 0, y_end = 0;  // inclusive, on the picture
    int up = 0, down = 0, left = 0, right = 0;           // the neighbours' numbers
    bool operator==(const DvdButton&) const = default;
};

// A colour of the subpicture palette in force, as RGB, with the contrast a highlight gives it
// (0 transparent to 15 opaque).
struct DvdColour {
    int red = 0, green = 0, blue = 0, contrast = 0;
};

struct DvdChapter {
    int part = 0;
    int64_t start = 0;  // 90 kHz from the title's start
};

// One player on one folder. Every call that plays reads blocks until the player has shown the first
// navigation pack of the place it goes to, and throws std::runtime_error, with what the library
// said, when it cannot: a folder it cannot open, a key it refuses, or a place that never comes.
class DvdNavigator {
public:
    explicit DvdNavigator(const std::filesystem::path& video_ts);
    ~DvdNavigator();
    DvdNavigator(const DvdNavigator&) = delete;
    DvdNavigator& operator=(const DvdNavigator&) = delete;

    int TitleCount();
    // The title's chapters with their start times, in order.
    std::vector<DvdChapter> Chapters(int title);

    // From the first play to the first navigation pack it leads to (a menu or a title).
    DvdPlace Start();
    const DvdPlace& Place() const { return _place; }

    // The buttons of the highlight in force, and the one selected (0 when there are none).
    std::vector<DvdButton> Buttons() const;
    int SelectedButton() const;
    // The colour in which the player shows the pixels of a button's highlight that its picture
    // covers fully, while the button is selected or, with `activated`, once it is activated.
    DvdColour HighlightColour(int button, bool activated) const;

    // The arrow keys; each gives the button selected after it.
    int Up();
    int Down();
    int Left();
    int Right();
    void Select(int button);

    // Activates the selected button and follows its commands to where they land.
    DvdPlace Activate();
    // The menu key: the root menu of the title set (or the video manager's title menu when the
    // set has none).
    DvdPlace MenuKey();
    // Plays the title's chapter from its start.
    DvdPlace PlayPart(int title, int part);
    // Plays on from here until the program chain's commands take the player out of this domain
    // and title (a chapter's or title's return to its menu), or it stops.
    DvdPlace PlayOn();

private:
    enum class Until { kNextNavPack, kLeaveTitle };
    // Reads blocks until `until` holds; kNextNavPack also stops at an endless still.
    DvdPlace Run(Until until);
    enum class Key { kUp, kDown, kLeft, kRight };
    int Move(Key key);

    struct Library;
    std::unique_ptr<Library> _lib;
    DvdPlace _place;
    bool _have_nav = false;
};

}  // namespace fw::test
