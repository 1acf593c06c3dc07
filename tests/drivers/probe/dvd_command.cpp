// `dvd OUT_DIR VIDEO AUDIO... [chapters=S,S...] [menu=N] [ntsc]`: one title of elementary streams
// through the authoring engine into OUT_DIR/VIDEO_TS, with chapters at those seconds, and with
// `menu=N` a root menu whose N buttons (one per chapter, two a row) lead to their chapters, each
// chapter returning to the menu at its end. The menu takes the title's display aspect.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/bitmap/dib.h"
#include "disc/author/engine/author_engine.h"
#include "disc/author/engine/stream_facts.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

namespace fs = std::filesystem;

// The chapter times of `chapters=S,S...`: seconds from the title's start, each later than the one
// before. The title's first chapter starts at 0, so a list may start with 0 or leave it out.
std::vector<double> Chapters(const std::string& list) {
    if (list.empty()) throw ProbeError("chapters= names no time");
    std::vector<double> seconds;
    std::string before;
    std::stringstream words(list + ",");
    for (std::string word; std::getline(words, word, ',');) {
        double s = 0;
        size_t used = 0;
        try {
            s = std::stod(word, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != word.size() || !std::isfinite(s))
            throw ProbeError("chapter time is not a number of seconds: \"" + word + "\"");
        if (s < 0) throw ProbeError("chapter time " + word + " lies before the title's start");
        if (!seconds.empty() && s <= seconds.back())
            throw ProbeError("chapter times must rise, and " + word + " follows " + before);
        seconds.push_back(s);
        before = word;
    }
    return seconds;
}

// The picture height, frame rate and display aspect of an MPEG video elementary stream, as the
// authoring engine reads them.
struct VideoFormat {
    int height = 576;
    double fps = 25;
    bool wide = false;
};

VideoFormat ReadFormat(const std::string& path) {
    VideoStreamFacts facts;
    std::string why;
    if (!ReadVideoStreamFacts(path, &facts, &why)) throw ProbeError(why);
    return {facts.height, facts.pal ? 25.0 : 30000.0 / 1001.0, facts.wide};
}

struct Button {
    int left, top, right, bottom, up, down, to_left, to_right;
};

// N buttons, two a row, each with its neighbours; a button at an edge leads to itself.
std::vector<Button> Buttons(int count) {
    std::vector<Button> buttons;
    const int rows = (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const int n = i + 1, row = i / 2, column = i % 2;
        Button b;
        b.left = 110 + 270 * column;
        b.right = b.left + 229;
        b.top = 90 + 70 * row;
        b.bottom = b.top + 49;
        b.up = row > 0 ? n - 2 : n;
        b.down = row + 1 < rows && n + 2 <= count ? n + 2 : n;
        b.to_left = column == 1 ? n - 1 : n;
        b.to_right = column == 0 && n + 1 <= count ? n + 1 : n;
        buttons.push_back(b);
    }
    return buttons;
}

bool Inside(const Button& b, int x, int y) { return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom; }

// The page's background (buttons as lighter boxes on blue) and its 8-bit highlight bitmap (a
// button's frame at emphasis level 2, its inside at pattern level 1).
void DrawPage(const std::vector<Button>& buttons, int height, const std::string& picture, const std::string& bitmap) {
    Dib background;
    Dib highlight;
    if (!background.Create(720, height, 24) || !highlight.Create(720, height, 8)) {
        throw ProbeError("cannot make the menu page's pictures");
    }
    for (int y = 0; y < height; ++y) {
        BYTE* rgb = background.RowAddress(y);
        BYTE* level = highlight.RowAddress(y);
        for (int x = 0; x < 720; ++x) {
            BYTE b = 120, g = 40, r = 20;
            level[x] = 0;
            for (const Button& button : buttons) {
                if (!Inside(button, x, y)) continue;
                b = 200, g = 170, r = 150;
                const bool frame = x < button.left + 4 || x > button.right - 4 || y < button.top + 4 || y > button.bottom - 4;
                level[x] = frame ? 2 : 1;
            }
            rgb[3 * x] = b;
            rgb[3 * x + 1] = g;
            rgb[3 * x + 2] = r;
        }
    }
    if (!background.SaveToFile(picture) || !highlight.SaveToFile(bitmap)) {
        throw ProbeError("cannot write the menu page's pictures");
    }
}

void Dvd(std::span<const std::string> args) {
    const std::string& out = Arg(args, 0, "OUT_DIR");
    const std::string& video = Arg(args, 1, "VIDEO");
    std::vector<std::string> audios;
    std::vector<double> chapters{0};
    int buttons = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.rfind("chapters=", 0) == 0) {
            // The title's first chapter is there already.
            for (double s : Chapters(word.substr(9))) {
                if (s > 0) chapters.push_back(s);
            }
        } else if (word.rfind("menu=", 0) == 0) {
            buttons = int(Number(word.substr(5), "menu"));
        } else if (word == "ntsc") {
            // The streams' own frame rate decides; the word is accepted for the form's sake.
        } else {
            audios.push_back(word);
        }
    }
    if (buttons < 0 || buttons > 36) throw ProbeError("a menu holds 1 to 36 buttons");
    if (size_t(buttons) > chapters.size()) {
        throw ProbeError("menu=" + std::to_string(buttons) + " needs as many chapters, not " +
                         std::to_string(chapters.size()));
    }
    // The disc's VIDEO_TS is replaced whole: a stream read from there would go with it.
    std::vector<std::string> inputs = audios;
    inputs.push_back(video);
    for (const std::string& input : inputs)
        if (LiesWithin(input, (fs::path(out) / "VIDEO_TS").string()))
            throw ProbeError("cannot write " + (fs::path(out) / "VIDEO_TS").string() + ": the input " + input +
                             " lies inside it");
    std::error_code made;
    // A folder made here for a disc that then fails is not left behind.
    struct RemoveIfLeftEmpty {
        fs::path folder;
        ~RemoveIfLeftEmpty() {
            std::error_code ignored;
            if (!folder.empty() && fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
        }
    } made_here{fs::exists(out) ? fs::path() : fs::path(out)};
    if (!fs::create_directories(out, made) && made)
        throw ProbeError("cannot make the folder " + out + ": " + made.message());
    const VideoFormat format = ReadFormat(video);
    const std::string audio = audios.empty() ? std::string() : audios.front();
    const bool lpcm = fs::path(audio).extension() == ".wav";
    CDiscAuthorEngine engine;
    engine.SetRootDir(out);
    CDiscAuthorEngine::Video* title = engine.CreateVideo(video, audio, 0, lpcm);
    if (title == nullptr) throw ProbeError(engine.LastError());
    for (size_t i = 1; i < audios.size(); ++i) {
        if (!engine.AddVideoSound(title, audios[i])) throw ProbeError(engine.LastError());
    }
    std::vector<CDiscAuthorEngine::Program*> programs;
    for (size_t c = 0; c < chapters.size(); ++c) {
        const int64_t start = int64_t(chapters[c] * format.fps + 0.5);
        const int64_t end = c + 1 < chapters.size() ? int64_t(chapters[c + 1] * format.fps + 0.5) : INT32_MAX;
        CDiscAuthorEngine::Program* program = engine.CreateProgramForVideo(title, start, end - start);
        if (program == nullptr) throw ProbeError(engine.LastError());
        programs.push_back(program);
        engine.AddProgramToPlayList(program);
    }
    // The menu page's pictures are the engine's input only: they go however the disc ends.
    struct RemoveAtEnd {
        fs::path folder;
        ~RemoveAtEnd() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } page{fs::path(out) / "menu_page"};
    const fs::path& page_folder = page.folder;
    if (buttons > 0) {
        fs::create_directories(page_folder, made);
        const std::string picture = (page_folder / "background.bmp").string();
        const std::string bitmap = (page_folder / "highlight.bmp").string();
        const std::vector<Button> layout = Buttons(buttons);
        DrawPage(layout, format.height, picture, bitmap);
        CDiscAuthorEngine::Video* background = engine.CreateVideo(picture, "", int64_t(format.fps + 0.5), false);
        CDiscAuthorEngine::Menu* menu = background ? engine.CreateMenu(buttons, background, format.wide) : nullptr;
        if (menu == nullptr || !engine.SetMenuHighlightBitmap(menu, bitmap)) throw ProbeError(engine.LastError());
        // Normal: only the boxes of the picture; selected: yellow; activated: red.
        engine.SetMenuHighlightColor(menu, 0, {0, 0xFFFFFF, 0xFFFFFF, 0});
        engine.SetMenuHighlightAlpha(menu, 0, {0, 0, 0, 0});
        engine.SetMenuHighlightColor(menu, 2, {0, 0x00FFFF, 0x00FFFF, 0});
        engine.SetMenuHighlightAlpha(menu, 2, {0, 96, 255, 0});
        engine.SetMenuHighlightColor(menu, 1, {0, 0x0000FF, 0x0000FF, 0});
        engine.SetMenuHighlightAlpha(menu, 1, {0, 96, 255, 0});
        CDiscAuthorEngine::Program* page = engine.CreateProgramForMenu(menu);
        for (int k = 0; k < buttons; ++k) {
            CDiscAuthorEngine::MenuItem* item = engine.CreateMenuItem(menu, programs[size_t(k)]);
            const Button& b = layout[size_t(k)];
            if (item == nullptr ||
                !engine.SetMenuItemLink(item, b.left, b.top, b.right, b.bottom, b.up, b.down, b.to_left, b.to_right)) {
                throw ProbeError(engine.LastError());
            }
        }
        for (CDiscAuthorEngine::Program* program : programs) engine.SetProgramReturnTarget(program, page);
    }
    if (!engine.BuildDVDImage()) throw ProbeError(engine.LastError());
    made_here.folder.clear();
}

const ProbeCommand kDvd{"dvd", "OUT_DIR VIDEO AUDIO... [chapters=S,S...] [menu=N] [ntsc]", &Dvd};

}  // namespace
}  // namespace fw::probe
