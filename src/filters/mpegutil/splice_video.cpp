// The video element's intake and its copy path: GOPs are split into pictures, collected, and each
// collection is either copied (headers patched, the buffer model walked) or handed to the
// re-encoding chain in splice_encode.cpp.

#include "filters/mpegutil/splice_video.h"

#include <algorithm>
#include <cstring>

#include "common/codec/video_stream.h"
#include "filters/mpegutil/splice_log.h"
#include "filters/mpegutil/splice_params.h"

namespace fw::splice {
namespace {

// The parameters that a new sequence may change without a new encoder configuration.
bool SoftDiffers(const SequenceInfo& a, const SequenceInfo& b) {
    // frame_rate is not compared here although TakeSoft copies it; the rate code and its two
    // extension fields decide. Size, chroma, profile and level are no soft parameters: callers
    // test those on their own.
    return a.aspect_ratio_information != b.aspect_ratio_information || a.progressive_sequence != b.progressive_sequence ||
           a.frame_rate_code != b.frame_rate_code || a.frame_rate_extension_n != b.frame_rate_extension_n ||
           a.frame_rate_extension_d != b.frame_rate_extension_d || a.video_format != b.video_format;
}

// Copies the fields SoftDiffers compares, plus frame_rate. Keep the two lists in step: a field
// compared but not copied would make each later range look like another sequence change.
void TakeSoft(const SequenceInfo& from, SequenceInfo* to) {
    to->aspect_ratio_information = from.aspect_ratio_information;
    to->progressive_sequence = from.progressive_sequence;
    to->frame_rate_code = from.frame_rate_code;
    to->frame_rate_extension_n = from.frame_rate_extension_n;
    to->frame_rate_extension_d = from.frame_rate_extension_d;
    to->video_format = from.video_format;
    to->frame_rate = from.frame_rate;
}

using tlvnSplicer::kLogBasic;
using tlvnSplicer::kLogDecision;
using tlvnSplicer::kLogDetail;
using tlvnSplicer::PushSampleInfo;
using tlvnSplicer::SpliceParamBlock;

// The most stuffing one picture may get, 1 MiB. CheckRange refuses to copy a range that would need
// more behind a single picture.
constexpr int64_t kMaxStuffingBytes = 1 << 20;

// Reads three bytes. SplitPictures passes the address one past the prefix's start and keeps the
// low byte, which is the code value at offset 3.
uint32_t StartCodeAt(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// Offsets of the start codes (the 00 00 01 prefix) in [data, data + length).
std::vector<size_t> StartCodes(const uint8_t* data, size_t length) {
    std::vector<size_t> at;
    // The bound leaves room for the code byte after the prefix, so callers may read at + 3 without
    // a check. A prefix in the last three bytes is not reported.
    for (size_t i = 0; i + 3 < length;) {
        // A byte above 1 in the third place cannot belong to a prefix starting at i, i + 1 or i +
        // 2, so all three places are passed at once. On 00 00 05 the scan goes straight on to the
        // byte after 05.
        if (data[i + 2] > 1) {
            i += 3;
        } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            at.push_back(i);
            i += 3;
        } else {
            ++i;
        }
    }
    return at;
}

}  // namespace

// The first value sets both min and max, so their values before it do not matter.
void VideoElement::Stats::Add(int64_t value) {
    if (count == 0 || value < min) min = value;
    if (count == 0 || value > max) max = value;
    sum += value;
    ++count;
}

VideoElement::VideoElement(SpliceContext& context) : SpliceElement(context) {}

// Stop comes first to halt the engine and take back queued frames. The callbacks are cleared
// before any frame is freed, since they carry a pointer to this object. Frames are freed through
// _engine_frames only; _free_frames is just emptied.
VideoElement::~VideoElement() {
    Stop(S_OK);
    if (_engine) {
        _engine->SetOutputCallback(nullptr, nullptr);
        _engine->SetInputDoneCallback(nullptr, nullptr);
        std::lock_guard<std::mutex> guard(_frame_lock);
        for (uint8_t* frame : _engine_frames) _engine->FreeInputFrame(frame);
        _engine_frames.clear();
        _free_frames.clear();
    }
    if (_decoder_open && _decoder) _decoder->CloseDirect();
}

// Gives up at the first object that cannot be created; those made before it stay held by their
// members. Init then refuses to run without the engine or the decoder.
HRESULT VideoElement::Create() {
    HRESULT hr = CreateInstance(nullptr, CLSID_VideoEncodeEngine, nullptr, IVideoEncodeEngine::kIid,
                                _engine.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    hr = CreateInstance(nullptr, CLSID_TalverneMpeg2Decoder, nullptr, tlvnVSeqDec::ISequenceDec::kIid,
                        _decoder.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    hr = CreateInstance(nullptr, kColourConverterClass, nullptr, IColorConvertDirect::kIid,
                        _converter.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return CreateInstance(nullptr, kImageScalerClass, nullptr, IFrameProcessDirect::kIid,
                          _scaler.ReleaseAndGetVoidAddress());
}

// Configures the engine first and then reads back what it made of the parameters, so that members
// are filled only from a configuration that was accepted. TakeEngineHeader comes last because it
// needs the configured engine.
HRESULT VideoElement::Init(const SpliceParamBlock& params) {
    if (!_engine || !_decoder) return E_FAIL;
    const int32_t kind = params.mode;
    if (kind == tlvnSplicer::kModeProgram || kind == tlvnSplicer::kModeTransport || kind == 5) return E_NOTIMPL;
    if (kind == tlvnSplicer::kModePcm || kind == tlvnSplicer::kModeMpegAudio || kind == tlvnSplicer::kModeAudio) {
        // An audio job is no error for this element: with _active false, Start and Process report
        // kNothingToDo, Flush succeeds at once and IsDone is true.
        _active = false;
        return kNothingToDo;
    }
    if ((kind == tlvnSplicer::kModeVideo || kind == tlvnSplicer::kModeVideoAndAudio) && params.video_present == 0)
        return E_INVALIDARG;

    _engine->Stop();
    HRESULT hr = ApplySpliceParams(_engine.Get(), params);
    if (SUCCEEDED(hr)) hr = _engine->SetParam(engine_param::kPicturePerBuffer, 1);
    if (SUCCEEDED(hr)) hr = _engine->Flush();
    if (FAILED(hr)) return hr;
    LONG profile = 0, level = 0;
    // A profile that cannot be read passes, whereas a level that cannot be read is refused below.
    // The numbers are compared as they stand: a coded level of 8 against a requested 4 is refused,
    // 4 against 8 passes, and 6 must match exactly.
    if (SUCCEEDED(_engine->GetParam(engine_param::kCodedProfile, &profile)) && profile > params.profile)
        return E_INVALIDARG;
    if (FAILED(_engine->GetParam(engine_param::kCodedLevel, &level))) return E_INVALIDARG;
    if (((level == 4 || level == 8 || level == 10) && level > params.level) || (level == 6 && level != params.level))
        return E_INVALIDARG;

    _engine->SetOutputCallback(&VideoElement::OnOutput, this);
    _engine->SetInputDoneCallback(&VideoElement::OnInputDone, this);
    LONG planes = 0;
    hr = _engine->GetInputLayout(&_width, &_height, &_pitch, &_format, &planes, &_frame_bytes);
    if (FAILED(hr)) return hr;
    if (FAILED(_engine->GetOutputBufferSize(&_max_coded)) || _max_coded <= 0) return E_FAIL;

    _params = params;
    _clock = TimeCodeClock(params.frame_rate, params.drop_frame != 0);
    const TimeCode start{params.start_time_code[0], params.start_time_code[1], params.start_time_code[2],
                         params.start_time_code[3]};
    // FrameOf gives -1 for an invalid code; the maximum turns that into a start at frame 0.
    _start_frame = std::max<int64_t>(0, _clock.FrameOf(start));
    // At least 1 for both, since the GOP limits and the test for a run that has just started are
    // computed from them.
    _max_gop = std::max(1, params.gop_length);
    _anchor = std::max(1, params.anchor_distance);
    // The size is counted in units of 16384 bits: 112 gives 1835008 bits. The cast comes before
    // the multiplication so that large sizes do not overflow.
    _vbv_bits = int64_t(params.vbv_size) * 16384;
    _variable = params.variable_rate != 0;
    _closed_only = params.open_gop == 0;
    const int64_t rate = params.bit_rate > 0 ? params.bit_rate : params.average_rate;
    // The frame rate is scaled by 1000, hence the factor: 6000000 bit/s at 25000 gives 240000 bits
    // per frame. It stays 0 without a frame rate, and CheckRange then refuses every copy.
    _bits_per_frame = params.frame_rate > 0 ? rate * 1000 / params.frame_rate : 0;

    // The template of the record of every output picture.
    _record = PushSampleInfo{};
    _record.kind = tlvnSplicer::kSampleVideo;
    _record.count = 1;
    _record.first = 0;
    _record.last = 0;
    _record.field_order = params.field_order == 0 ? 0 : params.field_order == 3 ? 3 : 2;
    BITMAPINFOHEADER& bih = _record.v.video;
    bih.biSize = 40;
    bih.biWidth = _width;
    bih.biHeight = _height;
    bih.biPlanes = 3;
    bih.biBitCount = params.chroma == 7 ? 16 : 12;
    bih.biCompression = 0x4D503220;
    const int aspect = AspectCodeOf(std::abs(params.aspect_x), std::abs(params.aspect_y));
    static constexpr int kDisplayNum[] = {4, 16, 1, 221};
    static constexpr int kDisplayDen[] = {3, 9, 1, 100};
    // The two resolution fields carry the display shape instead of a density: 720 x 576 shown at
    // 4:3 gives 720 and 768, at 16:9 720 and 1024. The aspect code indexes both four-entry tables
    // directly.
    bih.biXPelsPerMeter = _width;
    bih.biYPelsPerMeter = _height * kDisplayNum[aspect] / kDisplayDen[aspect];

    _active = true;
    _running = true;

    const bool mpeg2 = params.mpeg2 != 0;
    Log(kLogBasic, "Video initialized: %s", mpeg2 ? "MPEG2" : "MPEG1");
    Log(kLogBasic, _clock.DropFrame() ? "  Start @ %02d;%02d;%02d;%02d  frame rate: %.2lf" : "  Start @ %02d:%02d:%02d:%02d  frame rate: %.2lf",
        start.hours, start.minutes, start.seconds, start.frames, params.frame_rate / 1000.0);
    Log(kLogBasic, "  Max GOP length : %d  (Ref. dist %d) %s", _max_gop, _anchor, _closed_only ? "close GOP only" : "open GOP");
    if (_variable)
        Log(kLogBasic, "  VBR max bit rate %d  avg bit rate %d", params.bit_rate, params.average_rate);
    else
        Log(kLogBasic, "  CBR bit rate %d", params.bit_rate);
    Log(kLogDetail, "  Profile %d  Level %d", int(profile), int(level));
    Log(kLogDetail, "  Quality %d:10000  Format %s %s frames, aspect ratio %d:%d", params.quality,
        params.chroma == 5 ? "420" : "422",
        params.field_order == 0 ? "progressive" : params.field_order == 2 ? "top first" : "interlaced",
        std::abs(params.aspect_x), std::abs(params.aspect_y));

    // The engine's own sequence header is the reference for what may be copied.
    hr = TakeEngineHeader();
    if (FAILED(hr)) return hr;
    _reference = _current;
    return S_OK;
}

// Asks for the length with a null buffer first, then fetches the bytes. Resets _current and the
// matrices to what the engine itself would write.
HRESULT VideoElement::TakeEngineHeader() {
    LONG length = 0;
    if (FAILED(_engine->GetSequenceHeader(nullptr, &length)) || length <= 0) return E_FAIL;
    std::vector<uint8_t> header(size_t(length) + 4, 0);
    if (FAILED(_engine->GetSequenceHeader(header.data(), &length))) return E_FAIL;
    header.resize(size_t(length));
    _engine_header = std::move(header);
    static constexpr uint8_t kEnd[] = {0, 0, 1, 0xB7};
    std::vector<uint8_t> parse(_engine_header);
    // The end code goes only on the copy that is parsed. _engine_header must stay as delivered,
    // because RepairHeaders puts its bytes in front of pictures in the output.
    parse.insert(parse.end(), std::begin(kEnd), std::end(kEnd));
    _current = SequenceInfo{};
    _matrices = QuantMatrixBlock{};
    ParseVideoHeaders(parse.data(), parse.size(), &_current, &_matrices);
    return S_OK;
}

// Resets everything a previous run left behind. Init must have succeeded before, as the start
// frame and the limits come from there.
HRESULT VideoElement::Start() {
    if (!_active) return kNothingToDo;
    if (!_running) return E_FAIL;
    // Both counters begin at the start frame, not at 0, so an output count can be turned into a
    // time code without an offset.
    _input_count = _start_frame;
    _output_count = _start_frame;
    _output_bytes = 0;
    _run_base = _start_frame;
    _handed = 0;
    _run_active = false;
    // Negative means that the buffer model has not begun; CheckRange then sets its first level.
    _fullness = -1;
    _stats = Statistics{};
    // Nothing precedes the first picture, so the first range can be copied only if it opens with a
    // closed GOP.
    _discontinuity = true;
    _collected.clear();
    _reserve.clear();
    _chroma = -1;
    _output_error = S_OK;
    _byte_input = false;
    _byte_tail.clear();
    _ranges.clear();
    return S_OK;
}

bool VideoElement::IsDone() const {
    if (!_active || !_running) return true;
    // Input is counted when it is accepted, output when it is delivered; the two meet when nothing
    // is pending. A count of 0 means that no input has come yet, which is not done.
    return _input_count > 0 && _output_count.load() >= _input_count;
}

HRESULT VideoElement::Process(const uint8_t* data, const PushSampleInfo& info) {
    if (!_active) return kNothingToDo;
    if (!_running) return E_FAIL;
    if (info.kind == tlvnSplicer::kSampleFrames) return ProcessFrames(data, info);
    if (info.kind != tlvnSplicer::kSampleVideo) return E_INVALIDARG;
    if ((info.flags & 0xF) == tlvnSplicer::kUnitBytes) return ProcessBytes(data, info);
    // Leaving byte input first sends out the pictures still buffered there. Without this they
    // would come after the new unit, or be lost.
    if (_byte_input) {
        const HRESULT hr = EndByteInput();
        if (FAILED(hr)) return hr;
    }
    switch (info.flags & 0xF) {
        case tlvnSplicer::kUnitGop: return ProcessGop(data, info);
        case tlvnSplicer::kUnitI:
        case tlvnSplicer::kUnitP:
        case tlvnSplicer::kUnitB: return ProcessPicture(data, info);
        default: return E_INVALIDARG;
    }
}

// Cuts the data into units that each hold one picture with the headers in front of it. The codes
// B3, B8, 00, 00 give two units: the first with sequence and GOP header, the second with neither.
// Bytes before the first opening code are dropped, and so are headers that no picture follows.
HRESULT VideoElement::SplitPictures(const uint8_t* data, size_t length, std::vector<CodedPicture>* pictures,
                                    SequenceInfo* first_headers) const {
    pictures->clear();
    const std::vector<size_t> codes = StartCodes(data, length);
    size_t unit_start = SIZE_MAX;
    bool seen_picture = false;
    bool seq = false, gop = false;
    // Reads seq and gop by reference, so it must run before they are cleared for the next unit.
    const auto close_unit = [&](size_t end) {
        if (unit_start == SIZE_MAX || !seen_picture) return;
        CodedPicture p;
        p.bytes.assign(data + unit_start, data + end);
        p.sequence_header = seq;
        p.group_header = gop;
        pictures->push_back(std::move(p));
    };
    for (size_t at : codes) {
        const uint32_t code = StartCodeAt(data + at + 1) & 0xFF;
        const bool opens = code == 0xB3 || code == 0xB8 || code == 0x00;
        // A sequence end closes the picture before it and is itself left out. What follows belongs
        // to no unit until the next opening code.
        if (code == 0xB7) {
            close_unit(at);
            unit_start = SIZE_MAX;
            seen_picture = false;
            continue;
        }
        // A header opens a unit only if none is open or the open one already has its picture. That
        // keeps a sequence header, a GOP header and the picture after them together.
        if (opens && (unit_start == SIZE_MAX || seen_picture)) {
            close_unit(at);
            unit_start = at;
            seen_picture = false;
            seq = gop = false;
        }
        if (code == 0xB3) seq = true;
        if (code == 0xB8) gop = true;
        if (code == 0x00) seen_picture = true;
    }
    close_unit(length);
    if (pictures->empty()) return E_INVALIDARG;

    // Picture kinds and closed-GOP marks from each picture's own headers.
    SequenceInfo info = _current;
    info.closed_gop = 0;
    bool first = true;
    for (CodedPicture& p : *pictures) {
        QuantMatrixBlock matrices = _matrices;
        // Cleared for each picture, so that one whose header gives no type ends in the default
        // case and the whole input is refused, not read with the type of the picture before.
        info.picture_coding_type = 0;
        ParseVideoHeaders(p.bytes.data(), p.bytes.size(), &info, &matrices);
        if (first && first_headers != nullptr) *first_headers = info;
        first = false;
        p.temporal_reference = info.temporal_reference;
        switch (info.picture_coding_type) {
            case 1: p.code = (info.temporal_reference == 0 || info.closed_gop != 0) ? kCodeClosedI : kCodeI; break;
            case 2: p.code = kCodeP; break;
            case 3: p.code = kCodeB; break;
            default: return E_INVALIDARG;
        }
    }
    return S_OK;
}

// Ends in one of three ways: the GOP is re-encoded at once, it waits in the collection, or it
// joins the collection and the whole is handled now. Input refused by the parser or for its size
// leaves counters and collection untouched.
HRESULT VideoElement::ProcessGop(const uint8_t* data, const PushSampleInfo& info) {
    if (data == nullptr || info.bytes == 0) return E_INVALIDARG;
    std::vector<CodedPicture> gop;
    SequenceInfo headers{};
    HRESULT hr = SplitPictures(data, info.bytes, &gop, &headers);
    if (FAILED(hr)) return hr;
    if (headers.horizontal_size != _current.horizontal_size || headers.vertical_size != _current.vertical_size)
        return E_INVALIDARG;
    const bool sequence_change = !_context.fixed_sequence && SoftDiffers(headers, _current);

    // Display slots, and in table mode the mask of those the GOP fills.
    const bool table_mode = (info.flags & (tlvnSplicer::kForceEncode | tlvnSplicer::kSlotTable)) ==
                                (tlvnSplicer::kForceEncode | tlvnSplicer::kSlotTable) &&
                            info.size >= 88 && info.table_tag == tlvnSplicer::kTableTag;
    // The entries are 4 bytes each behind the first 4 bytes: a table of 44 bytes has 10. The clamp
    // keeps the index below within the array whatever size the record gives.
    const int entries = table_mode ? std::clamp(int((info.table_bytes - 4) / 4), 0, tlvnSplicer::kTableEntries) : 0;
    int64_t expected = 0, base = 0;
    uint64_t mask = 0;
    for (const CodedPicture& p : gop) {
        if (p.code == kCodeI || p.code == kCodeClosedI) base = expected;
        int64_t slot = p.temporal_reference + base;
        // The table shifts a slot by its entry; slots beyond the table use the last entry. The
        // mask can only note the first 64 slots.
        if (entries > 0) slot += info.table[std::min<int64_t>(slot, entries - 1)];
        if (slot >= expected) expected = slot + 1;
        if (slot >= 0 && slot < 64) mask |= uint64_t(1) << slot;
    }
    bool slot_mode = table_mode;
    if (table_mode) {
        expected = std::max<int64_t>(expected, info.count);
        // With as many pictures as slots nothing is missing and the table is no longer needed.
        // With 10 pictures for 12 slots the mode stays on, the mask has zeros at the two empty
        // slots and ones from slot 12 up.
        if (int64_t(gop.size()) >= expected) slot_mode = false;
    }
    if (!slot_mode) {
        expected = int64_t(gop.size());
        mask = ~uint64_t(0);
    } else {
        for (int64_t s = expected; s < 64; ++s) mask |= uint64_t(1) << s;
    }
    _expected = expected;

    // Input statistics.
    int64_t gop_bytes = 0;
    for (const CodedPicture& p : gop) {
        _stats.in_frame.Add(int64_t(p.bytes.size()));
        gop_bytes += int64_t(p.bytes.size());
    }
    _stats.in_frames += int64_t(gop.size());
    ++_stats.in_gops;
    _stats.in_gop.Add(gop_bytes);
    _stats.in_length.Add(int64_t(gop.size()));

    const int first = std::max(0, info.first);
    int last = info.last;
    // An end that is negative, before the start or past the GOP means up to the last picture: 12
    // slots, first 3 and last -1 give 3 to 11, nine to put out.
    if (last < 0 || last < first || last >= expected) last = int(expected) - 1;
    const int to_output = last - first + 1;
    const bool cut_end = last < expected - 1;

    // Why the GOP cannot join the collection.
    const int queued = int(_queue.size());
    std::string reason;
    char text[160];
    if (first > 0) {
        std::snprintf(text, sizeof(text), ")) - cut: start @%d in GOP", first);
        reason = text;
    } else if (slot_mode && int64_t(gop.size()) < expected) {
        std::snprintf(text, sizeof(text), ")) - not complete GOP %d compressed vs. %d expected", int(gop.size()), int(expected));
        reason = text;
    } else if ((info.flags & tlvnSplicer::kForceEncode) != 0) {
        reason = ")) - enforced by caller";
    } else if (RunActive() && _handed == 0 && queued <= _max_gop - _anchor) {
        std::snprintf(text, sizeof(text), ")) - encoding just started with very few %d frames", queued);
        reason = text;
    }

    if (!reason.empty()) {
        // The pictures collected before this GOP go their own way first.
        hr = RangeStep(_collected.size(), 0, false);
        if (FAILED(hr)) return hr;
        // A start inside the GOP breaks the link with what came before, so no reserve is kept.
        // Otherwise the reserve is taken from the collection, which is why the collection is
        // cleared only afterwards.
        if (first > 0)
            DropReserve(), _discontinuity = true;
        else if (!_collected.empty())
            RebuildReserve(_collected);
        _collected.clear();
        const int chroma = headers.chroma_format;
        if (_chroma >= 0 && chroma != _chroma) {
            if (!gop.front().sequence_header) DropReserve();
            // Decoding is brought to its end before the decoder is closed, as what is still in it
            // has the old chroma format.
            EndDecoding();
            if (_decoder_open) _decoder->CloseDirect(), _decoder_open = false;
        }
        _chroma = chroma;
        // Set before Prefix is called, which prints this position, and before the input count
        // moves past the GOP.
        _collection_start = _input_count;
        Log(kLogDecision, "%s%s", Prefix(size_t(to_output)).c_str(), reason.c_str());
        _input_count += to_output;
        hr = ReencodeRange(gop, first, to_output, slot_mode, mask);
        if (FAILED(hr)) return hr;
        // If the output stops before the GOP's last picture, the next GOP does not follow on: it
        // gets no references and must be closed to be copied. Otherwise this GOP supplies the
        // references.
        if (first + to_output < expected) {
            _discontinuity = true;
            DropReserve();
        } else {
            RebuildReserve(gop);
        }
        return S_OK;
    }

    // The GOP joins the collection.
    if (sequence_change && !_collected.empty()) {
        hr = RangeStep(_collected.size(), 0, false);
        if (FAILED(hr)) return hr;
        RebuildReserve(_collected);
        _collected.clear();
    }
    if (_collected.empty()) _collection_start = _input_count;
    _chroma = headers.chroma_format;
    const size_t before = _collected.size();
    for (CodedPicture& p : gop) _collected.push_back(std::move(p));
    // With a GOP limit of 15 the collection is handled once it exceeds 22 pictures: one GOP of 12
    // waits, a second one makes 24 and both go. A cut at the end does not wait. Only GOPs with a
    // picture in every slot get here, so to_output counts pictures.
    if (cut_end || int64_t(before) + to_output > (3 * _max_gop) / 2) {
        _input_count += to_output;
        // The pictures behind the cut stay in the collection but outside the count, so that
        // CheckRange can see whether a B picture comes next.
        hr = RangeStep(before + size_t(to_output), 0, cut_end);
        // Taken out before the result is tested, so that a failure also leaves the collection
        // empty.
        const std::vector<CodedPicture> handled(std::move(_collected));
        _collected.clear();
        if (FAILED(hr)) return hr;
        if (cut_end) {
            DropReserve();
            _discontinuity = true;
        } else {
            RebuildReserve(handled);
        }
        return S_OK;
    }
    _input_count += to_output;
    return S_OK;
}

HRESULT VideoElement::ProcessPicture(const uint8_t* data, const PushSampleInfo& info) {
    if (data == nullptr || info.bytes == 0) return E_INVALIDARG;
    std::vector<CodedPicture> pictures;
    SequenceInfo headers{};
    HRESULT hr = SplitPictures(data, info.bytes, &pictures, &headers);
    if (FAILED(hr)) return hr;
    if (headers.horizontal_size != _current.horizontal_size || headers.vertical_size != _current.vertical_size)
        return E_INVALIDARG;
    CodedPicture picture = std::move(pictures.front());
    ++_stats.in_frames;
    _stats.in_frame.Add(int64_t(picture.bytes.size()));
    const bool is_i = (info.flags & 0xF) == tlvnSplicer::kUnitI;
    const bool just_started = RunActive() && _handed == 0 && int(_queue.size()) <= _max_gop - _anchor;
    // Sends one picture straight to the encoder without asking whether it could be copied. It
    // moves the picture away, so callers must return at once.
    const auto reencode_alone = [&]() {
        std::vector<CodedPicture> one{std::move(picture)};
        _collection_start = _input_count;
        ++_input_count;
        return ReencodeRange(one, 0, 1, false, ~uint64_t(0));
    };
    if (!is_i) {
        // A P or B picture belongs to the GOP collected so far.
        if (_collected.empty()) return reencode_alone();
        _collected.push_back(std::move(picture));
        ++_input_count;
        return S_OK;
    }
    // An I picture without its own sequence header does not open a closed GOP.
    if (!picture.sequence_header && picture.code == kCodeClosedI) picture.code = kCodeI;
    const bool chroma_changed = _chroma >= 0 && headers.chroma_format != _chroma;
    if (_collected.empty() && just_started) return reencode_alone();
    if (_collected.empty() || int(_collected.size()) > (3 * _max_gop) / 2 || chroma_changed) {
        hr = RangeStep(_collected.size(), 0, false);
        if (FAILED(hr)) return hr;
        // A closed GOP needs nothing from before it. An open one does, so the reserve is built
        // from the collection before that is cleared below.
        if (picture.code == kCodeClosedI) {
            DropReserve();
            if (chroma_changed) EndDecoding();
        } else if (!_collected.empty()) {
            RebuildReserve(_collected);
        }
        if (_collected.empty() && !RunActive()) _discontinuity = true;
        _collected.clear();
        _collection_start = _input_count;
        ++_stats.in_gops;
    }
    _chroma = headers.chroma_format;
    _collected.push_back(std::move(picture));
    ++_input_count;
    return S_OK;
}

// Keeps the wanted picture ranges sorted by their start, as ProcessBytePieces puts them out in
// list order. A negative end leaves the range open, and pictures already consumed are cut off the
// front.
void VideoElement::AddOutputRange(int64_t first, int64_t last) {
    constexpr int64_t kOpen = 0x7FFFFFF5;
    if (first < 0) first = 0;
    if (last < 0) last = kOpen;
    first = std::max(first, _consumed);
    if (first > last) return;
    // The last listed range that overlaps or touches the new one takes it in.
    for (auto it = _ranges.rbegin(); it != _ranges.rend(); ++it) {
        if (it->second >= first - 1 && it->first <= last + 1) {
            it->first = std::min(it->first, first);
            // The end takes the new value even if it is smaller, so a later call can close an open
            // range: 0 to open, followed by 0 to 99, becomes 0 to 99. Touching ranges join as
            // well: 0 to 9 and 10 to 19 become 0 to 19.
            it->second = last;
            return;
        }
    }
    const auto at = std::find_if(_ranges.begin(), _ranges.end(), [&](const auto& r) { return r.first > first; });
    _ranges.insert(at, {first, last});
}

HRESULT VideoElement::ProcessBytes(const uint8_t* data, const PushSampleInfo& info) {
    if (data == nullptr && info.bytes > 0) return E_INVALIDARG;
    if (!_byte_input) {
        // On the change to byte input, the collection goes out first. Then picture numbers start
        // again at 0, and the ranges refer to these numbers.
        HRESULT hr = RangeStep(_collected.size(), 0, false);
        if (FAILED(hr)) return hr;
        _collected.clear();
        DropReserve();
        _byte_input = true;
        _byte_tail.clear();
        _consumed = 0;
        _ranges.clear();
        _collection_start = _input_count;
    }
    // Both values at -1 mean that this record only brings bytes and leaves the ranges as they are.
    if (!(info.first == -1 && info.last == -1)) AddOutputRange(info.first, info.last);
    _byte_tail.insert(_byte_tail.end(), data, data + info.bytes);
    // Every picture but the last is whole; the last waits for the bytes after it.
    std::vector<size_t> starts;
    bool picture = false;
    size_t unit = SIZE_MAX;
    for (size_t at : StartCodes(_byte_tail.data(), _byte_tail.size())) {
        const uint8_t code = _byte_tail[at + 3];
        // The same rule for the start of a unit as in SplitPictures; the two must agree, or
        // pictures would be cut in the wrong place.
        if ((code == 0xB3 || code == 0xB8 || code == 0x00) && (unit == SIZE_MAX || picture)) {
            starts.push_back(at);
            unit = at;
            picture = false;
        }
        if (code == 0x00) picture = true;
    }
    // The start of the last unit is the end of the whole ones, so with fewer than two starts the
    // bytes wait for the next record.
    if (starts.size() < 2) return S_OK;
    std::vector<CodedPicture> pictures;
    HRESULT hr = SplitPictures(_byte_tail.data() + starts.front(), starts.back() - starts.front(), &pictures, nullptr);
    if (FAILED(hr)) return hr;
    // Erased only after the split, which reads from this buffer. Bytes before the first start go
    // too.
    _byte_tail.erase(_byte_tail.begin(), _byte_tail.begin() + ptrdiff_t(starts.back()));
    for (CodedPicture& p : pictures) {
        const bool is_i = p.code == kCodeI || p.code == kCodeClosedI;
        if (is_i && int(_collected.size()) > (3 * _max_gop) / 2) {
            hr = ProcessBytePieces();
            if (FAILED(hr)) return hr;
        }
        ++_stats.in_frames;
        _stats.in_frame.Add(int64_t(p.bytes.size()));
        _collected.push_back(std::move(p));
    }
    return S_OK;
}

// Puts out those parts of the collected batch that the ranges ask for. For pictures 100 to 129 and
// a range of 110 to 119, the collection becomes 110 to 120, eleven pictures, of which ten are
// counted and the last is only looked at.
HRESULT VideoElement::ProcessBytePieces() {
    std::vector<CodedPicture> all(std::move(_collected));
    _collected.clear();
    const int64_t base = _consumed;
    const int64_t end = base + int64_t(all.size());
    bool followed = false;
    HRESULT hr = S_OK;
    for (const auto& [first, last] : _ranges) {
        if (last < base || first >= end) continue;
        const int64_t from = std::max(first, base), to = std::min(last, end - 1);
        // The picture after a piece goes along, so that a cut before a B picture is seen.
        const int64_t count = to - from + 1;
        const int64_t take_to = std::min(to + 1, end - 1);
        _collected.assign(all.begin() + (from - base), all.begin() + (take_to - base + 1));
        _collection_start = _input_count;
        _input_count += count;
        hr = RangeStep(size_t(count), 0, to < end - 1);
        _collected.clear();
        if (FAILED(hr)) break;
        followed = to < end - 1;
    }
    // If the last piece stopped inside the batch, or nothing was wanted at all, the next batch
    // does not follow on from the output.
    if (followed || _ranges.empty()) _discontinuity = true;
    _consumed = end;
    // Ranges wholly behind are dropped; one that reaches beyond the batch stays for the next.
    std::erase_if(_ranges, [&](const auto& r) { return r.second < _consumed; });
    return hr;
}

HRESULT VideoElement::EndByteInput() {
    if (!_byte_input) return S_OK;
    // What the last record left is the stream's last picture.
    if (!_byte_tail.empty()) {
        std::vector<CodedPicture> pictures;
        // A tail that cannot be split is discarded without an error. The pictures collected before
        // it still go out.
        if (SUCCEEDED(SplitPictures(_byte_tail.data(), _byte_tail.size(), &pictures, nullptr)))
            for (CodedPicture& p : pictures) _collected.push_back(std::move(p));
        _byte_tail.clear();
    }
    const HRESULT hr = ProcessBytePieces();
    DropReserve();
    _byte_input = false;
    _ranges.clear();
    return hr;
}

void VideoElement::DropReserve() { _reserve.clear(); }

void VideoElement::RebuildReserve(const std::vector<CodedPicture>& pictures) {
    _discontinuity = true;
    // The last I picture whose sequence header is known: its own, or one earlier in the list.
    int found = -1;
    bool header_seen = false;
    int last_header_i = -1;
    for (int i = 0; i < int(pictures.size()); ++i) {
        header_seen = header_seen || pictures[size_t(i)].sequence_header;
        const uint32_t code = pictures[size_t(i)].code;
        if ((code == kCodeI || code == kCodeClosedI) && header_seen) last_header_i = i;
    }
    found = last_header_i;
    if (found < 0) {
        if (_reserve.size() > 1) _reserve.resize(1);
        return;
    }
    std::vector<CodedPicture> reserve;
    for (size_t i = size_t(found); i < pictures.size(); ++i)
        if (pictures[i].code != kCodeB) reserve.push_back(pictures[i]);
    _reserve = std::move(reserve);
    // Cleared only here, where the references are at hand; this lets the next range open with an
    // open GOP.
    _discontinuity = false;
}

std::string VideoElement::Prefix(size_t count) const {
    char text[160];
    // The reason that follows closes the brackets.
    std::snprintf(text, sizeof(text), "Recompress %2d @%s (in GOP %6d (%8d", int(count),
                  _clock.PositionText(_collection_start, _start_frame).c_str(), int(_stats.in_gops), int(_stats.in_frames));
    return text;
}

// An empty result means that the range can be copied; any text is the reason logged for
// re-encoding it. This is more than a test: it may update _current, add a search point, repair
// headers, start the buffer model and end a run, and these changes stay even if a later check
// refuses.
std::string VideoElement::CheckRange(size_t count, bool ends_inside, std::vector<int64_t>* stuffing) {
    char text[200];
    const auto& pics = _collected;
    // Structure.
    if (ends_inside && count < pics.size() && pics[count].code == kCodeB) {
        std::snprintf(text, sizeof(text), ")) - cut: last @%d in GOP is not reference frame", int(count) - 1);
        return text;
    }
    // The leading B pictures of an open GOP refer to pictures before it, which are not there after
    // a discontinuity. The collection must not be empty here; RangeStep sees to that.
    if (_discontinuity && pics.front().code != kCodeClosedI) return ")) - open GOP after discontinuity";
    if (_closed_only) {
        for (size_t i = 0; i < count; ++i)
            if (pics[i].code == kCodeI) return ")) - cannot accept open GOP for destination";
    }
    int longest = 0, run = 0;
    for (size_t i = 0; i < count; ++i) {
        if (pics[i].code == kCodeI || pics[i].code == kCodeClosedI) run = 0;
        longest = std::max(longest, ++run);
    }
    // One picture above the limit is tolerated: with a limit of 15, a GOP of 16 passes and one of
    // 17 does not.
    if (longest > _max_gop + 1) {
        std::snprintf(text, sizeof(text), ")) - cannot accept GOP length %d for defined max GOP length of %d", longest, _max_gop);
        return text;
    }

    // Search points near the range need I pictures of their own.
    const int64_t position = RunActive() ? QueuedEnd() : _output_count.load();
    for (int64_t point : _search_points) {
        // With a GOP limit of 15 this refuses a point 1 to 6 frames before the range, and the test
        // further down one up to 6 frames after its first following frame.
        if (point < position && point >= position - (_max_gop / 2 - 1)) {
            std::snprintf(text, sizeof(text), ")) - last search point just before (%d) this GOP", int(point - _start_frame));
            return text;
        }
        if (point >= position && point < position + int64_t(count)) {
            // Display positions of a closed collection follow its I pictures' order of appearance;
            // the point must fall on an I picture that opens a closed GOP.
            int64_t display = position;
            bool on_i = false;
            for (size_t i = 0, shown = 0; i < count; ++i) {
                if (pics[i].code == kCodeI || pics[i].code == kCodeClosedI) {
                    display = position + int64_t(shown);
                    if (display == point) on_i = pics[i].code == kCodeClosedI;
                }
                ++shown;
            }
            if (!on_i) return ")) - search point is not an I-frame";
        }
        if (point >= position + int64_t(count) && point < position + int64_t(count) + _max_gop / 2) {
            std::snprintf(text, sizeof(text), ")) - last search point just behind (%d) this GOP", int(point - _start_frame));
            return text;
        }
    }

    // Settings that copying cannot change; the reserve's headers stand where the range has none.
    {
        // The headers are built up in layers: those in force, then the reserve's, then the range's
        // own, each replacing what it defines.
        SequenceInfo headers = _current;
        QuantMatrixBlock matrices = _matrices;
        if (!_reserve.empty())
            ParseVideoHeaders(_reserve.front().bytes.data(), _reserve.front().bytes.size(), &headers, &matrices);
        ParseVideoHeaders(pics.front().bytes.data(), pics.front().bytes.size(), &headers, &matrices);
        const bool mpeg2_now = _params.mpeg2 != 0;
        // Profile and chroma format come from the sequence extension, which MPEG-1 does not have,
        // so both at 0 means MPEG-1. The constrained flag is compared for MPEG-1 only.
        const bool mpeg2_then = headers.profile_and_level_indication != 0 || headers.chroma_format != 0;
        if (headers.profile_and_level_indication != _current.profile_and_level_indication ||
            headers.chroma_format != _current.chroma_format || mpeg2_now != mpeg2_then ||
            (!mpeg2_now && headers.constrained_parameters_flag != _current.constrained_parameters_flag))
            return ")) - parameter mismatch";
        // Aspect, frame rate and scan follow the copied material; an encoder running on starts a
        // new sequence where it begins.
        if (!_context.fixed_sequence && SoftDiffers(headers, _current)) {
            TakeSoft(headers, &_current);
            if (RunActive()) _search_points.insert(QueuedEnd());
        }
    }

    // Must come before the buffer model: the added headers make pictures larger, and the model
    // counts their bytes.
    if (!RepairHeaders(count)) return ")) - unable to repair Seq/GopHeader";

    // The video buffer model.
    const int64_t V = _vbv_bits;
    const int64_t b = _bits_per_frame;
    if (V <= 0 || b <= 0) return ")) - cannot achieve VBV level necessary for this GOP";
    // A fresh model begins at 87 percent: 1596456 of 1835008 bits.
    if (_fullness < 0) _fullness = V * 87 / 100;
    // S follows the change of the level from the start of the range; s_min is its deepest point,
    // right after a picture leaves, and s_max its highest. With 240000 bits per frame, pictures of
    // 400000 and 100000 bits give -400000, -160000, -260000 and -20000.
    int64_t S = 0, s_min = INT64_MAX, s_max = 0;
    for (size_t i = 0; i < count; ++i) {
        S -= int64_t(pics[i].bytes.size()) * 8;
        s_min = std::min(s_min, S);
        S += b;
        s_max = std::max(s_max, S);
    }
    const int64_t n = int64_t(count);
    // The pictures may take at most one and a half times what arrives meanwhile: ten frames at
    // 240000 bits may hold 3600000 bits. While a run is active the limit is one and a quarter,
    // 3000000.
    if (-S > n * b / 2) return ")) - input rate above 50% of max bit rate";
    if (RunActive() && -S > n * b / 4) return ")) - encoding started and input rate can cause 'quality pumping'";
    // The lowest starting level that works. The first term leaves a twentieth of the buffer at the
    // deepest point, the second leaves a seventh plus two frames at the end for what follows.
    const int64_t low = std::max(V / 20 - s_min, V / 7 + 2 * b - S);
    const int64_t high = _variable ? V - V / 40 : V - s_max - V / 20;
    if (low > V - V / 20) return ")) - cannot achieve VBV level necessary for this GOP";
    if (RunActive()) {
        // The run is ended with a level between low and 95 percent as its target. This stands
        // after the tests on the range's own size, so a range that fails those does not end a run.
        if (FAILED(EndRun(true, low, V * 95 / 100))) return ")) - cannot achieve VBV level necessary for this GOP";
    }
    if (!_variable) {
        if (_fullness < low) return ")) - VBV level to low to copy this GOP";
    } else {
        int64_t f = _fullness;
        for (size_t i = 0; i < count; ++i) {
            f -= int64_t(pics[i].bytes.size()) * 8;
            if (f < 0) return ")) - VBV level in this GOP violates limits";
            // At a variable rate a full buffer just stops filling, so the level is capped instead
            // of needing stuffing.
            f = std::min(f + b, V - V / 40);
        }
        int64_t range_bytes = 0;
        for (size_t i = 0; i < count; ++i) range_bytes += int64_t(pics[i].bytes.size());
        // Judges the average as if five ranges like this one followed, with 5 percent to spare. At
        // 4000000 bit/s and 25 frames per second, twelve pictures at the very start are measured
        // against 60 frames or 1200000 bytes, so a range above 252000 bytes is refused.
        const int64_t frames = (_output_count.load() - _start_frame) + 5 * n;
        const int64_t allowed = int64_t(_params.average_rate) / 8 * frames * 1000 / std::max(1, _params.frame_rate);
        if ((_output_bytes + 5 * range_bytes) * 100 > allowed * 105) return ")) - average rate exceeds requested value";
    }

    // Stuffing keeps a constant-rate buffer from running over.
    stuffing->assign(count, 0);
    // As high already lies a twentieth below the top, this holds only if the peak would come
    // within 32 bits of the full buffer or above it.
    if (!_variable && _fullness - high >= V / 20 - 32) {
        int64_t f = _fullness;
        for (size_t i = 0; i < count; ++i) {
            f -= int64_t(pics[i].bytes.size()) * 8;
            f += b;
            if (f > V - V / 40) {
                // Rounded up to whole bytes: 100 bits too many need 13 bytes. The level then
                // continues from the limit, so later pictures are stuffed only for new excess.
                const int64_t bytes = (f - V + V / 40 + 7) / 8;
                if (bytes > kMaxStuffingBytes) return ")) - cannot achieve target VBV level through stuffing";
                (*stuffing)[i] = bytes;
                f = V - V / 40;
            }
        }
    }
    return {};
}

// Works on the collection itself, so a range refused afterwards is also re-encoded from the
// repaired pictures. Without an engine header there is nothing to insert, and the pictures stay as
// they are.
bool VideoElement::RepairHeaders(size_t count) {
    // Every I picture must carry a sequence header and a GOP header of its own.
    for (size_t i = 0; i < count; ++i) {
        CodedPicture& p = _collected[i];
        if ((p.code != kCodeI && p.code != kCodeClosedI) || (p.sequence_header && p.group_header)) continue;
        if (_engine_header.empty()) return true;
        std::vector<uint8_t> bytes;
        if (!p.sequence_header) {
            Log(kLogDecision, "Add SeqHeader @%s (in GOP %6d (%8d) @%d)",
                _clock.PositionText(_collection_start + int64_t(i), _start_frame).c_str(), int(_stats.in_gops),
                int(_stats.in_frames), int(i));
            // The engine's header up to its GOP header.
            size_t end = _engine_header.size();
            for (size_t at : StartCodes(_engine_header.data(), _engine_header.size())) {
                const uint32_t code = _engine_header[at + 3];
                if (code == 0xB8 || code == 0x00) {
                    end = at;
                    break;
                }
            }
            bytes.assign(_engine_header.begin(), _engine_header.begin() + ptrdiff_t(end));
        }
        if (!p.group_header) {
            // A closed GOP header; the time code is written when the picture goes out.
            const uint8_t group[] = {0, 0, 1, 0xB8, 0, 0x08, 0, 0x40};
            // The picture's own sequence header comes first when it has one.
            if (p.sequence_header) {
                // The GOP header belongs behind the sequence header and its extensions, directly
                // before the picture's start code.
                size_t at_picture = p.bytes.size();
                for (size_t at : StartCodes(p.bytes.data(), p.bytes.size())) {
                    if (p.bytes[at + 3] == 0x00) {
                        at_picture = at;
                        break;
                    }
                }
                bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.begin() + ptrdiff_t(at_picture));
                bytes.insert(bytes.end(), std::begin(group), std::end(group));
                bytes.insert(bytes.end(), p.bytes.begin() + ptrdiff_t(at_picture), p.bytes.end());
            } else {
                bytes.insert(bytes.end(), std::begin(group), std::end(group));
                bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
            }
        } else {
            bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        }
        p.bytes = std::move(bytes);
        // Marks the picture as complete, so another pass does not add the headers again.
        p.sequence_header = p.group_header = true;
    }
    return true;
}

// Decides between copying and re-encoding for the first count pictures of the collection. It does
// not empty the collection: callers do that, some after building the reserve from it. An empty
// range counts as done.
HRESULT VideoElement::RangeStep(size_t count, int display_first, bool ends_inside) {
    if (count == 0 || _collected.empty()) return kRangeDone;
    count = std::min(count, _collected.size());
    std::vector<int64_t> stuffing;
    const std::string reason = CheckRange(count, ends_inside, &stuffing);
    if (!reason.empty()) {
        Log(kLogDecision, "%s%s", Prefix(count).c_str(), reason.c_str());
        // Pictures behind the count are passed along as well; count says how many are to be put
        // out.
        std::vector<CodedPicture> pictures(_collected.begin(), _collected.end());
        const HRESULT hr = ReencodeRange(pictures, display_first, int(count), false, ~uint64_t(0));
        return FAILED(hr) ? hr : kRangeDone;
    }
    // Copying starts only once every encoded picture is out.
    HRESULT hr = EndDecoding();
    if (FAILED(hr)) return hr;
    if (RunActive()) {
        hr = EndRun(false, 0, 0);
        if (FAILED(hr)) return hr;
    }
    for (size_t i = 0; i < count; ++i) {
        hr = OutputCopied(_collected[i], stuffing[i]);
        if (FAILED(hr)) return hr;
    }
    return kRangeDone;
}

// The lock is held from the time code to the counting, and OutputEncoded takes the same one, so
// that pictures reach the output one at a time with matching counters.
HRESULT VideoElement::OutputCopied(CodedPicture& picture, int64_t stuffing) {
    std::lock_guard<std::mutex> guard(_output_lock);
    const size_t bytes = picture.bytes.size() + size_t(stuffing);
    uint8_t* buffer = _context.pool.Take(bytes + 64);
    if (buffer == nullptr) return E_FAIL;
    std::memcpy(buffer, picture.bytes.data(), picture.bytes.size());
    // The stuffing is zero bytes behind the picture, which MPEG video allows before the next start
    // code.
    std::memset(buffer + picture.bytes.size(), 0, size_t(stuffing));

    // One record holds the headers as they stand in the picture, the other as they shall be;
    // RewriteVideoHeaders gets both and works in the same buffer.
    SequenceInfo was = _current;
    QuantMatrixBlock matrices = _matrices;
    ParseVideoHeaders(buffer, picture.bytes.size(), &was, &matrices);
    SequenceInfo now = was;
    // Taken from the output count, so this must come before CountOutput moves it on.
    const TimeCode code = _clock.CodeOf(_output_count.load());
    now.drop_frame_flag = _clock.DropFrame() ? 1 : 0;
    now.time_code_hours = code.hours;
    now.time_code_minutes = code.minutes;
    now.time_code_seconds = code.seconds;
    now.time_code_pictures = code.frames;
    now.broken_link = 0;
    const int64_t rate = _params.bit_rate > 0 ? _params.bit_rate : 1;
    // The delay is the time to fill the buffer to its level, in 90 kHz ticks: 1200000 bits at
    // 6000000 bit/s give 18000. It needs the level before this picture leaves. The cap is 0xFFFE
    // because 0xFFFF marks a variable rate.
    now.vbv_delay = _variable ? 0xFFFF : int32_t(std::min<int64_t>(0xFFFE, _fullness * 90000 / rate));
    now.bit_rate_value = _current.bit_rate_value;
    if (picture.code == kCodeI || picture.code == kCodeClosedI) {
        if (_context.fixed_sequence) {
            now.aspect_ratio_information = _reference.aspect_ratio_information;
            now.frame_rate_code = _reference.frame_rate_code;
            now.frame_rate_extension_n = _reference.frame_rate_extension_n;
            now.frame_rate_extension_d = _reference.frame_rate_extension_d;
            now.progressive_sequence = _reference.progressive_sequence;
            now.frame_rate = _reference.frame_rate;
        }
        _current = now;
    }
    // The model: the picture leaves the buffer, a frame period of input arrives.
    HRESULT result = S_OK;
    _fullness -= int64_t(bytes) * 8;
    // A level out of bounds does not stop the picture: it is still delivered and counted, and the
    // error is returned at the end. At a variable rate an overflow is simply capped.
    if (_fullness < 0) result = E_FAIL;
    _fullness += _bits_per_frame;
    if (_fullness > _vbv_bits) {
        if (!_variable) result = E_FAIL;
        _fullness = _vbv_bits;
    }
    RewriteVideoHeaders(buffer, picture.bytes.size(), &now, &matrices, buffer, picture.bytes.size(), &was, &matrices);

    PushSampleInfo record = _record;
    record.bytes = uint32_t(bytes);
    record.flags = picture.code;
    record.v.video.biSizeImage = uint32_t(bytes);
    const HRESULT delivered = _context.Deliver(buffer, record);
    if (FAILED(delivered)) {
        Log(kLogBasic, "Err: Internal error (7) Output Stream does not accepted data");
        return delivered;
    }
    CountOutput(bytes, picture.code, false);
    return result;
}

// Encoded pictures go out as the engine wrote them: no headers are changed and the buffer level is
// not touched here.
HRESULT VideoElement::OutputEncoded(uint8_t* data, LONG bytes, uint32_t code) {
    std::lock_guard<std::mutex> guard(_output_lock);
    PushSampleInfo record = _record;
    record.bytes = uint32_t(bytes);
    record.flags = code;
    record.v.video.biSizeImage = uint32_t(bytes);
    const HRESULT delivered = _context.Deliver(data, record);
    if (FAILED(delivered)) {
        Log(kLogBasic, "Err: Internal error (7) Output Stream does not accepted data");
        return delivered;
    }
    CountOutput(size_t(bytes), code, true);
    return S_OK;
}

// Both callers here hold _output_lock, which also protects these figures.
void VideoElement::CountOutput(size_t bytes, uint32_t code, bool encoded) {
    Statistics& s = _stats;
    const bool new_gop = code == kCodeI || code == kCodeClosedI;
    if (new_gop && s.gop_length > 0) {
        (s.gop_encoded ? s.e_gop : s.c_gop).Add(s.gop_bytes);
        (s.gop_encoded ? s.e_length : s.c_length).Add(s.gop_length);
        ++(s.gop_encoded ? s.encoded_gops : s.copied_gops);
        s.gop_bytes = s.gop_length = 0;
    }
    if (new_gop) s.gop_encoded = encoded;
    s.gop_bytes += int64_t(bytes);
    ++s.gop_length;
    (encoded ? s.e_frame : s.c_frame).Add(int64_t(bytes));
    ++(encoded ? s.encoded_frames : s.copied_frames);
    _output_bytes += int64_t(bytes);
    ++_output_count;
}

// Each stage feeds the next: input still waiting, then the decoder, then the encoder run. Later
// stages run even if an earlier one failed, and the first error is the one returned.
HRESULT VideoElement::Flush() {
    if (!_active || !_running) return S_OK;
    HRESULT hr = _byte_input ? EndByteInput() : RangeStep(_collected.size(), 0, false);
    _collected.clear();
    const HRESULT decoded = EndDecoding();
    if (SUCCEEDED(hr) && FAILED(decoded)) hr = decoded;
    if (RunActive()) {
        const HRESULT ended = EndRun(false, 0, 0);
        if (SUCCEEDED(hr) && FAILED(ended)) hr = ended;
    }
    // Read only after the run has ended, so that errors from its last pictures are included.
    if (SUCCEEDED(hr) && FAILED(_output_error)) hr = _output_error;
    LogStatistics();
    // Turns the success code of RangeStep into plain S_OK.
    return FAILED(hr) ? hr : S_OK;
}

void VideoElement::LogStatistics() {
    Statistics& s = _stats;
    if (s.gop_length > 0) {
        (s.gop_encoded ? s.e_gop : s.c_gop).Add(s.gop_bytes);
        (s.gop_encoded ? s.e_length : s.c_length).Add(s.gop_length);
        ++(s.gop_encoded ? s.encoded_gops : s.copied_gops);
        s.gop_bytes = s.gop_length = 0;
    }
    const int64_t frames = s.copied_frames + s.encoded_frames;
    // Also keeps the percentage below from dividing by zero.
    if (frames == 0) {
        Log(kLogBasic, "  No output generated");
        return;
    }
    const int64_t gops = s.copied_gops + s.encoded_gops;
    const auto line = [](int level, const char* name, const Stats& st) {
        Log(level, "  %s  %12d %12d %12d", name, int(st.min), int(st.max), int(st.Average()));
    };
    Log(kLogBasic, "VideoInput     %12s %12s %12s", "Compressed", "(GOPs)", "Uncompressed");
    Log(kLogBasic, "  Frames       %12d (%10d) %12d", int(s.in_frames), int(s.in_gops), int(s.in_uncompressed));
    Log(kLogDetail, "%s", "");
    Log(kLogDetail, "Statistics     %12s %12s %12s", "min", "max", "avg");
    line(kLogDetail, "cFrame size", s.in_frame);
    line(kLogDetail, "cGOP size  ", s.in_gop);
    line(kLogDetail, "cGOP length", s.in_length);
    Log(kLogBasic, "%s", "");
    Log(kLogBasic, "VideoOutput    %12s %12s %12s %12s", "Total", "Copied", "Encoded", "    %");
    Log(kLogBasic, "  Frames       %12d %12d %12d %12d", int(frames), int(s.copied_frames), int(s.encoded_frames),
        int(s.copied_frames * 100 / frames));
    Log(kLogBasic, "  GOPs         %12d %12d %12d %12d", int(gops), int(s.copied_gops), int(s.encoded_gops),
        int(gops == 0 ? 0 : s.copied_gops * 100 / gops));
    Log(kLogDetail, "%s", "");
    Log(kLogDetail, "Statistics     %12s %12s %12s", "min", "max", "avg");
    line(kLogDetail, "cFrame size", s.c_frame);
    line(kLogDetail, "eFrame size", s.e_frame);
    line(kLogDetail, "cGOP size  ", s.c_gop);
    line(kLogDetail, "eGOP size  ", s.e_gop);
    line(kLogDetail, "cGOP length", s.c_length);
    line(kLogDetail, "eGOP length", s.e_length);
}

// Drops pending work without output, so Flush must come first if the rest is wanted. The
// destructor calls it too, perhaps before Create has succeeded, hence the pointer tests.
HRESULT VideoElement::Stop(HRESULT result) {
    if (_engine) _engine->Stop();
    _run_active = false;
    {
        std::lock_guard<std::mutex> guard(_frame_lock);
        // Queued frames return to the free list and are not released; the engine frees them in the
        // destructor.
        for (uint8_t* frame : _queue) _free_frames.push_back(frame);
        _queue.clear();
    }
    if (_decoder_open && _decoder) {
        _decoder->CloseDirect();
        _decoder_open = false;
    }
    _decoding = false;
    _collected.clear();
    _reserve.clear();
    return SpliceElement::Stop(result);
}

}  // namespace fw::splice
