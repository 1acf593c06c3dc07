/*
 * Holds a disc project as videos, menus, programs and buttons, and builds a DVD-Video folder from
 * it. The Create and Set methods only fill this graph; the engine owns the objects and hands out
 * plain pointers, which also link them to each other. BuildDVDImage then drives the work: Layout
 * numbers titles, chapters and menu pages and turns the graph into vmg and vts, EncodeMenus writes
 * the menu streams, and the multiplexer, the menu joining and the information files follow. Later
 * steps read the numbers and paths Layout stored, so it must run first. A refused call leaves its
 * reason in _error.
 */
#include "disc/author/engine/author_engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "disc/author/engine/stream_facts.h"
#include "disc/author/error_log.h"
#include "disc/author/ifo_builder.h"
#include "disc/author/menu/still_menu_encoder.h"
#include "disc/author/menu/subpicture_encoder.h"
#include "disc/author/nav_commands.h"
#include "disc/author/work_files.h"
#include "disc/mux/mux_steps.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/files.h"

namespace fw {

// A source of picture and sound, used as a title, as a menu background or as both. Layout makes it
// a title as soon as one program plays from it.
struct CDiscAuthorEngine::Video {
    std::string video_path;
    std::string audio_path;
    std::vector<std::string> more_audio;
    // For a stream, CreateVideo replaces the caller's number with the pictures counted in the
    // file. For a still picture the caller's number stays and becomes the length of the encoded
    // still, at least 1.
    int64_t frames = 0;
    bool lpcm = false;
    bool picture = false;  // a still picture, encoded at build time
    bool pal = true;
    bool wide = false;  // of a stream: its sequence header says 16:9
    int height = 0;     // of a stream: its lines
    std::string stream_path;  // the elementary stream the multiplexer reads
    int title = 0;            // its title on the disc, from 1; 0 when it is no title
};

// A menu page. Layout gives it a page number if it has a button or a program shows it; otherwise
// page stays 0 and EncodeMenus passes over it.
struct CDiscAuthorEngine::Menu {
    // The most buttons the menu may take, not how many it has: CreateMenuItem refuses one more,
    // while items holds those made so far.
    int buttons = 0;
    Video* background = nullptr;
    bool wide = false;
    std::string bitmap_path;
    std::array<discmenu::HighlightColours, discmenu::kHighlightStates> states{};
    std::vector<MenuItem*> items;
    int page = 0;  // its menu program chain, from 1
    std::string subpicture_path;
};

// A point that playback can go to: either a menu (menu set, video null) or a chapter of a video
// (video set, menu null). Code that follows a target tests which of the two is set.
struct CDiscAuthorEngine::Program {
    Video* video = nullptr;
    Menu* menu = nullptr;
    // Counted in frames of the video, not in seconds; Layout divides by the frame rate when it
    // makes the cells.
    int64_t start = 0, frames = 0;
    Program* next = nullptr;
    Program* previous = nullptr;
    Program* back = nullptr;
    // Set by Layout from the order of the start frames, so it is 0 until then and may change when
    // chapters are added.
    int chapter = 0;  // within its video's title, from 1
};

// A button: its rectangle, the place it leads to, and its four neighbours for the arrow keys.
// EncodeMenus hands the buttons over in the order they were made.
struct CDiscAuthorEngine::MenuItem {
    Menu* menu = nullptr;
    Program* target = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
    int up = 0, down = 0, to_left = 0, to_right = 0;
};

namespace {

// Keeps the VOB numbers of menus apart from those of titles: titles use 1 to 99, and menu page 3
// gets 1003.
constexpr uint32_t kMenuVobBase = 1000;

// Goes by the file name alone, in upper or lower case, so "Menu.PNG" is a picture. The content is
// not looked at, and a file with another extension is read as a video stream.
bool IsPicture(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold in names outside ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Converts between frames and seconds for the cell times: frame 250 is 10 s in PAL, and frame 900
// is 30.03 s in NTSC, not 30.
double FramesPerSecond(bool pal) { return pal ? 25.0 : 30000.0 / 1001.0; }

}  // namespace

CDiscAuthorEngine::CDiscAuthorEngine() = default;
CDiscAuthorEngine::~CDiscAuthorEngine() = default;

namespace {

// Whether the error that stopped the build is a file of the disc that could not be written, as the
// multiplexer, the information files and the menu joining tell it.
bool FirstErrorIsAWrite(const CDiscAuth_ErrorRecord* first, const std::string& why) {
    // Null when no error was filed, for example when BuildDVDImage is refused through _error
    // alone.
    if (!first)
        return false;
    if (first->code == kAuthErrInfoFile)
        return true;
    // This depends on the wording in JoinFiles, whose messages start with "cannot write" for the
    // target and "cannot read" for a part. A change of that text changes the answer here.
    if (first->code == kAuthErrJoin)
        return why.rfind("cannot write", 0) == 0;
    if (first->code != kErrFileIo)
        return false;
    // The error code covers reading as well as writing, so the phrase tells them apart. It may
    // stand in the text or in the reason, and the match is case-sensitive.
    for (const char* mark : {"Write failure", "Error in writing", "Writing in", "check the disk space"})
        if (first->text.find(mark) != std::string::npos || first->reason.find(mark) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// Returns false so that a caller can store the reason and leave in one statement. Methods that
// return a pointer call it and then return null themselves.
bool CDiscAuthorEngine::Refuse(const std::string& why) {
    _error = why;
    return false;
}

// Checks everything before the video joins _videos, so a refused call adds nothing. The pointer
// returned stays good when more videos are added, because the vector holds unique_ptrs and growing
// it moves only those.
CDiscAuthorEngine::Video* CDiscAuthorEngine::CreateVideo(const std::string& video_path, const std::string& audio_path,
                                                        int64_t frames, bool lpcm) {
    std::error_code error;
    // Only a picture is looked up here; a stream has to pass ReadVideoStreamFacts further down. A
    // picture is not decoded until EncodeMenus.
    if (IsPicture(video_path) && !std::filesystem::is_regular_file(video_path, error)) {
        Refuse("no video file " + video_path);
        return nullptr;
    }
    std::string why;
    if (!audio_path.empty() && !CheckSoundHasSamples(audio_path, &why)) {
        Refuse(why);
        return nullptr;
    }
    auto video = std::make_unique<Video>();
    video->video_path = video_path;
    video->audio_path = audio_path;
    video->frames = frames;
    video->lpcm = lpcm;
    video->picture = IsPicture(video_path);
    if (!video->picture) {
        // The layout needs the stream's standard and length, and the disc takes only some streams.
        VideoStreamFacts facts;
        if (!ReadVideoStreamFacts(video_path, &facts, &why)) {
            Refuse(why);
            return nullptr;
        }
        video->pal = facts.pal;
        video->wide = facts.wide;
        video->height = facts.height;
        video->frames = facts.pictures;
    }
    // For a picture this is a first value only: Layout points a menu's picture background at the
    // .m2v file that EncodeMenus will write.
    video->stream_path = video_path;
    _videos.push_back(std::move(video));
    return _videos.back().get();
}

bool CDiscAuthorEngine::AddVideoSound(Video* video, const std::string& audio_path) {
    if (video == nullptr || video->audio_path.empty()) return Refuse("a further sound needs a video with sound");
    // The first sound lives in audio_path and the others in more_audio, hence the + 1. With 6
    // further sounds 7 < 8 lets a seventh in, which makes 8; the next call sees 7 + 1 and is
    // refused.
    if (video->more_audio.size() + 1 >= 8) return Refuse("a video carries at most 8 sound streams");
    std::error_code error;
    if (!std::filesystem::is_regular_file(audio_path, error)) return Refuse("no audio file " + audio_path);
    std::string why;
    if (!CheckSoundHasSamples(audio_path, &why)) return Refuse(why);
    video->more_audio.push_back(audio_path);
    return true;
}

CDiscAuthorEngine::Menu* CDiscAuthorEngine::CreateMenu(int buttons, Video* background, bool wide) {
    if (background == nullptr) {
        Refuse("a menu needs a background");
        return nullptr;
    }
    // Zero buttons are allowed: such a menu still becomes a page if a program shows it.
    if (buttons < 0 || buttons > discmenu::kMaxMenuButtons) {
        Refuse(FormatText("a menu holds at most %d buttons, not %d", discmenu::kMaxMenuButtons, buttons));
        return nullptr;
    }
    auto menu = std::make_unique<Menu>();
    menu->buttons = buttons;
    menu->background = background;
    menu->wide = wide;
    _menus.push_back(std::move(menu));
    return _menus.back().get();
}

bool CDiscAuthorEngine::SetMenuHighlightBitmap(Menu* menu, const std::string& path) {
    if (menu == nullptr) return Refuse("no menu");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Refuse("no highlight bitmap " + path);
    menu->bitmap_path = path;
    return true;
}

bool CDiscAuthorEngine::SetMenuHighlightColor(Menu* menu, int state, const std::array<uint32_t, 4>& colours) {
    if (menu == nullptr || state < 0 || state >= discmenu::kHighlightStates) return Refuse("no such highlight state");
    menu->states[size_t(state)].colour = colours;
    return true;
}

bool CDiscAuthorEngine::SetMenuHighlightAlpha(Menu* menu, int state, const std::array<uint8_t, 4>& alphas) {
    if (menu == nullptr || state < 0 || state >= discmenu::kHighlightStates) return Refuse("no such highlight state");
    menu->states[size_t(state)].alpha = alphas;
    return true;
}

// A menu has one program at most: a second call returns the first one with the links already set
// on it. Layout copies the links of a menu's program into its page, so two programs for one menu
// would overwrite each other there.
CDiscAuthorEngine::Program* CDiscAuthorEngine::CreateProgramForMenu(Menu* menu) {
    if (menu == nullptr) {
        Refuse("no menu");
        return nullptr;
    }
    for (const auto& p : _programs) {
        if (p->menu == menu) return p.get();
    }
    auto program = std::make_unique<Program>();
    program->menu = menu;
    _programs.push_back(std::move(program));
    return _programs.back().get();
}

// Unlike for menus, each call makes a new program, since a video may have many chapters. They can
// be made in any order, because Layout sorts them by start.
CDiscAuthorEngine::Program* CDiscAuthorEngine::CreateProgramForVideo(Video* video, int64_t start, int64_t frames) {
    if (video == nullptr || start < 0 || frames <= 0) {
        Refuse("a chapter must lie within its video");
        return nullptr;
    }
    // Only the start is held against the length: in a video of 1000 frames 999 passes and 1000
    // does not. A chapter may reach past the end, as Layout then lets the last cell run to the
    // end. A length of 0 or less counts as unknown and skips the test.
    if (video->frames > 0 && start >= video->frames) {
        Refuse(FormatText("a chapter at frame %lld lies past the end of %s, which holds %lld frames", (long long)start,
                          video->video_path.c_str(), (long long)video->frames));
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->video = video;
    program->start = start;
    program->frames = frames;
    _programs.push_back(std::move(program));
    return _programs.back().get();
}

CDiscAuthorEngine::MenuItem* CDiscAuthorEngine::CreateMenuItem(Menu* menu, Program* target) {
    if (menu == nullptr || target == nullptr) {
        Refuse("a button needs its menu and its target");
        return nullptr;
    }
    if (int(menu->items.size()) >= menu->buttons) {
        Refuse(FormatText("the menu has only %d buttons", menu->buttons));
        return nullptr;
    }
    auto item = std::make_unique<MenuItem>();
    item->menu = menu;
    item->target = target;
    // The menu keeps a plain pointer and _items the ownership. This has to come before the move,
    // after which item is null.
    menu->items.push_back(item.get());
    _items.push_back(std::move(item));
    return _items.back().get();
}

bool CDiscAuthorEngine::SetMenuItemLink(MenuItem* item, int left, int top, int right, int bottom, int up, int down,
                                        int to_left, int to_right) {
    if (item == nullptr) return Refuse("no button");
    // Equal edges pass, so left 10 and right 10 is accepted; only a right or bottom edge that lies
    // before its opposite is refused.
    if (left < 0 || top < 0 || right < left || bottom < top) return Refuse("the button's rectangle is empty");
    item->left = left;
    item->top = top;
    item->right = right;
    item->bottom = bottom;
    item->up = up;
    item->down = down;
    item->to_left = to_left;
    item->to_right = to_right;
    return true;
}

// The target may be null, which removes the link. At a chapter's end Layout turns it into a
// command; for a menu page it fills next_pgc when _remote_buttons is set.
bool CDiscAuthorEngine::SetProgramNextTarget(Program* program, Program* target) {
    if (program == nullptr) return Refuse("no program");
    program->next = target;
    return true;
}

bool CDiscAuthorEngine::SetProgramPrevTarget(Program* program, Program* target) {
    if (program == nullptr) return Refuse("no program");
    program->previous = target;
    return true;
}

// For a chapter this link wins over the next target when both are set. For a menu page it becomes
// go_up_pgc, and only if it leads to another menu.
bool CDiscAuthorEngine::SetProgramReturnTarget(Program* program, Program* target) {
    if (program == nullptr) return Refuse("no program");
    program->back = target;
    return true;
}

// The play list decides the title numbers: videos on it are numbered first, in its order, then the
// rest. A video listed twice keeps its first number, and a menu program adds no title.
bool CDiscAuthorEngine::AddProgramToPlayList(Program* program) {
    if (program == nullptr) return Refuse("no program");
    _play_list.push_back(program);
    return true;
}

void CDiscAuthorEngine::SetRootDir(const std::string& folder) { root_path = folder; }

// Numbers first, commands after: titles and pages get their numbers before any command is made, as
// commands name both. The title set is filled in a local object and handed to vts at the very end,
// so a refusal leaves vts empty. It can run again for a second build, since it starts from an
// empty vmg and vts and resets the title and page numbers.
bool CDiscAuthorEngine::Layout() {
    vmg = CDiscAuth_VMG{};
    vts.clear();
    // Titles: the videos that have chapters, those of the play list first.
    std::vector<Video*> titles;
    auto add_title = [&](Video* v) {
        if (v != nullptr && v->title == 0) {
            titles.push_back(v);
            v->title = int(titles.size());
        }
    };
    // A title of 0 is also how add_title knows a video it has not seen, so numbers from an earlier
    // run must go first.
    for (auto& v : _videos) v->title = 0;
    for (Program* p : _play_list) add_title(p->video);
    for (auto& p : _programs) add_title(p->video);
    // Also guards titles.front() below, which needs at least one title.
    if (titles.empty()) return Refuse("the project has no chapter of any video");
    if (titles.size() > 99) return Refuse("a title set holds at most 99 titles");
    std::vector<Menu*> pages;
    for (auto& m : _menus) {
        m->page = 0;
        bool used = !m->items.empty();
        for (auto& p : _programs) used = used || p->menu == m.get();
        if (used) {
            pages.push_back(m.get());
            m->page = int(pages.size());
            // The encoded page: its subpicture file, and its background when that is a picture.
            m->subpicture_path = MenuFolder() + FormatText("/page_%d.sub", m->page);
            if (m->background->picture) {
                m->background->stream_path = MenuFolder() + FormatText("/background_%d.m2v", m->page);
            }
        }
    }
    const bool has_menus = !pages.empty();
    // The titles share one title set, so the first title's standard is taken as the rule for all.
    const bool pal = titles.front()->pal;
    for (Video* v : titles) {
        if (v->pal != pal) return Refuse("the titles mix PAL and NTSC video");
    }

    auto set = std::make_unique<CDiscAuth_VTS>();
    set->has_titles = 1;
    set->has_menus = has_menus ? 1 : 0;
    // What a chapter's end or a button runs, for a target.
    auto call_menu = [](int resume_cell) { return navcmd::CallTitleSetMenu(navcmd::kRootMenu, uint8_t(resume_cell)); };

    for (Video* v : titles) {
        std::vector<Program*> chapters;
        for (auto& p : _programs) {
            if (p->video == v) chapters.push_back(p.get());
        }
        // The chapter number is the place in this order: chapters made at frames 500 and 0 become
        // 2 and 1. Chapters with the same start keep the order in which they were made.
        std::stable_sort(chapters.begin(), chapters.end(), [](Program* a, Program* b) { return a->start < b->start; });
        if (chapters.size() > 99) return Refuse("a title holds at most 99 chapters");
        const double fps = FramesPerSecond(v->pal);
        auto vob = std::make_unique<CDiscAuth_VOB>();
        vob->id = uint32_t(v->title);
        vob->video = std::make_unique<CDiscAuth_Video>();
        vob->video->path = v->stream_path;
        if (!v->audio_path.empty()) {
            std::vector<std::string> sounds{v->audio_path};
            sounds.insert(sounds.end(), v->more_audio.begin(), v->more_audio.end());
            for (const std::string& path : sounds) {
                CDiscAuth_AudioGroup group;
                CDiscAuth_Audio audio;
                audio.path = path;
                group.audios.push_back(audio);
                vob->audio_groups.push_back(group);
            }
        }
        CDiscAuth_PGC pgc;
        for (size_t c = 0; c < chapters.size(); ++c) {
            Program* chapter = chapters[c];
            chapter->chapter = int(c + 1);
            CDiscAuth_CellRef ref;
            ref.cell_id = uint32_t(c + 1);
            ref.start = double(chapter->start) / fps;
            // The last chapter gets a duration of -1 when it reaches the end of the video or the
            // length is unknown. With 1000 frames, start 600 and length 400 give 1000 >= 1000, so
            // -1; length 300 gives a real duration, 12 s in PAL.
            const bool to_end = c + 1 == chapters.size() && (v->frames <= 0 || chapter->start + chapter->frames >= v->frames);
            ref.duration = to_end ? -1 : double(chapter->frames) / fps;
            if (c + 1 < chapters.size() && !to_end) {
                // Cells must not overlap, so a chapter is cut where the next one starts. In PAL, a
                // chapter from 0 of 300 frames, followed by one at 250, lasts 10 s and not 12.
                ref.duration = std::min(ref.duration, double(chapters[c + 1]->start - chapter->start) / fps);
            }
            vob->cell_refs.push_back(ref);
        }
        // Cell commands come after the cells are known, as they name chapters of any title.
        for (size_t c = 0; c < chapters.size(); ++c) {
            Program* chapter = chapters[c];
            CDiscAuth_Cell cell{uint32_t(v->title), uint32_t(c + 1)};
            const Program* target = chapter->back != nullptr ? chapter->back : chapter->next;
            bool has_command = false;
            if (target != nullptr && target->menu != nullptr && target->menu->page > 0) {
                // The page to return to, then the title's post commands, which call the menu.
                pgc.cell_commands.push_back(navcmd::SetRegisterThenPostCommands(navcmd::kReturnPageRegister,
                                                                               uint16_t(target->menu->page)));
                has_command = true;
            } else if (target != nullptr && target->video != nullptr && target->video->title > 0) {
                // c counts from 0 and chapters from 1, so c + 2 is the chapter after this one.
                // Playback reaches it without help, and no command is spent on it.
                const bool natural = target->video == v && target->chapter == int(c + 2);
                if (!natural) {
                    pgc.cell_commands.push_back(navcmd::JumpChapter(uint8_t(target->video->title),
                                                                    uint16_t(std::max(target->chapter, 1))));
                    has_command = true;
                }
            }
            // The limit of 128 also keeps the number below within uint8_t.
            if (pgc.cell_commands.size() > 128) return Refuse("a title has more than 128 cell commands");
            // Commands are numbered from 1, so the size after the push is the number of the
            // command just added.
            if (has_command) cell.command = uint8_t(pgc.cell_commands.size());
            CDiscAuth_Program program;
            program.cells.push_back(cell);
            pgc.programs.push_back(program);
        }
        if (has_menus) {
            // A title leaves for the menu page last shown, or the one its chapter names; the root
            // menu passes on to it.
            pgc.pre_commands.push_back(navcmd::SetRegister(navcmd::kScratchRegister, 1));
            pgc.post_commands.push_back(call_menu(1));
        } else {
            // Without menus the titles play one after the other (all lie in this title set).
            const size_t after = size_t(v->title);
            // Titles count from 1, so v->title is also the index of the following title. Of 3
            // titles, title 1 (1 < 3) jumps to title 2, and title 3 (3 < 3 fails) exits.
            pgc.post_commands.push_back(after < titles.size() ? navcmd::JumpTitleSetTitle(uint8_t(after + 1))
                                                              : navcmd::Exit());
        }
        CDiscAuth_TitleVOB title_vob;
        title_vob.vobs.push_back(std::move(vob));
        set->title_vobs.push_back(std::move(title_vob));
        CDiscAuth_Title title;
        title.pgcs.push_back(std::move(pgc));
        set->titles.push_back(std::move(title));
    }

    for (Menu* m : pages) {
        auto vob = std::make_unique<CDiscAuth_VOB>();
        vob->id = kMenuVobBase + uint32_t(m->page);
        vob->video = std::make_unique<CDiscAuth_Video>();
        vob->video->path = m->background->stream_path;
        if (!m->background->audio_path.empty()) {
            CDiscAuth_AudioGroup group;
            CDiscAuth_Audio audio;
            audio.path = m->background->audio_path;
            group.audios.push_back(audio);
            vob->audio_groups.push_back(group);
        }
        CDiscAuth_SubpictureGroup sub;
        sub.subpictures.push_back({m->subpicture_path});
        vob->subpicture_groups.push_back(sub);
        CDiscAuth_CellRef ref;
        ref.cell_id = 1;
        vob->cell_refs.push_back(ref);
        CDiscAuth_PGC pgc;
        CDiscAuth_Program program;
        // Each menu page is a VOB of its own with a single cell, so the cell number is 1.
        program.cells.push_back({vob->id, 1, 0, 255});
        pgc.programs.push_back(program);
        if (m->page == 1) {
            // The root menu: entered on a return, it passes on to the page last shown.
            pgc.menu_id = navcmd::kRootMenu;
            // g0 holds the page to show, g1 is the mark that a title sets to 1 in its pre
            // commands, and g2 is a working copy of that mark.
            const uint8_t g0 = navcmd::kReturnPageRegister, g1 = navcmd::kScratchRegister, g2 = 2;
            // The mark is copied and then cleared, so it counts for one entry only. Without the
            // clearing, a later entry that does not come from a title would also be sent to the
            // old page.
            pgc.pre_commands.push_back(navcmd::CopyRegister(g2, g1));
            pgc.pre_commands.push_back(navcmd::SetRegister(g1, 0));
            // The 5 is the place of a command, counted from 1: it skips command 4, which resets g0
            // to page 1. After a title g2 is 1 and g0 survives; otherwise page 1 is chosen. A
            // command added before this point must shift the number.
            pgc.pre_commands.push_back(navcmd::GoToIf(g2, 1, 5));
            pgc.pre_commands.push_back(navcmd::SetRegister(g0, 1));
            for (Menu* other : pages) {
                // With g0 at 3, the line for page 2 does not match and the one for page 3 links to
                // chain 3. The page number serves as chain number because the menus are pushed in
                // page order.
                if (other->page > 1) pgc.pre_commands.push_back(navcmd::LinkChainIf(g0, uint16_t(other->page), uint16_t(other->page)));
            }
            // Reached when no link was taken, so page 1 is the page shown and g0 has to say so.
            pgc.pre_commands.push_back(navcmd::SetRegister(g0, 1));
        } else {
            // Notes the page being shown, so that a title started from it can come back here.
            pgc.pre_commands.push_back(navcmd::SetRegister(navcmd::kReturnPageRegister, uint16_t(m->page)));
        }
        for (auto& p : _programs) {
            if (p->menu != m) continue;
            if (_remote_buttons && p->next != nullptr && p->next->menu != nullptr) pgc.next_pgc = uint16_t(p->next->menu->page);
            if (_remote_buttons && p->previous != nullptr && p->previous->menu != nullptr) pgc.prev_pgc = uint16_t(p->previous->menu->page);
            if (p->back != nullptr && p->back->menu != nullptr) pgc.go_up_pgc = uint16_t(p->back->menu->page);
        }
        set->menu_vobs.push_back(std::move(vob));
        CDiscAuth_Menu menu;
        menu.pgcs.push_back(std::move(pgc));
        set->menus.push_back(std::move(menu));
    }
    vmg.has_menu = 0;
    // On first play no title has set the mark yet, so the root menu opens at page 1.
    vmg.first_play_commands.push_back(has_menus ? navcmd::JumpTitleSetMenu(1, 1, navcmd::kRootMenu)
                                                : navcmd::JumpTitle(1));
    vts.push_back(std::move(set));
    return true;
}

// Needs the page numbers, stream paths and chapter numbers from Layout. It works in two passes:
// the first checks the highlight bitmaps, the second encodes the backgrounds and subpictures.
bool CDiscAuthorEngine::EncodeMenus() {
    // Every page's highlight bitmap is read and checked before anything is written: the subpicture
    // covers the disc's whole frame, so a bitmap of another size is refused, not stretched.
    struct Page {
        Menu* menu;
        bool pal;
        discmenu::SubpictureMenu subpicture;
    };
    std::vector<Page> pages;
    std::string error;
    for (auto& m : _menus) {
        if (m->page == 0) continue;
        const Video* background = m->background;
        bool pal = background->pal;
        if (background->picture) {
            // A picture has no standard of its own and takes that of a title. The first one found
            // will do, since Layout has refused a mix of PAL and NTSC.
            for (auto& v : _videos) {
                if (v->title > 0) {
                    pal = v->pal;
                    break;
                }
            }
        }
        if (m->bitmap_path.empty()) return Refuse(FormatText("menu page %d has no highlight bitmap", m->page));
        Page page{m.get(), pal, {}};
        page.subpicture.wide = m->wide;
        if (!discmenu::LoadHighlightBitmap(m->bitmap_path, &page.subpicture, &error)) return Refuse(error);
        const int frame_height = pal ? 576 : 480;
        if (page.subpicture.width != 720 || page.subpicture.height != frame_height) {
            return Refuse(FormatText("the highlight bitmap of menu page %d is %d x %d pixels; the disc's frame is "
                                     "720 x %d",
                                     m->page, page.subpicture.width, page.subpicture.height, frame_height) +
                          ": " + m->bitmap_path);
        }
        pages.push_back(std::move(page));
    }
    const std::string folder = MenuFolder();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return Refuse("cannot make " + folder + ": " + made.message());
    for (Page& entry : pages) {
        Menu* m = entry.menu;
        Video* background = m->background;
        if (background->picture) {
            discmenu::StillPicture picture;
            const auto standard = entry.pal ? discmenu::VideoStandard::kPal : discmenu::VideoStandard::kNtsc;
            if (!discmenu::LoadMenuPicture(background->video_path, standard, &picture, &error)) return Refuse(error);
            discmenu::StillMenuSettings settings;
            settings.standard = standard;
            settings.aspect = m->wide ? discmenu::DisplayAspect::k16x9 : discmenu::DisplayAspect::k4x3;
            settings.frames = std::max<int64_t>(background->frames, 1);
            if (!discmenu::WriteStillMenu(picture, settings, background->stream_path, &error)) return Refuse(error);
        }
        discmenu::SubpictureMenu& page = entry.subpicture;
        page.states = m->states;
        for (MenuItem* item : m->items) {
            discmenu::MenuButton button;
            button.left = item->left;
            button.top = item->top;
            button.right = item->right;
            button.bottom = item->bottom;
            button.up = item->up;
            button.down = item->down;
            button.to_left = item->to_left;
            button.to_right = item->to_right;
            const Program* target = item->target;
            if (target->menu != nullptr && target->menu->page > 0) {
                // From menu to menu a link to the page's chain is enough, while a chapter needs a
                // jump to its title. A target that is neither leaves the button's command at its
                // default.
                button.command = navcmd::LinkChain(uint16_t(target->menu->page));
            } else if (target->video != nullptr && target->video->title > 0) {
                button.command = navcmd::JumpChapter(uint8_t(target->video->title), uint16_t(std::max(target->chapter, 1)));
            }
            page.buttons.push_back(button);
        }
        if (!discmenu::WriteSubpictureFile(page, m->subpicture_path, &error)) return Refuse(error);
    }
    return true;
}

// Writes the parts one after the other into the target. The error string is also the failure flag,
// so it must be empty on entry. After a failed read or write the partial target is removed.
bool JoinFiles(const std::vector<std::string>& parts, const std::string& target, std::string* error) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = "cannot write " + target;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (const std::string& part : parts) {
        std::ifstream in;
        if (!fw::OpenFileStreamForReading(in, part)) {
            *error = "cannot read " + part;
            break;
        }
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            // The last read is usually short and ends the stream, but gcount still tells how many
            // bytes arrived. They are written before the loop tests the stream again.
            out.write(buffer.data(), in.gcount());
        }
        // Reaching the end also makes the stream false; bad() is true only for a real read error.
        if (in.bad()) {
            *error = "cannot read " + part;
            break;
        }
    }
    out.flush();
    // A failed write leaves the stream in its failed state, so one test after the flush covers all
    // writes. An earlier read error is kept, as it is the first cause.
    if (error->empty() && !out) *error = "cannot write " + target;
    if (!error->empty()) {
        // Closed before removal, because Windows does not delete a file that is open this way.
        out.close();
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        return false;
    }
    return true;
}

// Joins the menu VOBs that each "vos" file lists, in its order, into one file per domain, such as
// VTS_01_0.VOB for the first title set. A failure is both filed as an error and kept in _error:
// the first gives the code and the second the wording that FirstErrorIsAWrite looks at.
bool CDiscAuthorEngine::JoinMenuVobs() {
    const std::string folder = RootFolder() + "/VIDEO_TS/";
    auto join = [&](const CDiscAuth_WorkFiles& files, const std::string& name) {
        std::vector<std::string> parts;
        try {
            for (const WorkVob& vob : ReadVosFile(files.vos)) parts.push_back(vob.path);
        } catch (const WorkFileError& e) {
            Error(kAuthErrWorkFile, e.what(), 0, 0);
            return Refuse(e.what());
        }
        std::string error;
        if (!JoinFiles(parts, folder + name, &error)) {
            Error(kAuthErrJoin, (folder + name).c_str(), 0, 0);
            return Refuse(error);
        }
        return true;
    };
    if (vmg.has_menu == 1 && !vmg.menu_vobs.empty() && !join(vmg.files, "VIDEO_TS.VOB")) return false;
    for (size_t n = 0; n < vts.size(); ++n) {
        if (vts[n]->has_menus == 1 && !vts[n]->menu_vobs.empty() &&
            !join(vts[n]->menu_files, FormatText("VTS_%02d_0.VOB", int(n + 1)))) {
            return false;
        }
    }
    return true;
}

void CDiscAuthorEngine::RemoveWorkFiles() {
    const std::string root = RootFolder();
    RemoveFolderTree(root + "/vmgm");
    // Stops at the first number without a folder, so it relies on the folders being numbered
    // without gaps from 1.
    for (int n = 1; std::filesystem::exists(root + FormatText("/vts_%d", n)); ++n) RemoveFolderTree(root + FormatText("/vts_%d", n));
    RemoveFolderTree(MenuFolder());
    // The work copies of linear PCM sound ("name.Ntm") and the VOBU builder's "temp.tmp".
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/VIDEO_TS", error)) {
        const std::string name = entry.path().filename().string();
        // The length test has to come first: it keeps the positions counted back from the end
        // inside the name.
        const bool pcm_copy = name.size() > 3 && name.compare(name.size() - 2, 2, "tm") == 0 &&
                              std::isdigit(static_cast<unsigned char>(name[name.size() - 3])) &&
                              name[name.size() - 4] == '.';
        if (pcm_copy || name == "temp.tmp") {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// Multiplexing takes the most time: it runs the progress to 90, the steps after it to 100.
bool CDiscAuthorEngine::Report(int percent) {
    // The lower bound is the value already reached, so progress never runs backwards: 40 reported
    // after 90 stays 90. The result is false when a stop was requested or the callback returns
    // false.
    _progress = std::clamp(percent, _progress, 100);
    if (_stop_requested) return false;
    return !on_progress || on_progress(_progress);
}

int32_t CDiscAuthorEngine::SetProgress(int32_t status, int32_t total, int32_t done, const char* file) {
    if (CDiscAuth_Project::SetProgress(status, total, done, file) == 0) return 0;
    // Only status 6 moves the bar: 1000 of 4000 gives 22. The product is made in 64 bits, since a
    // done above 23,860,929 times 90 would overflow 32.
    if (status == 6 && total > 0 && !Report(int(int64_t(done) * 90 / total))) return 0;
    return 1;
}

std::string CDiscAuthorEngine::MenuFolder() const { return RootFolder() + "/DVDTmp/menus"; }

bool CDiscAuthorEngine::BuildDVDImage() {
    _error.clear();
    _write_refused = false;
    if (root_path.empty()) return Refuse("no folder is set for the disc");
    const std::string root = RootFolder();
    // A second make into the folder would mix its work files and VOBs with this one's.
    FolderLock lock(root);
    if (lock.InUse()) return Refuse(lock.LastError());
    // Built whole beside the old VIDEO_TS, with the work files, and only then put in its place: a
    // failed or stopped build leaves the old disc as it was and nothing of its own but the lines of
    // the mux error log, which stays in the disc's folder and grows over successive builds.
    AtomicFolder output(root + "/VIDEO_TS");
    if (!output.IsReady()) return Refuse(output.LastError());
    log_root = root;
    // The steps build their paths from this folder, so the swap sends all their output to the work
    // folder without their knowing.
    root_path = output.WorkFolder();
    const bool built = BuildInWorkFolder();
    // Put back before any return; otherwise the next build would take the work folder for the
    // disc's folder.
    root_path = root;
    log_root.clear();
    if (!built) {
        _write_refused = !_stop_requested && FirstErrorIsAWrite(GetError(1), _error);
        // Messages made during the build name files in the work folder. Each occurrence is
        // replaced, so that the user reads paths in the disc's own folder.
        for (size_t at; (at = _error.find(output.WorkFolder())) != std::string::npos;)
            _error.replace(at, output.WorkFolder().size(), root);
        return false;
    }
    if (!output.Commit()) return Refuse(output.LastError());
    // The result is ignored on purpose of order: the new disc is already in place, and a stop can
    // no longer undo it.
    Report(100);
    return true;
}

// Runs the steps in their fixed order and ends at the first that fails. Work files are removed
// only after the information files are made; after a failure they are left to the work folder's
// own cleanup.
bool CDiscAuthorEngine::BuildInWorkFolder() {
    stop = 0;
    _progress = 0;
    _stop_requested = false;
    // Errors from an earlier build must go, as any error on file after multiplexing fails this
    // one.
    ClearAllErrors();
    if (!Layout() || !EncodeMenus()) {
        Error(kAuthErrProject, _error.c_str(), 0, 0);
        return false;
    }
    // An error filed on the way fails the build even where the multiplexer went on past it: what
    // it wrote is not what the information files would promise.
    if (BuildDvdImageWorker(*this) == 0 || ErrorCount() > 0) {
        const std::string why = DescribeFirstError();
        return Refuse(why.empty() ? "the multiplexer failed" : why);
    }
    // Two cases share this line: a stop in Report leaves _error empty and gets the text "stopped",
    // while a failed join has already set its own reason, which is kept.
    if (!Report(92) || !JoinMenuVobs()) return _error.empty() ? Refuse("stopped") : false;
    if (!Report(96)) return Refuse("stopped");
    if (BuildInformationFiles(*this) == 0) {
        const std::string why = DescribeFirstError();
        return Refuse(why.empty() ? "the information files failed" : why);
    }
    RemoveWorkFiles();
    return true;
}

// Calls the worker directly: no folder lock is taken and Layout does not run here, so vmg and vts
// are used as they stand.
bool CDiscAuthorEngine::MuxOnlyVOB(const std::vector<std::string>& names) { return MuxOnlyVobWorker(names, *this) != 0; }

int32_t CDiscAuthorEngine::CheckVideoFile(const std::string& path) { return CheckVideoFileWorker(path); }

int32_t CDiscAuthorEngine::CheckAudioFile(const std::string& path, int32_t stream) {
    return CheckAudioFileWorker(path, stream);
}

}  // namespace fw
