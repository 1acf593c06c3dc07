#pragma once

// Frame parsers of the audio elementary streams: MPEG audio (ISO/IEC 11172-3 and 13818-3), AC-3
// (ATSC A/52 sync frames) and DVD linear PCM carried in private stream 1. They recognise one frame
// per element, time the frames and describe the format for media types.

#include <cstdint>

#include "filters/demux/bitstream_parser.h"
#include "platform/graph/formats.h"

namespace fw::demux {

class CAudioFrame : public CParseElement {
public:
    virtual uint32_t BitRate() const = 0;
    virtual uint32_t SampleRate() const = 0;
    virtual uint32_t ChannelMode() const = 0;
    virtual uint32_t Channels() const = 0;
    virtual uint32_t SamplesPerFrame() const = 0;
    // 100 ns.
    virtual int64_t Duration() const {
        const uint32_t rate = SampleRate();
        return rate == 0 ? 0 : static_cast<int64_t>(SamplesPerFrame()) * 10000000 / rate;
    }
    virtual uint32_t SlotSize() const = 0;
};

class CMPEGAudioFrame : public CAudioFrame {
public:
    int Parse(CBitStream& reader, int32_t argument) override;
    uint32_t BitRate() const override;
    uint32_t SampleRate() const override;
    uint32_t ChannelMode() const override;
    uint32_t Channels() const override { return ChannelMode() == 0 ? 1 : 2; }
    uint32_t SamplesPerFrame() const override;
    uint32_t SlotSize() const override { return Layer() == 3 ? 4 : 1; }
    // The frame's length in bytes from its header; 0 when a rate is unknown.
    uint32_t FrameLength() const;

    // Header fields as coded.
    uint32_t Layer() const { return (_header >> 17) & 3; }  // 3 layer I, 2 layer II, 1 layer III
    uint32_t Id() const { return (_header >> 19) & 1; }
    bool IsMpeg25() const { return ((_header >> 20) & 1) == 0; }
    uint32_t Mode() const { return (_header >> 6) & 3; }

    uint32_t _header = 0;  // the four bytes, first one highest
};

class CAC3AudioFrame : public CAudioFrame {
public:
    int Parse(CBitStream& reader, int32_t argument) override;
    uint32_t BitRate() const override;
    uint32_t SampleRate() const override;
    uint32_t ChannelMode() const override { return 4; }
    uint32_t Channels() const override;
    uint32_t SamplesPerFrame() const override { return 1536; }
    uint32_t SlotSize() const override { return 1; }

    uint32_t fscod = 0, frmsizecod = 0, frame_size = 0, bsid = 0, bsmod = 0, acmod = 0;
    uint32_t cmixlev = 0, surmixlev = 0, dsurmod = 0, lfeon = 0, dialnorm = 0, compr = 0, langcod = 0;
};

class CLPCMAudioFrame : public CAudioFrame {
public:
    // Reads the 3-byte LPCM header when `argument` is 0xBD; otherwise nothing.
    int Parse(CBitStream& reader, int32_t argument) override;
    uint32_t BitRate() const override { return ((bits + 7) / 8 * 8) * sample_rate * channels; }
    uint32_t SampleRate() const override { return sample_rate; }
    uint32_t ChannelMode() const override { return channel_mode; }
    uint32_t Channels() const override { return channels; }
    uint32_t SamplesPerFrame() const override { return samples_per_frame; }
    uint32_t SlotSize() const override { return (bits + 7) / 8 * channels; }

    uint32_t sample_rate = 44100;
    uint32_t channel_mode = 1;
    uint32_t channels = 2;
    uint32_t samples_per_frame = 0;
    uint32_t bits = 16;
};

struct MPEGAudioParserState {
    MPEG1WAVEFORMAT format{};
    uint32_t version = 0;  // 1 MPEG-1, 2 the lower sampling rates
    uint32_t reserved = 0;
    double average_frame_length = 0;  // bytes
    double frame_duration = 0;        // 100 ns
};

struct ExtensibleAudioParserState {
    WAVEFORMATEXTENSIBLE format{};
    double average_frame_length = 0;
    double frame_duration = 0;
};

// What the three parsers share: the run loop, timing and delivery.
class CAudioFrameParser : public CBitstreamParser {
public:
    CAudioFrameParser(ByteRing* input, bool time_stamps, CAudioFrame* frame);
    CAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps, CAudioFrame* frame);

    int64_t FindStartCode(const uint8_t** code, uint32_t* length) override;
    int64_t NextElement(CParseElement** element) override;
    int Run() override;

    CAudioFrame& Frame() { return *_frame; }
    double AverageFrameLength() const { return *_average; }
    double FrameDuration() const { return *_duration; }

protected:
    // Whether the bytes at `p` (at least SyncLength of them) start a frame.
    virtual bool IsSync(const uint8_t* p) const = 0;
    virtual uint32_t SyncLength() const = 0;
    // MPEG audio: a failed parse rejects; AC-3: zero rates reject.
    virtual bool Accept(int parse_result) const = 0;
    // Makes the format match the frame; true when it changed.
    virtual bool TestFormat() = 0;
    // AC-3 and LPCM end their frames one unit early.
    virtual int64_t EndAdjust() const { return -1; }
    virtual bool RefindsInMode9() const { return false; }
    int64_t Ticks(int64_t frames) const;
    void SetTimeRatio(uint32_t rate, uint32_t samples) {
        _ratio_rate = rate;
        _ratio_samples = samples;
    }

    CAudioFrame* _frame;
    bool _time_stamps;
    double* _average = nullptr;
    double* _duration = nullptr;
    uint32_t _ratio_rate = 1, _ratio_samples = 1;
    uint8_t _sync[4] = {};
    uint32_t _held = 0;
    int64_t _running_time = 0;
    // Where the last frame confirmed by its successor ends.
    uint64_t _confirmed_end = UINT64_MAX;
};

class CMPEGAudioFrameParser : public CAudioFrameParser, public MPEGAudioParserState {
public:
    CMPEGAudioFrameParser(ByteRing* input, bool time_stamps);
    CMPEGAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps);
    uint32_t ReadChunkSize() override { return _source != nullptr && _streaming == 0 ? 32768 : 1024; }
    void GetAudioState(MPEGAudioParserState* out) const { *out = *this; }

protected:
    bool IsSync(const uint8_t* p) const override;
    uint32_t SyncLength() const override { return 4; }
    bool Accept(int parse_result) const override { return parse_result != 0; }
    bool TestFormat() override;
    int64_t EndAdjust() const override { return 0; }
    bool RefindsInMode9() const override { return true; }

private:
    CMPEGAudioFrame _element;
};

class CAC3AudioFrameParser : public CAudioFrameParser, public ExtensibleAudioParserState {
public:
    CAC3AudioFrameParser(ByteRing* input, bool time_stamps);
    CAC3AudioFrameParser(ByteRing* input, IStream* source, bool time_stamps);
    void GetAudioState(ExtensibleAudioParserState* out) const { *out = *this; }

protected:
    bool IsSync(const uint8_t* p) const override { return p[0] == 0x0B && p[1] == 0x77; }
    uint32_t SyncLength() const override { return 2; }
    bool Accept(int) const override { return _element.SampleRate() != 0 && _element.BitRate() != 0; }
    bool TestFormat() override;

private:
    CAC3AudioFrame _element;
};

class CLPCMAudioFrameParser : public CAudioFrameParser, public ExtensibleAudioParserState {
public:
    CLPCMAudioFrameParser(ByteRing* input, bool time_stamps);
    CLPCMAudioFrameParser(ByteRing* input, IStream* source, bool time_stamps);
    int64_t FindStartCode(const uint8_t** code, uint32_t* length) override;
    int64_t NextElement(CParseElement** element) override;
    void GetAudioState(ExtensibleAudioParserState* out) const { *out = *this; }

protected:
    bool IsSync(const uint8_t*) const override { return false; }
    uint32_t SyncLength() const override { return 0; }
    bool Accept(int parse_result) const override { return parse_result != 0; }
    bool TestFormat() override;

private:
    CLPCMAudioFrame _element;
};

}  // namespace fw::demux
