/*
 * Collects the videos, menus, programs and links of a disc and compiles them into a DVD or video
 * CD image. Create sets the disc type first, since the checks of later calls depend on it;
 * StartCompile then runs the work on its own thread, IsCompileDone reports the end and GetDisc
 * hands out the result. Handles are plain pointers to objects held in the producer's lists, and
 * Owns tests them. The thread reads those lists without a lock, so they must stay unchanged while
 * it runs; errors pass between the threads under _lock.
 */
#include "disc/producer/disc_producer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "disc/access/disc_object.h"
#include "disc/access/image_disc.h"
#include "disc/author/engine/author_engine.h"
#include "disc/content/data_track.h"
#include "disc/producer/video_cd.h"
#include "disc/producer/video_cd_stream.h"
#include "platform/object/utf.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/files.h"

namespace fw {

namespace fs = std::filesystem;

// What a link can lead to. The virtual destructor makes the type polymorphic, which lets the
// compile tell a Menu from a Program with dynamic_cast.
struct DiscProducer::Target {
    virtual ~Target() = default;
};

struct DiscProducer::Video {
    std::string video_path, audio_path;
    // A length in frames at the video's own rate, not in seconds: 250 frames are 10 seconds at 25
    // frames a second.
    int64_t frames = 0;
    bool lpcm = false;
};

struct DiscProducer::Menu : DiscProducer::Target {
    int buttons = 0;
    Video* background = nullptr;
    bool wide = false;
    std::string bitmap_path;
    std::array<std::array<uint32_t, 4>, 3> colours{};
    std::array<std::array<uint8_t, 4>, 3> alphas{};
    // Tell which highlight states were given, so that the DVD compile passes on just those and
    // leaves the engine's own values for the others.
    std::array<bool, 3> colours_set{}, alphas_set{};
    Program* program = nullptr;  // the program that shows the page
    // The items are owned by the producer's _items. Video CD choices and DVD buttons are made in
    // this order.
    std::vector<MenuItem*> items;
    Program* default_play = nullptr;
};

// Shows either a menu or a stretch of a video: one of the two pointers is set and the other stays
// null. A menu's program leaves start and frames at 0, and a null link means that none was given.
struct DiscProducer::Program : DiscProducer::Target {
    Video* video = nullptr;
    Menu* menu = nullptr;
    int64_t start = 0, frames = 0;
    Target* next = nullptr;
    Target* previous = nullptr;
    Target* back = nullptr;
};

struct DiscProducer::MenuItem {
    Menu* menu = nullptr;
    Program* target = nullptr;
    // Set once SetMenuItemLink has supplied the rectangle and neighbours; until then the numbers
    // below are just zeros and are not passed to the engine.
    bool linked = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    int up = 0, down = 0, to_left = 0, to_right = 0;
};

namespace {

// A volume name as a disc's file system takes it: upper-case letters, digits and underscores.
std::string VolumeIdentifier(const std::string& name) {
    std::string id;
    // Taken as unsigned char, because std::isalnum is undefined for negative values. Characters
    // outside the two tests are dropped, so "My Film: Part-1" becomes MY_FILM_PART_1.
    for (unsigned char c : name) {
        if (id.size() == 32) break;
        if (std::isalnum(c)) id += char(std::toupper(c));
        else if (c == ' ' || c == '_' || c == '-' || c == '.') id += '_';
    }
    return id.empty() ? "DVD_VIDEO" : id;
}

// The items a menu page can hold: its own buttons, then its previous-page, next-page and return
// items; a DVD menu holds 36 at most.
constexpr int kPageItems = 3, kMostMenuItems = 36;
int MostItems(const DiscProducer::Menu& menu) {
    // A menu of 5 buttons can hold 8 items, one of 35 stops at 36.
    return std::min(menu.buttons + kPageItems, kMostMenuItems);
}

}  // namespace

// Makes a new disc object on each call; this class itself keeps just the image's path and figures.
ComPtr<disc::IDisc> TobrinDiscBase::Open() const {
    ComPtr<disc::TImageDisc> image(new disc::TImageDisc);
    image->FileName = _image_path;
    return ComPtr<disc::IDisc>(image.Get());
}

DiscProducer::DiscProducer() = default;

// The thread works on this object, so it has to end before the members go. Stopping first shortens
// the wait, and destroying a thread that is still joinable would end the process.
DiscProducer::~DiscProducer() {
    StopCompile();
    if (_thread.joinable()) _thread.join();
}

// Returns 0 so that a failing call can pass the result straight on. The lock is needed because the
// compile thread reports here too; a later failure replaces an earlier one.
int DiscProducer::Fail(int code, const std::string& why) {
    std::lock_guard<std::mutex> hold(_lock);
    _error = code;
    _error_text = why;
    return 0;
}

int DiscProducer::GetLastError() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _error;
}

std::string DiscProducer::GetLastErrorText() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _error_text;
}

bool DiscProducer::Create(int disc_type) {
    if (disc_type != kProducerDVD && disc_type != kProducerVCD && disc_type != kProducerSVCD) {
        Fail(kProducerErrDiscType, "unknown disc type " + std::to_string(disc_type));
        return false;
    }
    _type = disc_type;
    return true;
}

void DiscProducer::SetPrevNextRemoteButtonSupport(int on) { _remote_buttons = on != 0; }

// Compares addresses and does not look into the object, so a foreign pointer can be tested as
// well; null is not owned. A Target* matches because Target lies at the start of Menu and Program,
// which another base class placed before it would change.
bool DiscProducer::Owns(const void* handle) const {
    if (!handle) return false;
    auto in = [handle](const auto& list) {
        return std::any_of(list.begin(), list.end(), [handle](const auto& p) { return p.get() == handle; });
    };
    return in(_videos) || in(_menus) || in(_programs) || in(_items);
}

// Checks everything before the video is stored, so a refused call leaves the lists as they were.
// The duration is in frames. A separate sound file is accepted for a DVD only.
DiscProducer::Video* DiscProducer::CreateVideo(const std::string& video, const std::string& audio, int64_t duration,
                                               int, int lpcm, int) {
    std::error_code ec;
    if (video.empty() || !fs::is_regular_file(video, ec)) {
        Fail(kProducerErrVideoFile, "the video file " + video + " does not exist");
        return nullptr;
    }
    if (_type != kProducerDVD && !audio.empty()) {
        Fail(kProducerErrAudioFile, "a video CD's video carries its sound: " + audio + " cannot be added");
        return nullptr;
    }
    if (!audio.empty() && !fs::is_regular_file(audio, ec)) {
        Fail(kProducerErrAudioFile, "the sound file " + audio + " does not exist");
        return nullptr;
    }
    if (duration <= 0) {
        Fail(kProducerErrArgument, "the video " + video + " has no duration");
        return nullptr;
    }
    if (_type != kProducerDVD) {
        // The refusal comes back as text, and an empty one lets the stream in.
        if (const std::string refusal = vcd::StreamRefusal(video, _type == kProducerSVCD); !refusal.empty()) {
            Fail(kProducerErrArgument, refusal);
            return nullptr;
        }
    }
    auto v = std::make_unique<Video>();
    v->video_path = video;
    v->audio_path = audio;
    v->frames = duration;
    v->lpcm = lpcm != 0;
    _videos.push_back(std::move(v));
    // The pointer stays valid when the list grows, because only the unique_ptr moves and not the
    // object it holds.
    return _videos.back().get();
}

DiscProducer::Menu* DiscProducer::CreateMenu(int buttons, Video* background, int, int wide) {
    // Owns also turns down a null background, so a stored menu has a video that both compiles can
    // use without a test.
    if (buttons < 1 || buttons > 36 || !Owns(background)) {
        Fail(kProducerErrArgument, "a menu takes 1 to 36 buttons and a background video");
        return nullptr;
    }
    auto m = std::make_unique<Menu>();
    m->buttons = buttons;
    m->background = background;
    m->wide = wide != 0;
    _menus.push_back(std::move(m));
    return _menus.back().get();
}

int DiscProducer::SetMenuHighlightBitmap(Menu* menu, const std::string& path) {
    std::error_code ec;
    if (!Owns(menu)) return Fail(kProducerErrArgument, "not a menu of this disc");
    if (!fs::is_regular_file(path, ec)) return Fail(kProducerErrArgument, "the highlight bitmap " + path + " does not exist");
    menu->bitmap_path = path;
    return 1;
}

// The state is an index into the three sets of colours; a second call for the same state replaces
// the first.
int DiscProducer::SetMenuHighlightColor(Menu* menu, int state, const std::array<uint32_t, 4>& colours) {
    if (!Owns(menu) || state < 0 || state > 2) return Fail(kProducerErrArgument, "a highlight state is 0, 1 or 2");
    menu->colours[size_t(state)] = colours;
    menu->colours_set[size_t(state)] = true;
    return 1;
}

int DiscProducer::SetMenuHighlightAlpha(Menu* menu, int state, const std::array<uint8_t, 4>& alphas) {
    if (!Owns(menu) || state < 0 || state > 2) return Fail(kProducerErrArgument, "a highlight state is 0, 1 or 2");
    menu->alphas[size_t(state)] = alphas;
    menu->alphas_set[size_t(state)] = true;
    return 1;
}

DiscProducer::Program* DiscProducer::CreateProgramForMenu(Menu* menu) {
    if (!Owns(menu)) {
        Fail(kProducerErrArgument, "not a menu of this disc");
        return nullptr;
    }
    // A menu has one program at most, so a repeated call returns the one already made.
    if (menu->program) return menu->program;
    auto p = std::make_unique<Program>();
    p->menu = menu;
    menu->program = p.get();
    _programs.push_back(std::move(p));
    return _programs.back().get();
}

DiscProducer::Program* DiscProducer::CreateProgramForVideo(Video* video, int64_t start, int64_t duration) {
    // The stretch may end exactly with the video: of 1000 frames, start 900 with duration 100 is
    // accepted and with 101 refused.
    if (!Owns(video) || start < 0 || duration <= 0 || start + duration > video->frames) {
        Fail(kProducerErrArgument, "a program lies within its video");
        return nullptr;
    }
    auto p = std::make_unique<Program>();
    p->video = video;
    p->start = start;
    p->frames = duration;
    _programs.push_back(std::move(p));
    return _programs.back().get();
}

// The order of these calls is the order of the buttons. The target is a program, so a button that
// leads to another menu needs that menu's program.
DiscProducer::MenuItem* DiscProducer::CreateMenuItem(Menu* menu, Program* program) {
    if (!Owns(menu) || !Owns(program)) {
        Fail(kProducerErrArgument, "a menu item joins a menu of this disc to one of its programs");
        return nullptr;
    }
    if (int(menu->items.size()) >= MostItems(*menu)) {
        Fail(kProducerErrArgument, "the menu has " + std::to_string(menu->buttons) + " buttons");
        return nullptr;
    }
    auto item = std::make_unique<MenuItem>();
    item->menu = menu;
    item->target = program;
    menu->items.push_back(item.get());
    _items.push_back(std::move(item));
    return _items.back().get();
}

int DiscProducer::SetMenuItemLink(MenuItem* item, int left, int top, int right, int bottom, int up, int down,
                                  int to_left, int to_right) {
    if (!Owns(item)) return Fail(kProducerErrArgument, "not a menu item of this disc");
    // The page's previous, next and return items may not exist yet: the compile checks that every
    // neighbour is made.
    const int count = MostItems(*item->menu);
    // The range is that of the items the menu may still get: with 4 buttons, 0 to 7 pass here even
    // if only 4 items exist so far.
    for (int n : {up, down, to_left, to_right})
        if (n < 0 || n > count) return Fail(kProducerErrArgument, "a neighbour is a button of the same menu");
    // Nothing has been stored up to here, so a refused call keeps the item's earlier values; an
    // accepted one replaces them all and keeps the menu and target.
    if (left < 0 || top < 0 || right <= left || bottom <= top)
        return Fail(kProducerErrArgument, "a button's rectangle is empty");
    *item = MenuItem{item->menu, item->target, true, left, top, right, bottom, up, down, to_left, to_right};
    return 1;
}

int DiscProducer::SetMenuDefaultPlayItem(Menu* menu, Program* program) {
    if (!Owns(menu) || !Owns(program)) return Fail(kProducerErrArgument, "not a menu or program of this disc");
    // The video CD compile turns this into the default choice of the menu's descriptor.
    menu->default_play = program;
    return 1;
}

// The conversion to the base needs the complete types, which are defined in this source file. A
// null pointer stays null.
DiscProducer::Target* DiscProducer::AsTarget(Program* program) const { return program; }
DiscProducer::Target* DiscProducer::AsTarget(Menu* menu) const { return menu; }

// The one place where links are stored, for all six public setters. A null target is allowed and
// clears the link.
int DiscProducer::SetLink(Program* program, Link link, Target* target) {
    if (!Owns(program) || (target && !Owns(target))) return Fail(kProducerErrArgument, "not a program of this disc");
    (link == Link::kNext ? program->next : link == Link::kPrevious ? program->previous : program->back) = target;
    return 1;
}

int DiscProducer::SetProgramNextTarget(Program* program, Program* target) { return SetLink(program, Link::kNext, AsTarget(target)); }
int DiscProducer::SetProgramNextTarget(Program* program, Menu* target) { return SetLink(program, Link::kNext, AsTarget(target)); }
int DiscProducer::SetProgramPrevTarget(Program* program, Program* target) { return SetLink(program, Link::kPrevious, AsTarget(target)); }
int DiscProducer::SetProgramPrevTarget(Program* program, Menu* target) { return SetLink(program, Link::kPrevious, AsTarget(target)); }
int DiscProducer::SetProgramReturnTarget(Program* program, Program* target) { return SetLink(program, Link::kReturn, AsTarget(target)); }
int DiscProducer::SetProgramReturnTarget(Program* program, Menu* target) { return SetLink(program, Link::kReturn, AsTarget(target)); }

int DiscProducer::AddProgramToPlayList(Program* program, int) {
    if (!Owns(program)) return Fail(kProducerErrArgument, "not a program of this disc");
    // The same program may be added more than once.
    _play_list.push_back(program);
    return 1;
}

void DiscProducer::SetRootDir(const std::string& folder, int) {
    // Trailing separators are cut off, but a root of a single "/" is kept: "/discs/" becomes
    // "/discs".
    _root = folder;
    while (_root.size() > 1 && (_root.back() == '/' || _root.back() == '\\')) _root.pop_back();
}

void DiscProducer::SetDiscVolumeName(const std::string& name) { _volume = name; }

// Each disc type has its own folder below the root, so compiling one does not replace another: a
// root of /discs gives /discs/DVD for a DVD.
std::string DiscProducer::DiscFolder() const {
    const char* sub = _type == kProducerVCD ? "VCD" : _type == kProducerSVCD ? "SVCD" : "DVD";
    return (fs::path(_root) / sub).string();
}

// Returns as soon as the thread runs. A result of 1 says that the compile began, not that it
// succeeded; IsCompileDone tells the rest.
int DiscProducer::StartCompile() {
    if (_type < 0) return Fail(kProducerErrDiscType, "the producer was not created for a disc type");
    if (_running.load()) return Fail(kProducerErrBusy, "a compile runs already");
    if (_root.empty()) return Fail(kProducerErrRootDir, "no root folder was given");
    // A disc that opens on its menu has no play list of its own: its menus' buttons lead to the rest.
    const bool has_buttons =
        std::any_of(_menus.begin(), _menus.end(), [](const auto& m) { return !m->items.empty(); });
    if (_play_list.empty() && !has_buttons) return Fail(kProducerErrNothingToPlay, "the play list is empty");
    // An earlier compile may have ended without being joined, and assigning to a thread that is
    // still joinable would end the process.
    if (_thread.joinable()) _thread.join();
    {
        std::lock_guard<std::mutex> hold(_lock);
        _error = 0;
        _error_text.clear();
    }
    // Pointers that GetDisc returned earlier become invalid here.
    _disc.reset();
    _stop = false;
    _done = false;
    _progress = 0;
    // Set before the thread starts, so that a second StartCompile is refused even if the first has
    // not got going yet.
    _running = true;
    _thread = std::thread([this] { Compile(); });
    return 1;
}

// Returns 1 for a failed compile as well; the error then holds its code, or 0 on success. While
// the compile runs, both are 0.
int DiscProducer::IsCompileDone(int& error, int) {
    if (!_done.load()) {
        error = 0;
        return 0;
    }
    if (_thread.joinable()) _thread.join();
    error = GetLastError();
    return 1;
}

// The flag is set before the engine is looked up, and CompileDvd publishes the engine before it
// tests the flag. A stop that falls between the two therefore either reaches the engine or is seen
// in the flag.
void DiscProducer::StopCompile() {
    _stop = true;
    if (auto* engine = static_cast<CDiscAuthorEngine*>(_engine.load())) engine->StopCompile();
}

// Ends a compile, successful or not. The error is stored before _done is set, so a caller that
// sees the end also finds the reason.
void DiscProducer::Finish(int error, const std::string& why) {
    if (error) {
        // A failure in the folder that is being built names the disc folder it was to become.
        std::string told = why;
        // Each search starts again at the beginning of the text, so the disc folder's name must
        // not contain the name of the folder being built, or the loop would not end.
        if (!_building.empty())
            for (size_t at; (at = told.find(_building)) != std::string::npos;)
                told.replace(at, _building.size(), DiscFolder());
        Fail(error, told);
    } else {
        _progress = 100;
    }
    _building.clear();
    _running = false;
    _done = true;
}

// The body of the compile thread. Both branches have to reach Finish on each way out, since it
// clears _running and sets _done.
void DiscProducer::Compile() {
    if (_type == kProducerDVD) CompileDvd();
    else CompileVideoCd();
}

namespace {

// The frame rate of the first sequence header: true for 25 frames a second.
bool IsPal(const std::string& path) {
    std::ifstream in;
    if (!fw::OpenFileStreamForReading(in, path)) return false;
    std::vector<uint8_t> head(1 << 16);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const size_t got = size_t(in.gcount());
    for (size_t i = 0; i + 8 <= got; ++i)
        if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB3) return (head[i + 7] & 0x0F) == 3;
    return true;
}

// Playing a stretch starts at the group of pictures that holds its first frame; in the first
// group, at the track's first pack, which holds the stream's headers.
int64_t EntryPack(const std::vector<vcd::GroupStart>& starts, int64_t frame) {
    int64_t pack = 0;
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i].picture <= frame) pack = starts[i].pack;
    return pack;
}

}  // namespace

// Makes the root and an empty folder for the new disc. On failure it has already called Finish, so
// the caller just returns when it gets null. The lock goes to the caller, to be held for the whole
// compile.
std::unique_ptr<AtomicFolder> DiscProducer::BeginFolder(std::unique_ptr<FolderLock>* lock) {
    std::error_code ec, made;
    fs::create_directories(_root, made);
    if (!fs::is_directory(_root, ec)) {
        // The two error codes are kept apart because the test of the folder overwrites ec. If
        // creating reported no error and there is still no folder, something else bears that name.
        if (!made)
            made = std::make_error_code(std::errc::not_a_directory);
        Finish(kProducerErrRootDir, "cannot make the folder " + _root + ": " + made.message());
        return nullptr;
    }
    // With _root_held set no lock is taken here, and the caller's pointer stays null.
    if (!_root_held)
        *lock = std::make_unique<FolderLock>(_root);
    if (*lock && (*lock)->InUse()) {
        Finish(kProducerErrBusy, (*lock)->LastError());
        return nullptr;
    }
    // The name is remembered as soon as it is known, so that Finish can replace it in any later
    // message.
    auto folder = std::make_unique<AtomicFolder>(DiscFolder());
    if (folder->IsReady())
        _building = folder->NewFolder();
    if (!folder->IsReady() || !fs::create_directory(folder->NewFolder(), ec)) {
        Finish(kProducerErrRootDir, folder->IsReady() ? "cannot make the folder " + folder->NewFolder() : folder->LastError());
        return nullptr;
    }
    return folder;
}

// The disc object made during the compile names the image in the temporary folder. After the
// commit it is made anew with the final path and the same sector count; if the commit fails it is
// dropped.
bool DiscProducer::CommitFolder(AtomicFolder& folder, const std::string& image_name) {
    if (!folder.Commit()) {
        _disc.reset();
        Finish(kProducerErrImage, folder.LastError());
        return false;
    }
    if (_disc) _disc = std::make_unique<TobrinDiscBase>(_type, (fs::path(DiscFolder()) / image_name).string(), _disc->Sectors());
    return true;
}

// Gives each used video a track, lists the entry points, makes a descriptor for each page and
// stretch, and writes the image. Descriptors refer to entries and to each other by index, so both
// lists must be complete before the first descriptor is made.
void DiscProducer::CompileVideoCd() {
    // The disc's folder is built whole beside the old one and replaces it only when finished.
    std::unique_ptr<FolderLock> lock;
    // Declared after the lock and so destroyed before it: the root is still locked when the folder
    // object goes.
    const auto output = BeginFolder(&lock);
    if (!output) return;
    const fs::path folder = output->NewFolder();
    std::error_code ec;
    vcd::Disc disc;
    disc.super = _type == kProducerSVCD;
    disc.volume = VolumeIdentifier(_volume.empty() ? (disc.super ? "SUPERVCD" : "VIDEOCD") : _volume);
    // A track for each video used, in the order made.
    std::map<const Video*, int> track_of;
    std::map<int, std::vector<vcd::GroupStart>> groups;
    // Returns the video's track index and adds the track on first use, with an entry at its very
    // start; -1 means that no group of pictures was found.
    auto use = [&](const Video* v) -> int {
        auto found = track_of.find(v);
        if (found != track_of.end()) return found->second;
        std::string why;
        auto starts = vcd::FindGroupStarts(v->video_path, &why);
        if (starts.empty()) return -1;
        const bool pal = IsPal(v->video_path);
        const int t = int(disc.tracks.size());
        // Frames become seconds at the video's own rate: 250 frames are 10 seconds for PAL, 300
        // frames are 10.01 seconds otherwise.
        disc.tracks.push_back({v->video_path, pal, double(v->frames) / (pal ? 25.0 : 30000.0 / 1001.0), 0, 0});
        groups[t] = std::move(starts);
        disc.entries.push_back({t, 0});
        return track_of[v] = t;
    };
    // Videos that no program or menu shows get no track. After this loop a lookup in track_of
    // finds each video that is used below.
    for (const auto& v : _videos) {
        const bool used = std::any_of(_programs.begin(), _programs.end(), [&](const auto& p) { return p->video == v.get(); }) ||
                          std::any_of(_menus.begin(), _menus.end(), [&](const auto& m) { return m->background == v.get(); });
        if (used && use(v.get()) < 0) return Finish(kProducerErrAuthoring, v->video_path + " holds no MPEG pictures");
    }
    // An entry at each stretch's start, in the order of the disc.
    for (const auto& p : _programs)
        if (p->video) disc.entries.push_back({track_of[p->video], EntryPack(groups[track_of[p->video]], p->start)});
    // Sorting has to come first, because std::unique removes only equal neighbours. Two programs
    // that start in the same group thus share one entry.
    std::sort(disc.entries.begin(), disc.entries.end(),
              [](const vcd::Entry& a, const vcd::Entry& b) { return std::tie(a.track, a.pack) < std::tie(b.track, b.pack); });
    disc.entries.erase(std::unique(disc.entries.begin(), disc.entries.end(),
                                   [](const vcd::Entry& a, const vcd::Entry& b) { return a.track == b.track && a.pack == b.pack; }),
                       disc.entries.end());
    // A descriptor for each menu page and each stretch of video; the first is where playing starts.
    std::vector<Target*> order;
    // A menu and the program that shows it count as one and share a descriptor, so links to either
    // lead to the same page.
    auto owner = [](Target* t) -> Target* {
        if (auto* p = dynamic_cast<Program*>(t); p && p->menu) return p->menu;
        return t;
    };
    auto add = [&](Target* t) {
        t = owner(t);
        if (std::find(order.begin(), order.end(), t) == order.end()) order.push_back(t);
    };
    // The start of the play list comes first; without a play list the disc opens on the first
    // menu. Items that are already in the order are not added twice.
    if (!_play_list.empty()) add(_play_list.front());
    for (const auto& m : _menus) add(m.get());
    for (const auto& p : _programs) add(p.get());
    // Gives a descriptor's place in the order, with -1 for no target.
    auto index_of = [&](Target* t) -> int {
        if (!t) return -1;
        auto found = std::find(order.begin(), order.end(), owner(t));
        return found == order.end() ? -1 : int(found - order.begin());
    };
    // Unlinked stretches play on into the next of the play list.
    std::map<Target*, Target*> play_on;
    // When a program stands in the list more than once, its last place that has a successor
    // decides: A, B, A, C makes A play on into C and B into A.
    for (size_t i = 0; i + 1 < _play_list.size(); ++i) play_on[owner(_play_list[i])] = _play_list[i + 1];
    for (Target* t : order) {
        vcd::Descriptor d;
        const Program* links = nullptr;
        if (auto* m = dynamic_cast<Menu*>(t)) {
            d.selection = true;
            // Track 1 of a video CD holds its data, so the video with index 0 is play item 2.
            d.items.push_back(uint16_t(2 + track_of[m->background]));
            for (const MenuItem* item : m->items) d.choices.push_back(index_of(item->target));
            d.default_choice = index_of(m->default_play);
            links = m->program;
        } else {
            auto* p = static_cast<Program*>(t);
            const int track = track_of[p->video];
            const vcd::Entry entry{track, EntryPack(groups[track], p->start)};
            const auto at = std::find_if(disc.entries.begin(), disc.entries.end(),
                                         [&](const vcd::Entry& e) { return e.track == track && e.pack == entry.pack; });
            // Entries are numbered from 100, so the fourth one is item 103. The search finds its
            // entry, because the same pack was added for this stretch above and removing
            // duplicates kept one of each.
            d.items.push_back(uint16_t(100 + (at - disc.entries.begin())));
            // Rounded to the nearest second: at 25 frames a second, 130 frames (5.2 s) give 5 and
            // 140 frames (5.6 s) give 6.
            d.seconds = int(double(p->frames) / (disc.tracks[size_t(track)].pal ? 25.0 : 30000.0 / 1001.0) + 0.5);
            links = p;
        }
        if (links) {
            d.previous = index_of(links->previous);
            d.next = index_of(links->next);
            d.back = index_of(links->back);
        }
        // A next link that was set explicitly wins over the order of the play list.
        if (d.next < 0 && play_on.count(t)) d.next = index_of(play_on[t]);
        disc.descriptors.push_back(std::move(d));
    }
    std::string why;
    const fs::path cue = folder / kCueName;
    const bool written = vcd::WriteImage(disc, (folder / kBinName).string(), cue.string(), &why, [this](int percent) {
        // Held at 99 until the folder is in place; Finish reports 100.
        _progress = std::min(percent, 99);
        return !_stop.load();
    });
    // Tested before the result of writing, since a stop also makes the writer fail and would
    // otherwise be reported as an image error.
    if (_stop.load()) return Finish(kProducerErrStopped, "the compile was stopped");
    if (!written) return Finish(kProducerErrImage, why);
    // A raw CD sector has 2352 bytes, so a file of 2352000 bytes is 1000 sectors.
    _disc = std::make_unique<TobrinDiscBase>(_type, cue.string(), int64_t(fs::file_size(folder / kBinName, ec) / 2352));
    if (!CommitFolder(*output, kCueName)) return;
    Finish(0, "");
}

// Rebuilds the producer's objects in an authoring engine, lets it write the DVD structure, and
// packs that into an image. The three maps lead from each producer object to its engine
// counterpart, so an object has to be made there before anything refers to it.
void DiscProducer::CompileDvd() {
    // The disc's folder (VIDEO_TS, AUDIO_TS and the image) is built whole beside the old one and
    // replaces it only when finished.
    std::unique_ptr<FolderLock> lock;
    const auto output = BeginFolder(&lock);
    if (!output) return;
    const fs::path folder = output->NewFolder();
    std::error_code ec;

    CDiscAuthorEngine engine;
    engine.SetRootDir(folder.string());
    engine.SetPrevNextRemoteButtonSupport(_remote_buttons);
    std::map<const Video*, CDiscAuthorEngine::Video*> videos;
    std::map<const Program*, CDiscAuthorEngine::Program*> programs;
    std::map<const Menu*, CDiscAuthorEngine::Menu*> menus;
    // Makes the engine's video on first use, so a video shared by several programs and menus is
    // made once and an unused one not at all.
    auto video_of = [&](const Video* v) -> CDiscAuthorEngine::Video* {
        auto found = videos.find(v);
        if (found != videos.end()) return found->second;
        auto* made = engine.CreateVideo(v->video_path, v->audio_path, v->frames, v->lpcm);
        return videos[v] = made;
    };
    // Menus first, then every program in the order made, so that chapters keep their order.
    for (const auto& m : _menus) {
        auto* background = video_of(m->background);
        if (!background) return Finish(kProducerErrAuthoring, engine.LastError());
        // The engine's page holds every item made on it, the page and return items included.
        auto* made = engine.CreateMenu(std::max(m->buttons, int(m->items.size())), background, m->wide);
        if (!made) return Finish(kProducerErrAuthoring, engine.LastError());
        if (!m->bitmap_path.empty() && !engine.SetMenuHighlightBitmap(made, m->bitmap_path))
            return Finish(kProducerErrAuthoring, engine.LastError());
        for (int state : {2, 1, 0}) {
            if (m->colours_set[size_t(state)] && !engine.SetMenuHighlightColor(made, state, m->colours[size_t(state)]))
                return Finish(kProducerErrAuthoring, engine.LastError());
            if (m->alphas_set[size_t(state)] && !engine.SetMenuHighlightAlpha(made, state, m->alphas[size_t(state)]))
                return Finish(kProducerErrAuthoring, engine.LastError());
        }
        menus[m.get()] = made;
    }
    // Gives a result only after the loop below has filled the programs map; null means that the
    // menu has no program.
    auto menu_program = [&](const Menu* m) -> CDiscAuthorEngine::Program* {
        if (m->program) return programs[m->program];
        return nullptr;
    };
    for (const auto& p : _programs) {
        CDiscAuthorEngine::Program* made = nullptr;
        if (p->menu) {
            made = engine.CreateProgramForMenu(menus[p->menu]);
        } else {
            auto* video = video_of(p->video);
            if (!video) return Finish(kProducerErrAuthoring, engine.LastError());
            made = engine.CreateProgramForVideo(video, p->start, p->frames);
        }
        if (!made) return Finish(kProducerErrAuthoring, engine.LastError());
        programs[p.get()] = made;
    }
    // A menu that is a link's target but has no program of its own is shown through one made now.
    auto target_of = [&](Target* t) -> CDiscAuthorEngine::Program* {
        if (!t) return nullptr;
        if (auto* program = dynamic_cast<Program*>(t)) return programs[program];
        auto* menu = dynamic_cast<Menu*>(t);
        if (auto* shown = menu_program(menu)) return shown;
        // The new program is also added to _programs and noted in the menu, so a second link to
        // this menu finds it again.
        return programs[CreateProgramForMenu(menu)] = engine.CreateProgramForMenu(menus[menu]);
    };
    for (const auto& m : _menus) {
        for (const MenuItem* item : m->items) {
            // SetMenuItemLink accepts numbers for items still to come; now they must exist. On a
            // menu of 4 buttons with no further items a neighbour of 5 passed there and fails
            // here.
            for (int n : {item->up, item->down, item->to_left, item->to_right})
                if (item->linked && n > int(m->items.size()))
                    return Finish(kProducerErrArgument, "a button's neighbour " + std::to_string(n) + " is not on its menu");
        }
        for (const MenuItem* item : m->items) {
            auto* made = engine.CreateMenuItem(menus[m.get()], programs[item->target]);
            if (!made) return Finish(kProducerErrAuthoring, engine.LastError());
            if (item->linked &&
                !engine.SetMenuItemLink(made, item->left, item->top, item->right, item->bottom, item->up, item->down,
                                        item->to_left, item->to_right))
                return Finish(kProducerErrAuthoring, engine.LastError());
        }
    }
    // Goes by index and reads the size anew each time, because target_of may append to _programs
    // during the loop, which would invalidate iterators. A program appended this way is visited
    // too, but has no links.
    for (size_t i = 0; i < _programs.size(); ++i) {
        Program* p = _programs[i].get();
        auto* made = programs[p];
        if (p->next) engine.SetProgramNextTarget(made, target_of(p->next));
        if (p->previous) engine.SetProgramPrevTarget(made, target_of(p->previous));
        if (p->back) engine.SetProgramReturnTarget(made, target_of(p->back));
    }
    for (Program* p : _play_list) engine.AddProgramToPlayList(programs[p]);

    engine.on_progress = [this](int percent) {
        // The engine's work fills the first 90 percent, so its 50 shows as 45; writing the image
        // takes the rest. Returning false asks the engine to stop.
        _progress = percent * 9 / 10;
        return !_stop.load();
    };
    // Lets StopCompile reach the engine while it builds. The pointer is cleared right afterwards,
    // because the engine is a local object and ends with this function.
    _engine = &engine;
    const bool built = !_stop.load() && engine.BuildDVDImage();
    _engine = nullptr;
    if (_stop.load()) return Finish(kProducerErrStopped, "the compile was stopped");
    // A disk that takes no more of the disc's files fails the image, not its structure.
    if (!built) return Finish(engine.WriteRefused() ? kProducerErrImage : kProducerErrAuthoring, engine.LastError());
    // Has to exist before the image is written, as its tree is one of the two added there.
    fs::create_directories(folder / "AUDIO_TS", ec);
    if (!WriteImage(folder.string(), {(folder / "AUDIO_TS").string(), (folder / "VIDEO_TS").string()})) return;
    if (!CommitFolder(*output, kImageName)) return;
    Finish(0, "");
}

// Packs the folder trees into one image file inside the given folder. On false it has already
// called Finish, so the caller only returns.
bool DiscProducer::WriteImage(const std::string& folder, const std::vector<std::string>& trees) {
    const std::string image = (fs::path(folder) / kImageName).string();
    disc::content::TDataTrack track;
    track.FileSystems = 0x101;  // ISO 9660 and UDF, as DVD players read them
    track.VolumeIdentifier = Utf8ToUtf16(VolumeIdentifier(_volume));
    for (const std::string& tree : trees) track.Root().AddFolderTree(Utf8ToUtf16(tree));
    try {
        track.OpenTrack(0);
    } catch (const disc::VornException& error) {
        // The second parameter's text is used when there is one, otherwise the general message.
        const std::string why = error.Params.size() > 1 ? error.Params[1].text : error.what();
        Finish(kProducerErrImage, "the disc image cannot be made: " + why);
        return false;
    } catch (const std::exception& error) {
        Finish(kProducerErrImage, std::string("the disc image cannot be made: ") + error.what());
        return false;
    }
    std::string why;
    const bool written = track.WriteImageFile(image, [this](int64_t done, int64_t total) {
        // Adds the last tenth: 500 of 1000 gives 95. The finished file would give 100 and is held
        // at 99, which leaves 100 to Finish. A total of 0 is passed over to avoid dividing by it.
        if (total > 0) _progress = 90 + int(done * 10 / total) - (done == total ? 1 : 0);
        return !_stop.load();
    }, &why);
    if (_stop.load()) {
        Finish(kProducerErrStopped, "the compile was stopped");
        return false;
    }
    if (!written) {
        Finish(kProducerErrImage, why);
        return false;
    }
    // This path still lies in the folder being built; CommitFolder replaces it.
    _disc = std::make_unique<TobrinDiscBase>(_type, image, track.Length());
    return true;
}

// Returns the disc of the last compile or, when there is none, looks for an image already lying in
// the disc's folder. The producer keeps ownership, and the next StartCompile ends the pointer's
// validity.
TobrinDiscBase* DiscProducer::GetDisc() {
    if (_running.load()) {
        Fail(kProducerErrBusy, "the compile has not ended");
        return nullptr;
    }
    if (_disc) return _disc.get();
    const bool dvd = _type == kProducerDVD;
    const fs::path image = fs::path(DiscFolder()) / (dvd ? kImageName : kCueName);
    // A DVD has a single image file. A video CD is opened through its cue file, but its size is
    // that of the bin file beside it.
    const fs::path data = dvd ? image : fs::path(DiscFolder()) / kBinName;
    // A DVD image holds 2048 bytes for each sector, a raw CD image 2352.
    const int sector = dvd ? 2048 : 2352;
    std::error_code ec;
    const auto size = fs::file_size(data, ec);
    // A size that is not a whole number of sectors is refused, such as 2048100 bytes for a DVD. ec
    // still belongs to file_size when it is tested, because the last condition, which overwrites
    // it, is evaluated after it.
    if (_type < 0 || _root.empty() || ec || size == 0 || size % sector != 0 || !fs::is_regular_file(image, ec)) {
        Fail(kProducerErrNoImage, "there is no disc image in " + DiscFolder());
        return nullptr;
    }
    _disc = std::make_unique<TobrinDiscBase>(_type, image.string(), int64_t(size / sector));
    return _disc.get();
}

}  // namespace fw
