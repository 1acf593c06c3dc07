#pragma once

// The disc creation worker: turns a planned disc into a disc image and burns it. It hands the
// disc's menus, videos, programs and links to the disc producer, lets the producer compile the
// image into the project folder, and writes the image to one or more discs with the disc recorder,
// asking the user for discs. All its long steps run on a worker thread of its own; the make-disc
// panel starts a make and polls its progress, status text and result through the locked accessors.
//
// Its questions and warnings go through the host, which shows them on the UI thread and hands the
// answer back. A non-blank disc is only written when the user agreed to erase it; Cancel also
// ends a wait for the disc to become ready.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/model/movie_format.h"
#include "disc/producer/disc_producer.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;
class DiscMenu;
class DiscRecorder;

// What the worker asks of the make-disc panel.
class DiscMakeHost {
public:
    virtual ~DiscMakeHost() = default;
    virtual double EstimateImageSize() = 0;
    virtual double EstimateDiscSize() = 0;
    // Free kilobytes on the project folder's drive.
    virtual uint64_t GetProjectFreeKB() = 0;
    virtual std::string GetNoSpaceText() = 0;
    // The project folder, with its trailing separator.
    virtual std::string GetProjectFolder() = 0;
    // The folder the host holds against other makes while this one runs, with its trailing
    // separator; empty when it holds none. The make is compiled there.
    virtual std::string HeldProjectFolder() { return {}; }
    // A message box on the UI thread (style as MB_ flags); its answer (IDOK, IDYES, IDNO).
    virtual int ShowMessage(const std::string& text, unsigned style) = 0;
    // From the worker's thread: the worker has become idle, its make over.
    virtual void OnWorkerIdle() {}
    // From the worker's thread: the image is whole and the worker has begun to wait for a disc.
    virtual void OnWorkerWaiting() {}
};

class DiscCreater {
public:
    enum State : int {
        START = 0,
        COMPILE = 1,
        COMPILE_DONE = 2,
        WAIT_FOR_DISC = 3,
        BURNING = 6,
        WAIT_FOR_FORMAT = 7,
        ERROR_STATE = 8,
        IDLE = 9,
    };
    static const char* GetStateName(int state);

    // `recorder` may be null: only images are made then.
    DiscCreater(DiscMakeHost* host, DiscRecorder* recorder);
    ~DiscCreater();
    DiscCreater(const DiscCreater&) = delete;
    DiscCreater& operator=(const DiscCreater&) = delete;

    bool Prepare(const MovieFormat& format, ClipList* movie, ClipList* segments);
    bool StartMake(const MovieFormat& format, ClipList* movie, ClipList* segments);
    // Frames of work of a make: the compile's share and the burn's.
    int32_t GetMakeDuration();
    // The same, planned before a make is prepared, for a movie of `movie_frames`: `burn_option` as
    // the settings hold it, `recorder` whether one is there to burn.
    static int32_t PlanMakeDuration(int32_t movie_frames, int burn_option, bool recorder);
    int32_t GetProgress();
    bool HasMessage();
    std::string GetMessage();
    bool IsBusy();
    bool IsIdle();
    bool Succeeded();
    // Asks the worker to end its make: a compile is stopped and its half-built image discarded, a
    // burn is stopped by the recorder. It returns at once; the worker is idle soon after. A cancel
    // that meets a whole image leaves the make succeeded, its message saying what was kept.
    bool Cancel();
    bool IsNewDiscReady();
    void CheckErasableMedia();
    int GetState();
    void SetState(int state);
    int GetCopiesDone();
    int GetRecorderIndex() const { return _recorder_index; }
    // The image is made and the worker waits for a disc it may write (a cancel now keeps the image).
    bool IsWaitingForDisc();
    // Waits up to `ms` for the worker to be idle; whether it is.
    bool WaitUntilIdle(int ms);

    // ---- Title and menu assembly (run inside the compile) -----------------------------------------
    bool BuildTitles();
    bool BuildMenusAndPlayList();
    bool BuildPlayList();
    DiscProducer::Program* GetProgramForClip(Clip* clip, int32_t time);
    bool HasMenus() const { return !_menus.empty(); }
    // The 1-based number of a menu item on a page (linked buttons first, then previous, next and
    // return), or `fallback`.
    // `linked_before` counts the page's linked buttons up to and including `index`.
    static int MapButtonNumber(int linked, bool has_previous, bool has_next, int index, int linked_before,
                               int fallback);

    // The message ids of the producer's and the recorder's error codes.
    static unsigned CompileErrorId(int code);
    static std::string CompileErrorText(int code);
    static unsigned BurnErrorId(int code);
    // Whether the recorder's medium suits the disc type (1-3 of the settings).
    static bool MediaSuitsDiscType(int media, int disc_type);

private:
    void ThreadMain();
    bool Step();
    void SetMessage(const std::string& text);
    bool Compile();
    bool CreateProducer();
    bool PollCompile();
    // Whether the compile had made its image whole before the stop reached it.
    bool StopCompile();
    void EndCancelled(const std::string& text);
    // A make stopped with its image whole and no disc written: the image stays made, and the
    // status tells what the recorder was doing.
    void EndBeforeWriting(bool waited);
    std::string ImageMadeText() const;
    bool SetDiscRecorderDevice();
    bool PrepareBurning();
    void OpenTray();
    // What became of a burn: begun, a cancel or stop while the disc was awaited, a disc that may not
    // be written after all, or a failure (its message set).
    enum class Burn { kStarted, kCancelled, kNoDisc, kFailed };
    Burn StartBurning();
    // The refusal of a disc: the tray opens, the user is told and the status keeps saying it.
    void RefuseDisc(unsigned text_id);
    void ApplyBurnSpeed();
    bool IsBurnerIdle();
    void ShowBurnStatus();
    void NextCopy();
    void BeginBurn();
    // The compile's frames of work are the movie's over this. The compile only multiplexes the
    // streams the rendering made and writes them to the image, in about a tenth of the rendering's
    // time on every kind of disc: counted as more, a DVD's bar would stand at two thirds of the
    // make as it ended.
    static constexpr int kCompileShare = 10;
    static int32_t MakeDurationOf(int32_t movie_frames, int burn_option);
    int DiscType() const;
    // The make's burn option: the setting's, but an image only when there is no recorder to burn.
    int BurnOption() const;
    int SettingsCopies() const;

    // Assembly helpers.
    bool RegisterClip(Clip* clip);
    DiscProducer::Menu* CreateMenuPage(Clip* clip, int page);
    bool SetHighlightColors(DiscProducer::Menu* menu, const std::string& bitmap);
    DiscProducer::Video* CreateClipVideo(Clip* clip);
    bool BuildMenu(Clip* menu_clip);
    bool SetButtonLink(DiscMenu* menu, DiscProducer::MenuItem* item, int button,
                       const std::vector<int>& page_buttons, bool has_previous, bool has_next);
    DiscProducer::Program* CreateButtonProgram(Clip* menu_clip, int button);
    Clip* FindDiscClipAt(int32_t time) const;
    int32_t SectionEnd(int32_t time, int32_t clip_end) const;

    DiscMakeHost* _host;
    DiscRecorder* _recorder;

    std::mutex _lock;
    std::condition_variable _wake;
    bool _wake_set = false;
    bool _stop = false;
    // Set by the worker as its last act, so that the destructor can tell a slow stop from a hung one.
    bool _thread_ended = false;
    std::condition_variable _ended;
    std::condition_variable _disc_ready_cv;
    bool _disc_ready = false;
    std::thread _thread;

    int _state = IDLE;
    MovieFormat _format;
    RefPtr<ClipList> _movie_list;
    RefPtr<ClipList> _segment_list;
    RefPtr<ClipList> _disc_list;
    int32_t _make_duration = 0;
    std::unique_ptr<DiscProducer> _producer;
    int _recorder_index = 0;
    int _burn_speed = 0;
    std::string _message;
    bool _new_message = false;
    bool _success = false;
    int32_t _progress = 0;
    int32_t _progress_base = 0;
    bool _image_only = false;
    bool _no_recorder = false;  // made as an image only because no recorder was found
    bool _from_image = false;
    // The folder this make compiles into and the disc's volume name, taken as it starts; and
    // whether the host holds that folder for it, when the compile takes no lock of its own.
    std::string _root;
    std::string _volume;
    bool _root_held = false;
    int _copies_done = 0;
    bool _cancel = false;
    bool _recorder_stopped = false;
    bool _disc_seen_ready = false;
    bool _erase_consent = false;
    bool _formatting_started = false;
    bool _checking = false;

    // Producer handles of the titles and menus.
    std::map<int32_t, size_t> _menu_map;
    std::vector<DiscProducer::Menu*> _menus;
    std::vector<DiscProducer::Program*> _menu_programs;
    std::map<int32_t, DiscProducer::Video*> _videos;
    std::map<int32_t, DiscProducer::Program*> _programs;
    DiscProducer::Program* _root_program = nullptr;
    // Whether the disc in the recorder may be written: it suits, fits and is blank or may be erased.
    bool _disc_acceptable = false;
};

}  // namespace fw
