#pragma once

// The disc producer: the program describes a disc to it (videos, menu pages with their highlight
// and buttons, programs that play a stretch of a video or show a page, their links and a play
// list), names a root folder, and the producer compiles the disc there in the background: a DVD as
// ROOT/DVD/VIDEO_TS with the disc's image beside it, through the DVD authoring engine. `GetDisc`
// hands the compiled image to the recorder, also to a producer that was only given the root folder
// of an earlier compile.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disc/access/disc_interfaces.h"
#include "platform/object/com_ptr.h"

namespace fw {

// The disc types `Create` takes.
enum DiscProducerType : int { kProducerVCD = 0, kProducerSVCD = 1, kProducerDVD = 2 };

// The three states of a menu's highlight.
enum DVD_HL_STATE : int { DVD_HL_NORMAL = 0, DVD_HL_SELECTED = 1, DVD_HL_ACTIVATED = 2 };

// The producer's error codes, as `GetLastError` gives them.
inline constexpr int kProducerErrDiscType = -502;     // a disc type the producer does not make
inline constexpr int kProducerErrVideoFile = -503;    // a video file that does not exist
inline constexpr int kProducerErrAudioFile = -504;    // a sound file that does not exist
inline constexpr int kProducerErrArgument = -505;     // a handle or value the call cannot take
inline constexpr int kProducerErrAuthoring = -506;    // the disc's structure could not be built
inline constexpr int kProducerErrRootDir = -507;      // no root folder, or one that cannot be written
inline constexpr int kProducerErrImage = -508;        // the disc's image could not be written
inline constexpr int kProducerErrStopped = -509;      // the compile was stopped
inline constexpr int kProducerErrNoImage = -510;      // there is no compiled image in the root folder
inline constexpr int kProducerErrBusy = -511;         // a compile runs already
inline constexpr int kProducerErrNothingToPlay = -512;  // the play list is empty

// A compiled disc: the image file that the recorder writes.
class TobrinDiscBase {
public:
    TobrinDiscBase(int disc_type, std::string image_path, int64_t sectors)
        : _disc_type(disc_type), _image_path(std::move(image_path)), _sectors(sectors) {}
    int DiscType() const { return _disc_type; }
    // A plain ISO image for a DVD, a cue sheet for a video CD.
    const std::string& ImagePath() const { return _image_path; }
    // Sectors the disc takes.
    int64_t Sectors() const { return _sectors; }
    bool IsDvd() const { return _disc_type == kProducerDVD; }
    // A fresh disc object on the image for one write.
    ComPtr<disc::IDisc> Open() const;

private:
    int _disc_type;
    std::string _image_path;
    int64_t _sectors;
};

class AtomicFolder;
class FolderLock;

class DiscProducer {
public:
    struct Video;
    struct Menu;
    struct Program;
    struct MenuItem;
    // What a next, previous or return link leads to: a program or a menu page.
    struct Target;

    DiscProducer();
    ~DiscProducer();
    DiscProducer(const DiscProducer&) = delete;
    DiscProducer& operator=(const DiscProducer&) = delete;

    // 0 VCD, 1 SVCD, 2 DVD; false for another type.
    bool Create(int disc_type);
    void SetPrevNextRemoteButtonSupport(int on);

    // `duration` in frames; `audio` may be empty; `lpcm` 1 when the sound is linear PCM. Null, with
    // the error set, when a file does not exist.
    Video* CreateVideo(const std::string& video, const std::string& audio, int64_t duration, int reserved, int lpcm,
                       int reserved2);
    // `buttons` counts the page's own buttons; its previous-page, next-page and return items come on
    // top of them, up to the 36 a DVD menu holds.
    Menu* CreateMenu(int buttons, Video* background, int reserved, int wide);
    int SetMenuHighlightBitmap(Menu* menu, const std::string& path);
    // `colours` 0xBBGGRR, `alphas` 0-255, for the pixel values 0 to 3 of the highlight bitmap.
    int SetMenuHighlightColor(Menu* menu, int state, const std::array<uint32_t, 4>& colours);
    int SetMenuHighlightAlpha(Menu* menu, int state, const std::array<uint8_t, 4>& alphas);
    Program* CreateProgramForMenu(Menu* menu);
    Program* CreateProgramForVideo(Video* video, int64_t start, int64_t duration);
    MenuItem* CreateMenuItem(Menu* menu, Program* program);
    // The button's rectangle in frame pixels and the 1-based numbers of its neighbours.
    int SetMenuItemLink(MenuItem* item, int left, int top, int right, int bottom, int up, int down, int to_left,
                        int to_right);
    int SetMenuDefaultPlayItem(Menu* menu, Program* program);
    // Each link leads to a program or to a menu page.
    int SetProgramNextTarget(Program* program, Program* target);
    int SetProgramNextTarget(Program* program, Menu* target);
    int SetProgramPrevTarget(Program* program, Program* target);
    int SetProgramPrevTarget(Program* program, Menu* target);
    int SetProgramReturnTarget(Program* program, Program* target);
    int SetProgramReturnTarget(Program* program, Menu* target);
    int AddProgramToPlayList(Program* program, int reserved);
    // The folder the disc is compiled into (a trailing separator is dropped).
    void SetRootDir(const std::string& folder, int reserved);
    // The caller holds the root folder against other makes for as long as the compile runs, as
    // the make-disc panel holds its project folder: the compile then takes no lock of its own,
    // which the caller's would refuse as a make running already.
    void SetRootHeld(bool held) { _root_held = held; }
    void SetDiscVolumeName(const std::string& name);

    // Non-zero: the compile runs in the background.
    int StartCompile();
    // Non-zero once the compile has ended; `error` is then 0, or the error code of its failure.
    int IsCompileDone(int& error, int reserved);
    int GetCompileProgress() const { return _progress.load(); }
    // Stops a running compile; `IsCompileDone` then answers done, with the stop error.
    void StopCompile();
    int GetLastError() const;
    // What went wrong, in words, for the log.
    std::string GetLastErrorText() const;
    // The compiled disc of the root folder, or null (with the error set) when there is none.
    TobrinDiscBase* GetDisc();

    // The image's file name within the disc's folder: a DVD's ISO image, or a video CD's cue
    // sheet with its raw sectors beside it in "disc.bin".
    static constexpr const char* kImageName = "disc.iso";
    static constexpr const char* kCueName = "disc.cue";
    static constexpr const char* kBinName = "disc.bin";
    // ROOT/DVD, ROOT/VCD or ROOT/SVCD.
    std::string DiscFolder() const;

private:
    enum class Link { kNext, kPrevious, kReturn };
    int SetLink(Program* program, Link link, Target* target);
    Target* AsTarget(Program* program) const;
    Target* AsTarget(Menu* menu) const;
    int Fail(int code, const std::string& why);
    bool Owns(const void* handle) const;
    void Compile();
    void CompileDvd();
    void CompileVideoCd();
    // Holds the root folder for the make and gives the work folder in which the disc's folder is
    // built; null, with the compile finished as failed, when another make holds it or it cannot be
    // written.
    std::unique_ptr<AtomicFolder> BeginFolder(std::unique_ptr<FolderLock>* lock);
    // Puts the built folder in place of the old one; the compiled disc then names the image there.
    bool CommitFolder(AtomicFolder& folder, const std::string& image_name);
    bool WriteImage(const std::string& folder, const std::vector<std::string>& trees);
    void Finish(int error, const std::string& why);

    int _type = -1;
    bool _remote_buttons = false;
    std::vector<std::unique_ptr<Video>> _videos;
    std::vector<std::unique_ptr<Menu>> _menus;
    std::vector<std::unique_ptr<Program>> _programs;
    std::vector<std::unique_ptr<MenuItem>> _items;
    std::vector<Program*> _play_list;
    std::string _root;
    bool _root_held = false;
    std::string _building;  // the new disc folder while a compile builds it beside the old one
    std::string _volume;

    mutable std::mutex _lock;
    int _error = 0;
    std::string _error_text;
    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _done{false};
    std::atomic<bool> _stop{false};
    std::atomic<int> _progress{0};
    std::atomic<void*> _engine{nullptr};
    std::unique_ptr<TobrinDiscBase> _disc;
};

}  // namespace fw
