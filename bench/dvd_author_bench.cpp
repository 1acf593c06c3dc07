// Authoring a disc of a ten-minute PAL title with a six-button root menu, from its elementary
// streams, through the authoring engine (menu encoding, multiplexing, navigation, information files),
// beside the outside authoring tool on the same streams (multiplexed for it beforehand, untimed, as
// it takes program streams only).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_files.h"
#include "common/bitmap/dib.h"
#include "disc/author/engine/author_engine.h"
#include "targets.h"

namespace {

namespace fs = std::filesystem;

// The title's length is also written out in the chapter times of the outside tool's XML, so a
// change here or to the number of buttons needs a change there.
constexpr int kSeconds = 600;
constexpr int kButtons = 6;
// 25 frames a second: 600 x 25 = 15000.
constexpr int kFrames = kSeconds * 25;

const fs::path& Folder() { return BenchFolder("dvd-author"); }

struct Rect {
    int left, top, right, bottom;
};

// Two columns and three rows, counted across first. The edges are inclusive, so a button is 230 x
// 50 pixels. Button 3 has left 110 + 270 = 380, top 90 + 80 = 170, right 609 and bottom 219.
Rect ButtonAt(int i) {
    const int left = 110 + 270 * (i % 2), top = 90 + 80 * (i / 2);
    return {left, top, left + 229, top + 49};
}

struct Inputs {
    fs::path video, audio, picture, highlight;  // ours
    fs::path title_mpg, menu_mpg, xml;          // the outside tool's
};

// Draws the menu page and its highlight mask from the same rectangles, so that the two line up
// pixel for pixel.
void DrawPage(const fs::path& picture, const fs::path& highlight) {
    fw::Dib rgb, levels;
    if (!rgb.Create(720, 576, 24) || !levels.Create(720, 576, 8)) std::abort();
    for (int y = 0; y < 576; ++y) {
        BYTE* p = rgb.RowAddress(y);
        BYTE* l = levels.RowAddress(y);
        for (int x = 0; x < 720; ++x) {
            bool in = false;
            for (int i = 0; i < kButtons; ++i) {
                // The right and bottom edges belong to the button, as they do in the rectangles
                // drawn for the outside tool.
                const Rect r = ButtonAt(i);
                in = in || (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);
            }
            // A 24-bit DIB stores blue, green, red: pale buttons on a dark blue page.
            p[3 * x] = in ? 200 : 120;
            p[3 * x + 1] = in ? 170 : 40;
            p[3 * x + 2] = in ? 150 : 20;
            // The mask holds palette indices and not brightness: 1 inside a button, 0 elsewhere.
            l[x] = in ? 1 : 0;
        }
    }
    if (!rgb.SaveToFile(picture.string()) || !levels.SaveToFile(highlight.string())) std::abort();
}

const Inputs& Streams() {
    // Built once, on the first call, and shared by both benchmarks. The steps depend on each
    // other: the page is drawn before it is encoded, and the menu stream and button list exist
    // before spumux joins them. The title's program stream is only named here; OutsideInput fills
    // it.
    static const Inputs in = [] {
        const fs::path f = Folder();
        Inputs s{f / "title.m2v", f / "title.ac3", f / "page.bmp", f / "highlight.bmp",
                 f / "title.mpg", f / "menu_buttons.mpg", f / "disc.xml"};
        const std::string duration = std::to_string(kSeconds);
        RunOrAbort("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" + duration +
                   " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -aspect 4:3 -f mpeg2video " + s.video.string());
        RunOrAbort("ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=" + duration +
                   " -ac 2 -c:a ac3 -b:a 448k " + s.audio.string());
        DrawPage(s.picture, s.highlight);
        // The looped bitmap and the silent source have no end of their own, so -t 1 ends the menu
        // after one second.
        RunOrAbort("ffmpeg -v error -y -loop 1 -i " + s.picture.string() + " -f lavfi -i anullsrc=sample_rate=48000" +
                   " -t 1 -target pal-dvd -aspect 4:3 " + (f / "menu.mpg").string());
        std::string draw;
        for (int i = 0; i < kButtons; ++i) {
            const Rect r = ButtonAt(i);
            // Button 0 becomes "rectangle 110,90 339,139".
            draw += "rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) +
                    "," + std::to_string(r.bottom) + " ";
        }
        RunOrAbort("convert -size 720x576 xc:transparent -fill '#ffff00' -draw '" + draw + "' " + (f / "select.png").string());
        {
            // The enclosing block closes the file, and so flushes it, before spumux reads it.
            std::ofstream xml(f / "buttons.xml");
            xml << "<subpictures><stream><spu start=\"00:00:00.00\" force=\"yes\" select=\"" << (f / "select.png").string()
                << "\" highlight=\"" << (f / "select.png").string() << "\">\n";
            for (int i = 0; i < kButtons; ++i) {
                const Rect r = ButtonAt(i);
                // Names count from 1, b1 to b6. The disc's XML below uses the same names to attach
                // a command to each button.
                xml << "<button name=\"b" << i + 1 << "\" x0=\"" << r.left << "\" y0=\"" << r.top << "\" x1=\"" << r.right
                    << "\" y1=\"" << r.bottom << "\"/>\n";
            }
            xml << "</spu></stream></subpictures>\n";
        }
        // spumux works as a filter: the plain menu comes in on standard input and the menu with
        // its subpicture buttons leaves on standard output.
        RunOrAbort("spumux -s 0 " + (f / "buttons.xml").string() + " < " + (f / "menu.mpg").string() + " > " +
                   s.menu_mpg.string() + " 2>/dev/null");
        {
            std::ofstream xml(s.xml);
            xml << "<dvdauthor dest=\"" << (f / "outside").string() << "\">\n<vmgm><fpc>jump titleset 1 menu;</fpc></vmgm>\n"
                << "<titleset><menus><pgc entry=\"root\">\n";
            // Button n plays from chapter n, the same link that AuthorOnce makes with one program
            // for each button.
            for (int i = 0; i < kButtons; ++i) xml << "<button name=\"b" << i + 1 << "\">jump title 1 chapter " << i + 1 << ";</button>\n";
            // The six chapters are 600 / 6 = 100 seconds apart, 1:40. The endless pause holds the
            // menu until a button is chosen, and the post command returns to it when the title
            // ends.
            xml << "<vob file=\"" << s.menu_mpg.string() << "\" pause=\"inf\"/></pgc></menus>\n<titles><pgc><vob file=\""
                << s.title_mpg.string() << "\" chapters=\"0:00:00,0:01:40,0:03:20,0:05:00,0:06:40,0:08:20\"/><post>call menu;</post></pgc></titles>"
                << "</titleset>\n</dvdauthor>\n";
        }
        return s;
    }();
    return in;
}

// Declared ahead because OutsideInput needs a finished disc from the engine.
std::string AuthorOnce(const Inputs& in, const fs::path& root);

// The outside tool takes a program stream: the same streams as the engine multiplexed them (a copy
// by ffmpeg into a program stream gives it no VOBU to find).
const fs::path& OutsideInput() {
    static const fs::path path = [] {
        const Inputs& in = Streams();
        if (!AuthorOnce(in, Folder() / "input").empty()) std::abort();
        // The first title VOB is taken as the whole title. At the nominal 6 Mbit/s and 448 kbit/s,
        // ten minutes are about 484 MB, which stays below the 1 GB where a DVD title goes on in a
        // second file; a much longer title would not.
        fs::copy_file(Folder() / "input" / "VIDEO_TS" / "VTS_01_1.VOB", in.title_mpg, fs::copy_options::overwrite_existing);
        return in.title_mpg;
    }();
    return path;
}

// The disc through the engine into `root`; its error, or empty.
std::string AuthorOnce(const Inputs& in, const fs::path& root) {
    fw::CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    auto* title = engine.CreateVideo(in.video.string(), in.audio.string(), kFrames, false);
    // The still page counts as a video of 25 frames, one second, with no sound file.
    auto* page = engine.CreateVideo(in.picture.string(), "", 25, false);
    auto* menu = engine.CreateMenu(kButtons, page, false);
    engine.SetMenuHighlightBitmap(menu, in.highlight.string());
    engine.SetMenuHighlightColor(menu, 2, {0, 0x00FFFF, 0x00FFFF, 0});
    engine.SetMenuHighlightAlpha(menu, 2, {0, 255, 255, 0});
    engine.SetMenuHighlightColor(menu, 1, {0, 0x0000FF, 0x0000FF, 0});
    engine.SetMenuHighlightAlpha(menu, 1, {0, 255, 255, 0});
    // Made before the chapters, since each of them names it as the place to return to.
    auto* back = engine.CreateProgramForMenu(menu);
    for (int i = 0; i < kButtons; ++i) {
        // The title is cut into equal parts: chapter 4 starts at 4 x 15000 / 6 = 10000 and lasts
        // 2500 frames. That is 6:40 into the title, the fifth chapter time in the outside tool's
        // XML. Multiplying before dividing keeps the starts exact, and the cast does it in 64
        // bits.
        auto* chapter = engine.CreateProgramForVideo(title, int64_t(i) * kFrames / kButtons, kFrames / kButtons);
        engine.SetProgramReturnTarget(chapter, back);
        auto* item = engine.CreateMenuItem(menu, chapter);
        const Rect r = ButtonAt(i);
        engine.SetMenuItemLink(item, r.left, r.top, r.right, r.bottom, 0, 0, 0, 0);
    }
    return engine.BuildDVDImage() ? std::string() : engine.LastError();
}

void BM_AuthorDvd(benchmark::State& state) {
    const Inputs& in = Streams();
    for (auto _ : state) {
        // Every iteration authors into the same folder, with a new engine each time.
        const std::string error = AuthorOnce(in, Folder() / "ours");
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}
BENCHMARK(BM_AuthorDvd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OutsideAuthoringTool(benchmark::State& state) {
    const Inputs& in = Streams();
    // Called for its effect: it writes the program stream that the XML names. Doing so here keeps
    // the multiplexing out of the measured time.
    OutsideInput();
    for (auto _ : state) {
        // dvdauthor adds to a disc that is already in its destination, so the folder is emptied
        // before each run; the removal is part of the time. The environment variable tells the
        // tool which video standard to use.
        RunOrAbort("rm -rf " + (Folder() / "outside").string() + " && VIDEO_FORMAT=PAL dvdauthor -x " + in.xml.string() +
                   " > /dev/null 2>&1");
    }
}
// Wall clock time, because the work is done in a child process and this process's own CPU time
// would show next to none of it.
BENCHMARK(BM_OutsideAuthoringTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("author a 10-minute PAL title with a 6-button menu", "<= the outside authoring tool",
                    r.RealMs("BM_AuthorDvd"), r.RealMs("BM_OutsideAuthoringTool"), 1.0, "ms");
    });
}
