#pragma once

// The DVD import dialog's preview of one title: the title player over the disc's import object
// moves through the chosen title by playing a graph of the program's own filters or, at another
// speed, by stepping the position on the dialog's timer; its viewer owns that graph.

#include <cstdint>
#include <memory>

#include "app/foundation/timecode.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/ui/win_types.h"

class CWnd;
struct IStream;

namespace fw {

class DvdTitleImport;
class GraphController;
class OnscreenTarget;

// The graph of one title: the stream source reading the title's program stream, the demultiplexer,
// the video decoder and the audio decoder that the title's audio coding needs, rendered into a
// child window of the dialog. The graph is built on the first play or seek, and again when the
// audio coding changes. Dialog thread.
class DiscTitleViewer {
public:
    // Audio codings of a title.
    static constexpr int kAudioOther = 0, kAudioAc3 = 1, kAudioMpeg1 = 2, kAudioMpeg2Extended = 3,
                         kAudioLpcm = 4, kAudioDts = 5;

    DiscTitleViewer(const RECT& rect, CWnd* parent);
    ~DiscTitleViewer();
    DiscTitleViewer(const DiscTitleViewer&) = delete;
    DiscTitleViewer& operator=(const DiscTitleViewer&) = delete;

    // Holds the stream (the source reads it at once when it exists); `aspect` 1 for 4:3, 2 for 16:9.
    void SetTitle(IStream* stream, Timecode duration, int audio_mode, int aspect);
    // Builds the graph; false when the title's audio cannot be decoded or a filter is missing,
    // which leaves no graph.
    bool Open();
    bool Play();
    void Seek(Timecode frame);
    Timecode GetPosition();
    bool IsRunning() const;
    void Teardown();

    bool IsBuilt() const;
    int GetBuiltAudioMode() const { return _built_audio_mode; }
    GraphController* GetController() const { return _controller.get(); }
    EFilter& GetAudioDecoder() { return _audio_decoder; }

private:
    bool BuildGraph();

    CWnd* _parent;
    RECT _rect;
    std::unique_ptr<GraphController> _controller;
    EFilter _source, _demux, _video_decoder, _audio_decoder;
    std::unique_ptr<OnscreenTarget> _target;
    ComPtr<IStream> _stream;
    Timecode _duration = 0;
    int _audio_mode = kAudioMpeg1;
    int _built_audio_mode = 0;
    int _aspect = 0;
};

// The dialog's player for one disc: it owns the disc's import object, selects a title and plays
// it through the viewer at normal speed, or runs it forwards or backwards at another speed on
// the dialog's 100 ms timer. Dialog thread; the import object's copy worker uses only its own
// fields.
class DiscTitlePlayee {
public:
    DiscTitlePlayee();
    ~DiscTitlePlayee();
    DiscTitlePlayee(const DiscTitlePlayee&) = delete;
    DiscTitlePlayee& operator=(const DiscTitlePlayee&) = delete;

    DvdTitleImport& GetImport() { return *_import; }
    bool CreateViewer(const RECT& rect, CWnd* parent);
    // Reads the disc; a disc that cannot be read is told to the user. True when it was read.
    bool OpenDisc(const std::string& path);
    // Makes title n the one shown, at its first frame; a title that cannot be opened is told to the
    // user.
    bool SelectTitle(int n);
    bool Play();
    bool Pause();
    bool Stop();
    // 0 is normal playback through the graph and ends a timed run; any other speed is a timed
    // run's factor, negative backwards.
    void SetSpeed(int speed);
    int GetSpeed() const { return _speed; }
    void Seek(Timecode frame);
    Timecode GetPosition();
    // The timed run's position now, sought to; the run ends by itself at either end.
    Timecode UpdateTimedPosition();
    bool IsTimedRun() const { return _start_time != 0; }
    Timecode GetDuration() const { return _duration; }
    DiscTitleViewer* GetViewer() const { return _viewer.get(); }

private:
    std::unique_ptr<DvdTitleImport> _import;
    std::unique_ptr<DiscTitleViewer> _viewer;
    ComPtr<IStream> _stream;
    Timecode _duration = 0;
    uint32_t _start_time = 0;
    int _speed = 0;
    Timecode _start_position = 0;
};

}  // namespace fw
