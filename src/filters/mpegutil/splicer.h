#pragma once

// The splicer object that "CreateSplicer" of the splice library makes: it takes compressed GOPs,
// uncompressed frames, PCM blocks and search-point lists through its push face, and pushes one
// continuous video stream (and its audio) into the sink given to Open, or into files.
//
// The caller's streaming thread calls it; the encoding engine calls back on its own threads.

#include <memory>

#include "common/interfaces/mpeg_splice.h"
#include "filters/mpegutil/splice_audio.h"
#include "filters/mpegutil/splice_video.h"
#include "platform/object/module.h"

namespace fw::splice {

const ModuleRecord& SpliceLibraryModule();

// The named entry point.
HRESULT CreateSplicer(tlvnSplicer::ISplicer** splicer);

class Splicer final : public ComObject<tlvnSplicer::ISplicer, tlvnMPEG::IBufferSink> {
public:
    Splicer();
    ~Splicer() override;

    // Makes the components; their failure is the creation's.
    HRESULT Construct();

    // The buffer sink (may be null) gets the caller's frame buffers back. E_FAIL before Open.
    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override;
    // `info` is a PushSampleInfo of its stated size.
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;
    HRESULT End() override;
    HRESULT OpenFile(const char* file, const tlvnSplicer::SpliceParamBlock* block) override;
    HRESULT Open(tlvnMPEG::IPushStream* sink, const tlvnSplicer::SpliceParamBlock* block) override;

    HRESULT BufferConsumed(const uint8_t* data) override;

    VideoElement& Video() { return *_video; }

protected:
    bool QueryExtraInterface(REFIID iid, void** object) override;

private:
    HRESULT StopWith(HRESULT result);

    SpliceContext _context;
    std::unique_ptr<VideoElement> _video;
    std::unique_ptr<AudioElement> _audio;
    tlvnSplicer::SpliceParamBlock _params{};
    bool _started = false;
};

}  // namespace fw::splice
