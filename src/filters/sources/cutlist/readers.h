#pragma once

// The concrete media-file readers: each supplies the front of its private graph and its own
// answers to the coded operations. The cut-list source picks one by the file's extension:
//   - AVIMediaFile: ".avi", through the file source and the AVI splitter (and the DV splitter for a
//     file of interleaved DV), with the DV decoder or the AVI decompressor when the caller wants pictures;
//   - MPEGMediaFile: the MPEG extensions, through the three-pin MPEG source (decoded video, the
//     compressed video, audio) and its parameter interface;
//   - WMFMediaFile: ".asf", ".wmv", ".wma", through the ASF reader, which decodes;
//   - DVRMediaFile: ".dvr-ms" recordings, which run in real time, need the recordings' MPEG video
//     decoder, and start their two streams at different times;
//   - SoundFileMediaFile: ".wav" through the wave parser and ".mp3" through the MPEG audio splitter,
//     with the layer-3 decoder when the caller wants PCM.

#include <string>

#include "filters/sources/cutlist/graph_media_file.h"

namespace fw::cutlist {

class AVIMediaFile final : public CBaseGraphMediaFile {
public:
    explicit AVIMediaFile(std::string path);

    bool Command(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;
    HRESULT CreateSourceFilter() override;
    EPin& GetStreamPin(EPin& out) override;

private:
    // A file of one DV stream with its sound interleaved (a type-1 file): the DV splitter parts it
    // into the pictures and the sound that the other readers take, and becomes the stream filter.
    HRESULT SplitInterleavedDv();

public:
    // The DV decoder's display resolution for a picture this wide: 1000 full, 1001 half,
    // 1002 quarter, 1003 eighth; widths from full size up ask for full size.
    static LONG DvResolutionFor(LONG width);
};

class MPEGMediaFile final : public CBaseGraphMediaFile {
public:
    explicit MPEGMediaFile(std::string path);

    HRESULT SelectStream(const GUID* major) override;
    // A non-zero video position is moved 10 ms later, into the frame it names.
    bool SetPosition(LONGLONG time) override;
    // 0 frame dropping (a1, a2: 0 0 none, 1 0 B pictures, else P pictures), 0x9000000 release the
    // source's reading resources, 0xA000000 the source mode.
    bool Command(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) override;
    // 0x2000000 and 0x3000000 statistics, 0x4000000 and 0x5000000 group-of-pictures starts,
    // 0x6000000 frame to time, 0x7000000 time to frame.
    bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;
    // The sample's place on the timeline from its media time, which is a stream position.
    LONG StampSample(IMediaSample* sample, LONGLONG* start, LONGLONG* end, LONGLONG file_start,
                     LONGLONG timeline_start, double rate) override;
    HRESULT RenderStream(bool audio) override;
    DWORD GetSampleTimeout() override { return _source_mode == 4 ? 5000 : 1000; }
    HRESULT CreateSourceFilter() override;
    EPin& GetStreamPin(EPin& out) override;

    LONGLONG FrameToTime(LONGLONG frame);
    LONGLONG TimeToFrame(LONGLONG time);

private:
    // The LPCM transform or the layer-1/2 decoder behind `pin` when the audio is compressed.
    EPin InsertAudioDecoder(const EPin& pin);
    bool GetParam(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third);
};

class WMFMediaFile final : public CBaseGraphMediaFile {
public:
    explicit WMFMediaFile(std::string path);

    bool Command(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;
    HRESULT CreateSourceFilter() override;
    EPin& GetStreamPin(EPin& out) override;
};

class SoundFileMediaFile final : public CBaseGraphMediaFile {
public:
    explicit SoundFileMediaFile(std::string path);

    bool Command(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;
    HRESULT CreateSourceFilter() override;
    EPin& GetStreamPin(EPin& out) override;
};

class DVRMediaFile final : public CBaseGraphMediaFile {
public:
    explicit DVRMediaFile(std::string path);
    ~DVRMediaFile() override;

    bool Close() override;
    HRESULT SelectStream(const GUID* major) override;
    // Replaces the output type without comparing; builds, primes and runs the chain.
    bool SetOutputMediaType(const AM_MEDIA_TYPE* mt) override;
    // Drops samples before the later of the two streams' first times.
    bool GetSampleAt(LONGLONG position, IMediaSample** sample, HRESULT* hr) override;
    bool Command(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;
    // Places every sample itself (answers 1): a discontinuity sets the start, the rest only the end.
    LONG StampSample(IMediaSample* sample, LONGLONG* start, LONGLONG* end, LONGLONG file_start,
                     LONGLONG timeline_start, double rate) override;
    HRESULT PrepareEvents() override;
    bool SeekGraph(LONGLONG time) override;
    HRESULT RenderStream(bool audio) override;
    bool BuildGrabberChain() override;
    DWORD GetSampleTimeout() override { return 60000; }
    HRESULT CreateSourceFilter() override;
    EPin& GetStreamPin(EPin& out) override;

    // The first sample times the process has learnt for a file, -1 when unknown.
    static LONGLONG KnownFirstAudioTime(const std::string& path);
    static LONGLONG KnownFirstVideoTime(const std::string& path);

private:
    EFilter _seeker;
    LONGLONG _first_audio_time = -1;
    LONGLONG _first_video_time = -1;
    LONGLONG _seek_target = 0;
};

}  // namespace fw::cutlist
