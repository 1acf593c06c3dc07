#pragma once

// The base of the file sinks that encode what they are given: one input pin for each stream of the
// file, uncompressed pictures or 16-bit PCM in, each encoded as its stream says and written into one
// container file named through IFileSinkFilter. The file is finished when every connected input has
// ended, or cut off readable when the graph stops first.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/multimedia/av_encode.h"

namespace fw {

class EncodingSinkInput;

// The layout of an uncompressed picture type that the encoders take; false for any other type.
bool PixelLayoutOf(const CMediaType& mt, av::PixelLayout& layout);
// A picture of that type held in `data`; RGB rows bottom-up when the height is positive.
av::Picture PictureOf(const CMediaType& mt, const BYTE* data, LONG length);
// The type of the coded pictures of `spec`: its size, frame time and rate in a video info block, as
// `subtype` with the four-character code `compression`, followed by the codec's set-up bytes.
// `key_frames_only` when every picture stands on its own.
void CodedVideoType(const av::StreamSpec& spec, const GUID& subtype, DWORD compression, bool key_frames_only,
                    DWORD image_size, CMediaType& mt);

class EncodingSink : public CBaseFilter, public IFileSinkFilter {
public:
    struct Input {
        av::StreamSpec stream;  // what the pin's stream is encoded as; a zero size or frame
                                // duration is the connected picture's
        bool deinterlace = false;
        int frame_step = 1;  // every so many pictures is coded, for lower frame rates
    };

    EncodingSink(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);
    ~EncodingSink() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    HRESULT Pause() override;
    HRESULT Stop() override;

    HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override;

    // Called by the pins on their streaming threads.
    HRESULT Receive(int input, IMediaSample* sample);
    void EndOfStream(int input);
    const Input* InputOf(int index) const;

protected:
    // Replaces the inputs, and so the pins; only while stopped and unconnected.
    HRESULT SetInputs(std::vector<Input> inputs);
    // Whether the input's pictures are deinterlaced before coding; also on a connected pin.
    void SetInputDeinterlace(int input, bool on);
    std::string FilePath() const;

    // The container ("asf", "rm", "mp4") and the file's metadata, asked when the file is begun.
    virtual std::string Container() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> Metadata() const { return {}; }
    // A last look at the inputs' streams when the file is begun, with the connected pins known.
    virtual void PrepareInputs(std::vector<Input>& /*inputs*/) {}
    bool IsInputConnected(int index);

    CCritSec _lock;

private:
    struct Stream;
    bool Begin();
    bool WritePackets(int stream, std::vector<av::Packet>& packets);
    void Finish();

    std::vector<Input> _inputs;
    std::vector<std::unique_ptr<EncodingSinkInput>> _pins;
    std::string _path;

    std::mutex _write;  // the encoders and the file, held by the streaming threads
    std::vector<std::unique_ptr<Stream>> _streams;
    av::Muxer _muxer;
    bool _begun = false;
    bool _finished = false;
    bool _failed = false;
};

}  // namespace fw
