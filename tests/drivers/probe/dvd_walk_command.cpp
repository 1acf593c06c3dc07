// `dvd-walk VIDEO_TS`: plays a DVD folder as a player would, from the first play. It prints where the
// first play lands, each button of the menu there with its rectangle and neighbours, and for each
// button where activating it leads:
//
//   start title set 1 menu, cell 1, sector 0
//   button 1 43,106-250,256 up 1 down 1 left 1 right 2
//   button 1 keys up 1 down 1 left 1 right 2
//   button 1 selected 255,255,0/8 activated 0,255,0/8
//   button 1 -> title 1 part 1
//   button 1 back to title set 1 menu, cell 1, sector 0
//
// The keys line gives the button that each arrow key selects from that button, as the player moves;
// the next the colour (RGB/contrast) in which the player shows its highlight, selected and activated.
// A button's line shows the place the player reaches, or "-> stays" when it does not leave the menu;
// from a title, the next shows where the player lands when it plays on from there to the title's end.

#include <cstdio>

#include "probe/probe_command.h"
#include "support/dvd_navigator.h"

namespace fw::probe {
namespace {

void DvdWalk(std::span<const std::string> args) {
    if (args.size() != 1)
        throw ProbeError("dvd-walk needs a VIDEO_TS folder");
    std::vector<test::DvdButton> buttons;
    {
        test::DvdNavigator player(args[0]);
        std::printf("start %s\n", player.Start().Describe().c_str());
        buttons = player.Buttons();
        for (const test::DvdButton& b : buttons)
            std::printf("button %d %d,%d-%d,%d up %d down %d left %d right %d\n", b.number, b.x_start,
                        b.y_start, b.x_end, b.y_end, b.up, b.down, b.left, b.right);
        for (const test::DvdButton& b : buttons) {
            int reached[4] = {};
            int (test::DvdNavigator::*keys[4])() = {&test::DvdNavigator::Up, &test::DvdNavigator::Down,
                                                    &test::DvdNavigator::Left, &test::DvdNavigator::Right};
            for (int k = 0; k < 4; ++k) {
                player.Select(b.number);
                reached[k] = (player.*keys[k])();
            }
            std::printf("button %d keys up %d down %d left %d right %d\n", b.number, reached[0], reached[1],
                        reached[2], reached[3]);
            const test::DvdColour selected = player.HighlightColour(b.number, false),
                                  activated = player.HighlightColour(b.number, true);
            std::printf("button %d selected %d,%d,%d/%d activated %d,%d,%d/%d\n", b.number, selected.red,
                        selected.green, selected.blue, selected.contrast, activated.red, activated.green,
                        activated.blue, activated.contrast);
        }
    }
    for (const test::DvdButton& b : buttons) {
        try {
            // A fresh player for each button, so that every one is tried from the menu.
            test::DvdNavigator player(args[0]);
            player.Start();
            player.Select(b.number);
            const test::DvdPlace place = player.Activate();
            if (place.domain == test::DvdDomain::kTitle) {
                std::printf("button %d -> title %d part %d\n", b.number, place.title, place.part);
                std::fflush(stdout);
                std::printf("button %d back to %s\n", b.number, player.PlayOn().Describe().c_str());
            } else {
                std::printf("button %d -> %s\n", b.number, place.Describe().c_str());
            }
        } catch (const std::runtime_error& error) {
            std::printf("button %d -> stays (%s)\n", b.number, error.what());
        }
    }
}

const ProbeCommand kDvdWalk{"dvd-walk", "VIDEO_TS", &DvdWalk};

}  // namespace
}  // namespace fw::probe
