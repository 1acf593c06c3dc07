/*
 * Holds the fixed table of styles and songs that the composer works from, and hands it out by
 * constant reference. The rows are filled by position, so their values must keep the order of the
 * fields in StyleDescription and SongDescription; a swap of two neighbouring numbers would still
 * compile. The nine rows of grouping 0 come before the two of grouping 1, as the header promises.
 */
#include "components/music/styles.h"

namespace fw::music {

// The table is built on the first call and shared by all later ones; the language makes that first
// call thread-safe. Its texts are views of string literals, so copying a row copies no characters.
const std::vector<StyleDescription>& Styles() {
    using M = ChordManner;
    // A pattern that is not empty needs sixteen characters, one for each step of the bar, and a
    // kStabs row needs its stabs pattern. The three progressions have four chords each, which
    // fills one four-bar section. Song values work on the style's: Open Road plays Bright Pop at
    // 116 * 1.06 = 122.96 beats a minute, in key 60 + 2 = 62, and its eight-letter plan makes 32
    // bars. Jazz Lounge's swing of 0.3 at tempo 100 puts the off eighths 90 ms late, as an eighth
    // lasts 300 ms.
    static const std::vector<StyleDescription> styles = {
        {"Bright Pop", 0, 116, 60, false, {1, 5, 6, 4}, {4, 1, 5, 6}, {6, 4, 1, 5}, 4, 33, 80, M::kStabs,
         "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "x.....x.x.......", "x..x..x...x.x...", 0, 1,
         {{"Sunny Side", 11, 1.0, 0, "IVVCCBCC"}, {"Open Road", 23, 1.06, 2, "IVCVCBCC"},
          {"First Light", 37, 0.95, -3, "IIVVCCBC"}}},
        {"Easy Acoustic", 0, 96, 62, false, {1, 4, 1, 5}, {6, 4, 1, 5}, {2, 5, 1, 6}, 25, 32, 73, M::kArpeggio,
         "x.......x.......", "....x.......x...", "..x...x...x...x.", "x.......x...o...", "", 0.15, 1,
         {{"Porch Swing", 5, 1.0, 0, "IVVCVCBC"}, {"Long Walk", 17, 0.92, -2, "IVCVCC"},
          {"Riverside", 29, 1.08, 3, "IIVCBC"}}},
        {"Calm Piano", 0, 72, 65, false, {1, 6, 2, 5}, {4, 5, 3, 6}, {2, 5, 1, 1}, 0, 32, 0, M::kArpeggio, "", "",
         "", "x.......x.......", "", 0, 1,
         {{"Still Water", 3, 1.0, 0, "IVVCVCBC"}, {"Evening", 41, 0.9, -5, "IVCVCC"},
          {"Letters", 53, 1.1, 2, "IVVCBC"}}},
        {"Rock Drive", 0, 132, 64, true, {1, 7, 6, 7}, {6, 7, 1, 1}, {4, 6, 7, 5}, 29, 34, 30, M::kStabs,
         "x.x.....x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x.", 0, 1,
         {{"Full Throttle", 7, 1.0, 0, "IVVCCBCC"}, {"Night Highway", 19, 0.94, -2, "IVCVCBCC"},
          {"Thunderhead", 31, 1.05, 3, "VVCCBCC"}}},
        {"Funk Groove", 0, 104, 57, true, {1, 4, 1, 4}, {6, 7, 1, 1}, {4, 5, 6, 5}, 17, 36, 61, M::kStabs,
         "x..x..x...x..x..", "....x..o....x...", "xoxoxoxoxoxoxoxo", "x..x.ox..x.ox.x.", "..x..x....x..x..", 0.1, 1,
         {{"Strut", 13, 1.0, 0, "IVVCVCBC"}, {"Backbeat Alley", 27, 1.04, 2, "IVCVCC"},
          {"Slick", 43, 0.96, -3, "IVVCCBC"}}},
        {"Latin Heat", 0, 112, 62, true, {1, 4, 5, 1}, {4, 5, 1, 6}, {2, 5, 1, 1}, 24, 32, 56, M::kArpeggio,
         "x..x....x..x....", "...x..x....x..x.", "x.xxx.xxx.xxx.xx", "x..o..x.x..o..x.", "", 0, 1,
         {{"Plaza", 9, 1.0, 0, "IVVCVCBC"}, {"Carnival", 21, 1.08, 2, "IVCVCC"},
          {"Warm Night", 33, 0.92, -2, "IVVCBC"}}},
        {"Orchestral Rise", 0, 84, 62, true, {1, 6, 3, 7}, {6, 4, 1, 5}, {4, 5, 3, 6}, 48, 43, 40, M::kHeld,
         "x...............", "", "", "x.......x.......", "", 0, 1,
         {{"Horizon", 2, 1.0, 0, "IVVCVCBC"}, {"The Gathering", 15, 0.9, -2, "IVCCBC"},
          {"Daybreak", 47, 1.1, 3, "IVVCC"}}},
        {"Electronic Pulse", 0, 124, 60, true, {1, 6, 3, 7}, {6, 7, 1, 3}, {4, 4, 5, 5}, 81, 38, 84, M::kArpeggio,
         "x...x...x...x...", "....x.......x...", "..x...x...x...x.", "x.xxx.xxx.xxx.xx", "", 0, 2,
         {{"Neon", 4, 1.0, 0, "IVVCCBCC"}, {"Circuit", 18, 1.04, 2, "IVCVCC"},
          {"Afterglow", 35, 0.96, -2, "IIVCBC"}}},
        {"Jazz Lounge", 0, 100, 65, false, {2, 5, 1, 6}, {3, 6, 2, 5}, {4, 4, 3, 6}, 0, 32, 66, M::kStabs, "x.......x.......",
         "....o.......o...", "x..x.xx..x.xx..x", "x...x...x...x...", "...x......x.....", 0.3, 1,
         {{"Blue Room", 6, 1.0, 0, "IVVCVCBC"}, {"Late Set", 25, 0.92, -2, "IVCVCC"},
          {"Velvet", 39, 1.06, 3, "IVVCBC"}}},
        {"Talverne 1", 1, 108, 60, false, {1, 5, 4, 4}, {6, 4, 1, 5}, {4, 1, 2, 5}, 4, 33, 11, M::kArpeggio,
         "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "x.......x.......", "", 0, 1,
         {{"Welcome", 8, 1.0, 0, "IVVCVCBC"}, {"Together", 20, 0.96, 2, "IVCVCC"},
          {"Homeward", 32, 1.04, -3, "IVVCBC"}}},
        {"Talverne 2", 1, 88, 57, true, {1, 6, 7, 1}, {4, 5, 1, 6}, {6, 4, 5, 5}, 89, 39, 71, M::kHeld,
         "x.......x.......", "....x.......x...", "..x...x...x...x.", "x.......x.o.....", "", 0, 1,
         {{"Quiet Hours", 10, 1.0, 0, "IVVCVCBC"}, {"Lantern", 22, 0.94, 2, "IVCCBC"},
          {"Far Shore", 34, 1.06, -2, "IVVCC"}}},
    };
    // The static vector outlives the call, so callers may keep references to its rows; being
    // constant, it never reallocates under them.
    return styles;
}

}  // namespace fw::music
