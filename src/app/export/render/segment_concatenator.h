#pragma once

// Writes a make's output file from a clip list whose stretches are either plain source clips or
// clips that play rendered segment files: it renders nothing, it joins. The video is one stream
// read straight from the clips' files, so copied stretches keep their compressed data: for MPEG
// output through the cut-list source and a joiner that keeps the groups of pictures continuous,
// otherwise through the disk-I/O source and the time resampler. The sound is mixed from the audio
// clips by a composite source, the sound rendered with a video segment included.
//
// Every operation holds the file maker's lock; the graph runs on the graph controller's thread.

#include <memory>

#include "app/export/render/file_maker.h"
#include "app/graph/cut_manager.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "platform/object/com_ptr.h"

struct IDiskIOSource2;

namespace fw {

class SegmentConcatenator : public FileMaker {
    DECLARE_SERIAL(SegmentConcatenator)

public:
    SegmentConcatenator();
    ~SegmentConcatenator() override;

    // A new empty concatenator; nothing is copied.
    RefObject* Clone() const override;

    void Reset() override;
    // Keeps a copy of `format` and a prepared copy of `clips`. Always true.
    bool Initialize(const MovieFormat& format, ClipList* clips) override;
    // The graph is built anew for every make.
    bool ReuseGraph() override { return false; }
    bool BuildGraph() override;
    bool LoadClips() override;

    // A list that plays the written file: one scene of the output as long as the clip list, at the
    // first clip's start; empty without a clip list.
    RefPtr<ClipList> MakeResultClipList();

    // The sound clips, plus the sound file of every finished video segment that has sound.
    virtual void BuildAudioClipList(ClipList& list);
    virtual bool CreateDiskVideoPin(EPin& pin);
    virtual bool CreateCutListVideoPin(EPin& pin);
    virtual bool CreateAudioPin(EPin& pin);

    // The joiner that the MPEG path connects, by the debug setting "MPEG Use Splicer".
    static bool UsesSplicer();

protected:
    RefPtr<ClipList> PrepareClipList(ClipList* source) const;

    EFilter _video_source_filter;
    ComPtr<IDiskIOSource2> _disk_source;
    EVideoSource _video_stream;
    std::unique_ptr<CompositeSource> _audio_source;
    // Behind the video stream: the joiner of MPEG video, or the time resampler.
    EFilter _joiner;
    ETimeResampler _time_resampler;
};

}  // namespace fw
