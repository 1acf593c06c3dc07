#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "common/graph/egraph.h"

class CWnd;

namespace fw {

class ClipList;
class MenuHelper;
class MovieFormat;
class PreviewGraph;

// Something the player can show and play: the movie, an album item, a trimmed clip, a file. It owns
// the clip list it plays, caches its position and forwards the transport to the preview graph that
// the player lends it while it is the active playee. Every playee registers itself under its id in
// one list of the process, so that a saved player state can name the playee to return to.
//
// Positions are timeline frames. UI thread only.
class Playee {
public:
    // Fixed ids; other owners allocate theirs with NewId.
    static constexpr int32_t kMovieId = 816;
    static constexpr int32_t kFileId = 820;

    Playee(int32_t id, ClipList* clips, CWnd* owner);
    virtual ~Playee();
    Playee(const Playee&) = delete;
    Playee& operator=(const Playee&) = delete;

    // An id no fixed playee uses, unique for the run.
    static int32_t NewId();
    // The first registered playee with the id, or null.
    static Playee* FindPlayee(int32_t id);

    // The virtual operations, in their fixed order.
    virtual void SetClipList(ClipList* clips, Timecode start);
    virtual ClipList* GetClipList() const { return _clip_list.Get(); }
    virtual bool Prepare() { return true; }
    virtual void Close() {}
    virtual void Attach(PreviewGraph* graph) { _graph = graph; }
    virtual Timecode GetPosition() { return _position; }
    virtual Timecode UpdatePosition();
    virtual Timecode GetMediaPosition();
    virtual Timecode GetDuration();
    virtual Timecode GetStopPosition();
    virtual void SetRate(double rate);
    virtual void SetPlayMode(int mode);
    virtual int GetPlayMode() const { return _play_mode; }
    virtual void Seek(Timecode position);
    virtual void SetCachedPosition(Timecode position) { _position = position; }
    virtual void SetStopPosition(Timecode stop);
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    virtual void OnEnd();
    // Runs a SeekCommand (pushed, not quiet).
    virtual void ExecuteSeek(Timecode position, int precision, int pauses_player);
    virtual void Suspend(bool keep);
    virtual bool SetName(const std::string& name) {
        _name = name;
        return true;
    }
    virtual std::string GetName() const { return _name; }
    virtual int Custom1(int) { return 0; }
    virtual int Custom2(int) { return 0; }
    virtual int Custom3(int) { return 0; }
    virtual bool CheckEnd() { return true; }
    virtual void Poll(int, int) {}
    virtual bool IsValid() { return true; }
    virtual bool DescribeFormat(MovieFormat&) { return true; }
    virtual std::string GetDescription() { return {}; }
    virtual std::string GetTypeName() const { return "Playee"; }
    // The player's disc-menu locator while this playee is active; null otherwise.
    virtual void SetMenuLocator(MenuHelper* locator) { _menu_locator = locator; }
    virtual void SetBackgroundRendering(int on);
    virtual int GetBackgroundRendering() const { return _background_rendering; }
    virtual bool UsesMenuLoops() { return true; }
    virtual bool CanScan() { return true; }
    virtual bool CanRewind() { return true; }
    virtual bool EnterFullScreen();
    virtual bool ExitFullScreen();
    virtual bool IsFullScreen();
    virtual bool CancelFullScreen() { return ExitFullScreen(); }

    int32_t GetId() const { return _id; }
    CWnd* GetOwner() const { return _owner; }
    PreviewGraph* GetGraph() const { return _graph; }
    MenuHelper* GetMenuLocator() const { return _menu_locator; }
    int32_t GetReloadStamp() const { return _reload_stamp; }
    void SetReloadStamp(int32_t stamp) { _reload_stamp = stamp; }
    int32_t GetTimecodeOffset() const { return _timecode_offset; }
    int GetLastSeekMode() const { return _last_seek_mode; }
    bool IsWide() const { return _wide != 0; }

protected:
    int32_t _id;
    RefPtr<ClipList> _clip_list;
    CWnd* _owner;
    Timecode _position = 0;
    int32_t _reload_stamp = 0;
    int32_t _timecode_offset = 0;
    PreviewGraph* _graph = nullptr;
    int _play_mode = 2;
    int _last_seek_mode = 2;
    std::string _name;
    MenuHelper* _menu_locator = nullptr;
    int32_t _background_rendering = 0;
    int32_t _wide = 0;
};

// Plays the MP3 file of an audio album's first clip through a graph of its own: the preview graph
// is never kept.
class MP3Playee : public Playee {
public:
    // A thirtieth of a second short of the end, where positions read from the graph stop.
    static constexpr int64_t kEndMargin = 333333;

    MP3Playee(int32_t id, ClipList* clips, CWnd* owner);
    ~MP3Playee() override;

    void Attach(PreviewGraph* graph) override;
    Timecode GetPosition() override;
    Timecode UpdatePosition() override;
    Timecode GetMediaPosition() override;
    void Seek(Timecode position) override { ExecuteSeek(position, 2, 1); }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void OnEnd() override {}
    void ExecuteSeek(Timecode position, int precision, int pauses_player) override;
    // False when the file cannot be rendered.
    bool SetName(const std::string& path) override;
    bool CheckEnd() override;
    std::string GetTypeName() const override { return "MP3Playee"; }

    bool IsRunning() const { return _running != 0; }
    bool IsAtEnd() const { return _at_end != 0; }
    int64_t GetEndLimit() const { return _end_limit; }
    int64_t GetLastMediaPosition() const { return _last_media_position; }

private:
    Timecode FirstClipStart() const;

    EGraphBuilder _builder;
    int32_t _running = 0;
    int64_t _last_media_position = 0;
    int64_t _end_limit = 0;
    int32_t _at_end = 0;
};

}  // namespace fw
