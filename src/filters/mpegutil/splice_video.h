#pragma once

// The splicer's video element. It gathers compressed GOPs, copies the pictures that fit the target
// settings into the output with new time codes and buffer delays, and decodes and encodes again
// the pictures that do not: cuts, open GOPs after a break, settings that differ, search points
// that need an I picture, and input that would break the video buffer model. Each choice to
// re-encode is logged with its reason.
//
// Threads: the caller's thread for everything but the engine's callbacks, which deliver encoded
// pictures and give input frames back on the engine's own threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/codec/video_headers.h"
#include "common/interfaces/frame_process.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/video_encode_engine.h"
#include "filters/mpegutil/splice_element.h"
#include "filters/mpegutil/splice_time_code.h"
#include "platform/object/com_ptr.h"

namespace fw::splice {

// Picture codes.
inline constexpr uint32_t kCodeI = 1;
inline constexpr uint32_t kCodeP = 2;
inline constexpr uint32_t kCodeB = 6;
inline constexpr uint32_t kCodeClosedI = 0x41;

// One coded picture with the headers in front of it.
struct CodedPicture {
    std::vector<uint8_t> bytes;
    uint32_t code = 0;
    int temporal_reference = 0;
    bool sequence_header = false;
    bool group_header = false;
};

class VideoElement final : public SpliceElement {
public:
    explicit VideoElement(SpliceContext& context);
    ~VideoElement() override;

    HRESULT Create() override;
    bool IsReady() const override { return _engine && _decoder; }
    HRESULT Init(const tlvnSplicer::SpliceParamBlock& params) override;
    HRESULT Start() override;
    HRESULT Process(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info) override;
    HRESULT Flush() override;
    HRESULT Stop(HRESULT result) override;
    bool IsDone() const override;

    IVideoEncodeEngine* Engine() const { return _engine.Get(); }
    int64_t OutputCount() const { return _output_count.load(); }
    int64_t InputCount() const { return _input_count; }
    int64_t StartFrame() const { return _start_frame; }

private:
    struct Stats {
        int64_t count = 0, sum = 0, min = 0, max = 0;
        void Add(int64_t value);
        int64_t Average() const { return count == 0 ? 0 : (sum + count / 2) / count; }
    };
    struct Statistics {
        int64_t in_frames = 0, in_gops = 0, in_uncompressed = 0;
        Stats in_frame, in_gop, in_length;
        int64_t copied_frames = 0, encoded_frames = 0, copied_gops = 0, encoded_gops = 0;
        Stats c_frame, e_frame, c_gop, e_gop, c_length, e_length;
        int64_t gop_bytes = 0, gop_length = 0;  // of the output GOP in progress
        bool gop_encoded = false;
    };

    int64_t LogBase() const override { return _start_frame; }

    // Intake.
    HRESULT ProcessGop(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info);
    HRESULT ProcessFrames(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info);
    HRESULT ProcessPicture(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info);
    // A stream of bytes in pieces of any size; the records' first and last give output ranges of
    // picture positions counted from the start of the stream.
    HRESULT ProcessBytes(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info);
    void AddOutputRange(int64_t first, int64_t last);
    // The collected stream pictures that output ranges cover go out; the rest are dropped.
    HRESULT ProcessBytePieces();
    HRESULT EndByteInput();
    HRESULT SplitPictures(const uint8_t* data, size_t length, std::vector<CodedPicture>* pictures,
                          SequenceInfo* first_headers) const;
    void RebuildReserve(const std::vector<CodedPicture>& pictures);
    void DropReserve();

    // The copy-or-encode decision over the first `count` collected pictures; CheckRange gives why
    // they cannot be copied as the end of its log line, from ")) - " on; empty when they can.
    HRESULT RangeStep(size_t count, int display_first, bool ends_inside);
    std::string CheckRange(size_t count, bool ends_inside, std::vector<int64_t>* stuffing);
    bool RepairHeaders(size_t count);
    std::string Prefix(size_t count) const;
    HRESULT OutputCopied(CodedPicture& picture, int64_t stuffing);
    HRESULT OutputEncoded(uint8_t* data, LONG bytes, uint32_t code);
    void CountOutput(size_t bytes, uint32_t code, bool encoded);
    void LogStatistics();

    // Re-encoding.
    HRESULT ReencodeRange(std::vector<CodedPicture>& pictures, int first, int count, bool slot_mode, uint64_t mask);
    HRESULT StartDecoder(const CodedPicture& first);
    HRESULT DecodePicture(const CodedPicture* picture);
    HRESULT RouteFrame(uint8_t* frame, LONG position, bool* complete);
    HRESULT EndDecoding();
    HRESULT StartRun();
    // Takes the engine's sequence header for its current configuration as the current header state.
    HRESULT TakeEngineHeader();
    HRESULT QueueFrame(uint8_t* frame);
    HRESULT HandOver(size_t keep);
    HRESULT EndRun(bool window, int64_t low, int64_t high);
    HRESULT TakeFrame(uint8_t** frame);
    void GiveFrameBack(uint8_t* frame);
    bool RunActive() const { return _run_active.load(); }
    int64_t QueuedEnd() const;
    HRESULT LendOutputBuffer();
    static HRESULT OnOutput(void* context, uint8_t* buffer, LONG reserved, LONG length);
    static HRESULT OnInputDone(void* context, uint8_t* buffer, LONG reserved, LONG length);

    // Components.
    ComPtr<IVideoEncodeEngine> _engine;
    ComPtr<tlvnVSeqDec::ISequenceDec> _decoder;
    ComPtr<IColorConvertDirect> _converter;
    ComPtr<IFrameProcessDirect> _scaler;

    // Settings.
    tlvnSplicer::SpliceParamBlock _params{};
    TimeCodeClock _clock{25000, false};
    int64_t _start_frame = 0;
    int _max_gop = 12, _anchor = 3;
    int64_t _vbv_bits = 0;
    int64_t _bits_per_frame = 0;
    bool _variable = false;
    bool _closed_only = true;
    LONG _width = 0, _height = 0, _pitch = 0, _format = 5, _frame_bytes = 0, _max_coded = 0;
    tlvnSplicer::PushSampleInfo _record{};
    SequenceInfo _current{}, _reference{};
    QuantMatrixBlock _matrices{};
    std::vector<uint8_t> _engine_header;

    // Input state.
    std::atomic<int64_t> _output_count{0};
    int64_t _input_count = 0;
    int64_t _output_bytes = 0;
    std::vector<CodedPicture> _collected;
    int64_t _collection_start = 0;  // input frame at which the collection began
    std::vector<CodedPicture> _reserve;
    bool _discontinuity = true;
    int _chroma = -1;
    int64_t _fullness = -1;  // bits before the next removal; -1 unknown
    int64_t _expected = 0;
    int64_t _last_uncompressed_code = -1;
    Statistics _stats;

    // Stream-byte input.
    bool _byte_input = false;
    std::vector<uint8_t> _byte_tail;  // bytes of a picture that a record may have cut off
    int64_t _consumed = 0;            // positions of the pictures handled
    std::vector<std::pair<int64_t, int64_t>> _ranges;

    // Decoding.
    bool _decoding = false;
    bool _decoder_open = false;
    int64_t _range_first = 0, _range_last = -1;
    int64_t _decode_base = 0;
    bool _slot_mode = false;
    uint64_t _slot_mask = 0;

    // Encoding runs.
    std::atomic<bool> _run_active{false};
    int64_t _run_base = 0;
    int64_t _handed = 0;
    std::deque<uint8_t*> _queue;
    std::mutex _frame_lock;
    std::vector<uint8_t*> _free_frames;
    std::vector<uint8_t*> _engine_frames;
    std::mutex _output_lock;  // one picture at a time through the output step
    HRESULT _output_error = S_OK;
};

}  // namespace fw::splice
