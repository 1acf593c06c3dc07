/*
 * Hands out one elementary stream frame by frame, either pulling its bytes from the source or
 * parsing what Write and CopyTo feed in. Seeking is lazy: SetSeekTarget only stores a time, and
 * the next frame query or pulled ReadFrame resolves it through EnsureCurrentFrame and the owner.
 * The current frame, its group record and the target are shared under _lock, which methods take
 * again while calling each other, so it must be recursive. GetStreamInfo probes the source when
 * the format is still unknown. Streams can be chained in a list, which is searched from the stream
 * the call is made on.
 */
#include "filters/demux/elementary_stream.h"

#include <cstring>
#include <mutex>

#include "filters/demux/audio_frame_parsers.h"
#include "filters/demux/video_frame_parser.h"

namespace fw::demux {

namespace {

// 1 MiB: how far Probe steps back for each pass in search of the last frame.
constexpr uint64_t kProbeStep = 0x100000;

// Subtracts the smaller from the larger, because an unsigned difference taken the wrong way round
// would wrap to a huge value.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Keeps the points in a ring: _write is the next slot, and once _count reaches _capacity the
// oldest point is overwritten. The spacing is checked against the last stored point only. With a
// minimum of 10 and a last key of 100, key 105 is dropped and key 110 is stored.
void CFrameIndex::AddSeekPoint(uint64_t key, uint64_t position, uint32_t extra, uint64_t minimum_distance) {
    if (_count == 0) {
        _entries[0] = {key, position, extra};
        // The modulo matters for a ring of one slot, where the next write goes to slot 0 again.
        _write = 1 % _capacity;
        _count = 1;
        return;
    }
    const int32_t previous = _write == 0 ? _capacity - 1 : _write - 1;
    if (Distance(_entries[previous].key, key) < minimum_distance) return;
    _entries[_write] = {key, position, extra};
    _write = (_write + 1) % _capacity;
    if (_count < _capacity) ++_count;
}

// Looks at every stored point, since keys need not be in order, and returns the distance of the
// best one; on a tie the lower slot wins. An empty index returns the largest 64-bit value and
// leaves the outputs untouched.
uint64_t CFrameIndex::FindNearest(uint64_t key, uint64_t* out_key, uint64_t* out_position, uint32_t* out_extra) const {
    if (_count == 0) return static_cast<uint64_t>(-1);
    int32_t best = 0;
    uint64_t best_distance = Distance(_entries[0].key, key);
    for (int32_t i = 1; i < _count; ++i) {
        const uint64_t distance = Distance(_entries[i].key, key);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    if (out_key != nullptr) *out_key = _entries[best].key;
    if (out_position != nullptr) *out_position = _entries[best].position;
    if (out_extra != nullptr) *out_extra = _entries[best].extra;
    return best_distance;
}

CElementaryStream::CElementaryStream(StreamOwner* owner, CBitstreamParser* parser, ByteRing* queue, uint32_t key,
                                     uint32_t kind)
    : _queue(queue), _parser(parser), _owner(owner), _key(key) {
    _info.kind = kind;
    _info.format_code = format::kUnknown;
}

CElementaryStream::CElementaryStream(StreamOwner* owner, ByteRing* queue) : _queue(queue), _owner(owner) {}

CElementaryStream::~CElementaryStream() {
    if (_owns_parser) delete _parser;
    if (_owns_queue) delete _queue;
}

HRESULT CElementaryStream::QueryInterface(const IID&, void** object) {
    if (object != nullptr) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CElementaryStream::AddRef() { return ++_references; }

ULONG CElementaryStream::Release() {
    const ULONG left = --_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CElementaryStream::Read(void*, ULONG, ULONG*) { return E_NOTIMPL; }

// Always S_OK: data the parser did not take shows only as zero bytes written. Acceptance is all or
// nothing.
HRESULT CElementaryStream::Write(const void* buffer, ULONG size, ULONG* written) {
    const bool taken = _parser != nullptr && _parser->Feed(buffer, size);
    if (written != nullptr) *written = taken ? size : 0;
    return S_OK;
}

HRESULT CElementaryStream::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT CElementaryStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

// Here the data flows from the given stream into the parser, the reverse of the usual IStream
// direction. Less than the full amount is reported as nothing: if 188 bytes are wanted and 100
// arrive, both counts are 0. Sizes beyond 32 bits are not attempted.
HRESULT CElementaryStream::CopyTo(IStream* source, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                  ULARGE_INTEGER* written) {
    const uint64_t wanted = size.QuadPart;
    uint64_t taken = 0;
    if (_parser != nullptr && wanted <= UINT32_MAX) taken = _parser->FeedFromStream(source, static_cast<uint32_t>(wanted));
    const uint64_t result = taken == wanted ? wanted : 0;
    if (read != nullptr) read->QuadPart = result;
    if (written != nullptr) written->QuadPart = result;
    return S_OK;
}

HRESULT CElementaryStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CElementaryStream::Revert() { return E_NOTIMPL; }
HRESULT CElementaryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CElementaryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CElementaryStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT CElementaryStream::Clone(IStream**) { return E_NOTIMPL; }

void CElementaryStream::AppendStream(CElementaryStream* stream) {
    CElementaryStream* tail = this;
    while (tail->_next != nullptr) tail = tail->_next;
    tail->_next = stream;
}

CElementaryStream* CElementaryStream::FindStreamByKey(uint32_t key) {
    for (CElementaryStream* s = this; s != nullptr; s = s->_next)
        if (s->_key == key) return s;
    return nullptr;
}

// The index is counted down while walking and ends at -1 when the stream was reached. For index 2
// the walk takes two steps; if the list ends earlier the result is null.
CElementaryStream* CElementaryStream::GetStreamAt(int index) {
    CElementaryStream* s = this;
    while (s != nullptr && index-- > 0) s = s->_next;
    return index < 0 ? s : nullptr;
}

// Only notes the target. Switching the parser out of streaming mode makes the next ReadFrame take
// its pull path, where the source is really moved.
void CElementaryStream::SetSeekTarget(int64_t time) {
    std::lock_guard hold(_lock);
    _seek_target = static_cast<uint64_t>(time);
    _discarding = false;
    _seek_pending = true;
    if (_parser != nullptr) _parser->SetStreaming(0);
}

// The same as SetSeekTarget but with the target kept, so the next pulled read positions the source
// anew at the place already reached.
void CElementaryStream::RewindForRead() {
    std::lock_guard hold(_lock);
    _discarding = false;
    _seek_pending = true;
    if (_parser != nullptr) _parser->SetStreaming(0);
}

// Makes _current the frame that covers _seek_target, asking the owner to seek only if it does not
// already. A frame at 1000 with duration 400 serves targets 1000 to 1399; a duration of 0 covers
// nothing and so leads to a seek. It fails while the buffers are released.
HRESULT CElementaryStream::EnsureCurrentFrame() {
    if (_inactive) return E_FAIL;
    std::lock_guard hold(_lock);
    // Between the group start and the target the current frame is behind the target on purpose; a
    // seek here would break off that run.
    if (_discarding) return S_OK;
    const int64_t target = static_cast<int64_t>(_seek_target);
    // The difference in unsigned arithmetic: a target far from the frame must not overflow it.
    if (_current.time != kNoTime && _current.time <= target &&
        static_cast<uint64_t>(target) - static_cast<uint64_t>(_current.time) < _frame_duration && !_needs_reseek)
        return S_OK;
    FrameState state;
    state.current = _current;
    state.frame_type = _frame_type;
    state.gop = _gop;
    state.time_offset = _time_offset;
    state.duration = _frame_duration;
    state.temporal_reference = _temporal_reference;
    state.open_gop = _open_gop;
    // The owner works on a copy, so a failed seek leaves the current frame as it was.
    const HRESULT hr = _owner == nullptr ? E_FAIL : _owner->SeekStream(target, _key, &state);
    if (SUCCEEDED(hr)) {
        _current = state.current;
        _frame_type = state.frame_type;
        _gop = state.gop;
        _time_offset = state.time_offset;
        _frame_duration = state.duration;
        _temporal_reference = state.temporal_reference;
        _open_gop = state.open_gop;
        // The target moves onto the start of the frame found, so later calls see it as covered.
        _seek_target = static_cast<uint64_t>(_current.time);
    }
    _needs_reseek = false;
    return hr;
}

// Only the time is required. While frames before the target are being read the time is reported as
// kNoTime, though the other values still describe the current frame.
HRESULT CElementaryStream::GetFrameTimes(int64_t* time, uint64_t* position, uint32_t* size, uint64_t* duration,
                                         uint32_t* anchor) {
    if (time == nullptr) return E_POINTER;
    std::lock_guard hold(_lock);
    const HRESULT hr = EnsureCurrentFrame();
    if (FAILED(hr)) return hr;
    *time = _discarding ? kNoTime : _current.time;
    if (position != nullptr) *position = _current.anchor_position;
    if (size != nullptr) *size = _current.size;
    if (duration != nullptr) *duration = _frame_duration;
    if (anchor != nullptr) *anchor = static_cast<uint32_t>(_current.anchor_offset);
    return hr;
}

HRESULT CElementaryStream::GetCurrentRecord(PositionRecord* out) {
    std::lock_guard hold(_lock);
    const HRESULT hr = EnsureCurrentFrame();
    if (SUCCEEDED(hr) && out != nullptr) *out = _current;
    return hr;
}

HRESULT CElementaryStream::GetGopStartRecord(PositionRecord* out) {
    std::lock_guard hold(_lock);
    const HRESULT hr = EnsureCurrentFrame();
    if (SUCCEEDED(hr) && out != nullptr) *out = _gop;
    return hr;
}

HRESULT CElementaryStream::GetFrameFlags(uint32_t* type_and_tref, uint32_t* offset, uint32_t* zero) {
    std::lock_guard hold(_lock);
    const HRESULT hr = EnsureCurrentFrame();
    if (FAILED(hr)) return hr;
    // Temporal reference in the high 16 bits, frame type in the low ones: reference 5 and type 2
    // give 0x50002.
    if (type_and_tref != nullptr) *type_and_tref = (_temporal_reference << 16) | _frame_type;
    if (offset != nullptr) *offset = static_cast<uint32_t>(_time_offset);
    if (zero != nullptr) *zero = _reserved;
    return hr;
}

// Makes the parser's last frame the current one. Duration and offset become 0 when a time they
// need is missing. Only a video parser updates the group record and the open-group flag; for sound
// they keep their values.
void CElementaryStream::TakeParserResult(const ParserState& state) {
    _current = state.record;
    _frame_type = state.result;
    _frame_duration = state.frame_end == kNoTime || state.frame_start == kNoTime
                          ? 0
                          : static_cast<uint64_t>(state.frame_end - state.frame_start);
    _temporal_reference = state.temporal_reference;
    _time_offset = state.record.time == kNoTime || state.frame_start == kNoTime ? 0 : state.record.time - state.frame_start;
    if (auto* video = dynamic_cast<CMPEGVideoFrameParser*>(_parser)) {
        _gop = video->CurrentGopRecord();
        MPEGVideoParserState video_state;
        video->GetVideoState(&video_state);
        _open_gop = video_state.open_gop;
    }
}

// Returns the next frame as a pointer and length taken from the parser, without a copy. After a
// seek it first positions source and parser, then reads. With discard_b on video, reading starts
// at the group's first frame and type 3 frames before the target are dropped, while the other
// types are still handed out, one per call.
HRESULT CElementaryStream::ReadFrame(const uint8_t** data, uint32_t* length, bool discard_b) {
    if (data == nullptr || length == nullptr) return E_POINTER;
    std::lock_guard hold(_lock);
    *data = nullptr;
    *length = 0;
    if (_parser == nullptr) return E_FAIL;
    bool discard = _info.kind == kind::kVideo && discard_b;
    // The exchange consumes the request, so one request aborts the parser once.
    if (_abort_request.exchange(false)) _parser->AbortParse();

    HRESULT hr = S_OK;
    uint32_t skip = static_cast<uint32_t>(_current.anchor_offset);
    if (_seek_pending && _parser->Streaming() != 0 && _owner != nullptr &&
        _owner->StreamingStart() != _current.anchor_position) {
        // The stream is fed from elsewhere than the current frame (a play from the start): what the
        // parser kept of the frame does not describe where its bytes begin.
        skip = 0;
        _parser->AbortParse();
    }
    if (_seek_pending && _parser->Streaming() == 0) {
        int64_t time = 0;
        hr = GetFrameTimes(&time, nullptr, nullptr, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            // A seek just made has already moved the target onto its frame, so they differ when,
            // for example, the target lay inside the frame that was already current.
            if (static_cast<int64_t>(_seek_target) != _current.time) {
                // Sound has no groups: it reads on from the frame found.
                if (_gop.time == kNoTime || _gop.time <= static_cast<int64_t>(_seek_target)) {
                    _seek_target = static_cast<uint64_t>(_current.time);
                } else {
                    // The group begins after the target, so the target moves to the group's start
                    // and is looked up again. Reading then begins on the target itself and there
                    // is nothing to discard.
                    _seek_target = static_cast<uint64_t>(_gop.time);
                    hr = GetFrameTimes(&time, nullptr, nullptr, nullptr, nullptr);
                    discard = false;
                }
            }
        }
        if (FAILED(hr)) return hr;
        _discarding = discard;
        // Frames before the target can be needed to decode it, so a discarding read starts from
        // the group record instead of the frame's own.
        const PositionRecord& anchor = _discarding ? _gop : _current;
        skip = static_cast<uint32_t>(anchor.anchor_offset);
        // The source must stand at the packet that carries the frame's first bytes.
        if (_owner != nullptr) _owner->SeekSource(static_cast<int64_t>(anchor.anchor_position), 0, nullptr);
        // The container parser is left alone because the source seek has placed it; any other
        // parser must drop its old bytes and count positions from the anchor.
        if (_owner == nullptr || _parser != _owner->ContainerParser()) {
            _queue->Reset();
            _parser->Restart(anchor.anchor_position);
        }
    }

    uint32_t restart = _seek_pending ? 1 : 0;
    _seek_pending = false;
    const uint8_t* frame = nullptr;
    for (;;) {
        ParserState state;
        // The restart flag goes by address and is declared outside the loop, so the passes after a
        // dropped frame share it.
        _parser->NextFrame(&state, &restart, _key, skip);
        if (state.pending_skip == 0 || state.frame == nullptr || state.result == 0) {
            hr = E_FAIL;
            break;
        }
        frame = state.frame;
        *data = state.frame;
        *length = state.pending_skip;
        TakeParserResult(state);
        // This must come before the type test below, so that a target frame of type 3 is
        // delivered. With target 5000, type 3 at 4400 is dropped, type 2 at 4800 is returned, and
        // type 3 at 5000 ends the discarding and is returned too.
        if (_current.time == static_cast<int64_t>(_seek_target)) _discarding = false;
        // In normal reading the target follows the frame, so frame queries between reads cause no
        // seek.
        if (!_discarding) _seek_target = static_cast<uint64_t>(_current.time);
        if (!(_discarding && _frame_type == 3)) break;
    }
    if (SUCCEEDED(hr) && frame == nullptr) hr = E_POINTER;
    return hr;
}

void CElementaryStream::SetStreamInfo(const StreamInfo& info) {
    std::lock_guard hold(_lock);
    _info = info;
}

// The caller must set info->size beforehand. A probe runs when the format is unknown, or when AC-3
// or LPCM is known by code but has no channel count yet; without a parser or owner the stored
// values are returned as they are.
HRESULT CElementaryStream::GetStreamInfo(StreamInfo* info) {
    if (info == nullptr) return E_POINTER;
    if (info->size != kStreamInfoSize) return E_INVALIDARG;
    std::lock_guard hold(_lock);
    const bool unknown = _info.format_code == format::kUnknown;
    const bool no_channels = (_info.format_code == format::kAc3 || _info.format_code == format::kLpcm) &&
                             _info.wave_format.nChannels == 0;
    if ((unknown || no_channels) && _parser != nullptr && _owner != nullptr) {
        const HRESULT hr = Probe();
        if (FAILED(hr)) return hr;
    }
    *info = _info;
    info->size = kStreamInfoSize;
    return S_OK;
}

// Finds the first frame by a scan from the start and the last by scans back from the end, then
// takes the format and both times. It moves the source, so reading has to seek again afterwards.
// GetStreamInfo calls it with _lock held.
HRESULT CElementaryStream::Probe() {
    StreamOwner& owner = *_owner;
    // The probe reads the source itself, whoever feeds the stream otherwise.
    struct PullMode {
        CBitstreamParser* parser;
        uint32_t previous;
        ~PullMode() { parser->SetStreaming(previous); }
    } pull{_parser, _parser->SetStreaming(0)};
    const uint64_t start = owner.StartOffset();
    uint64_t reached = 0;
    // Nothing has been selected or limited yet, so this exit needs no clean-up beyond the parser
    // mode, which the destructor of pull restores.
    if (FAILED(owner.SeekSource(static_cast<int64_t>(start), 0, &reached))) return E_FAIL;
    owner.SelectForProbe(_key);
    // The owner's own parser was placed by the seek; restarting it would drop what its ring holds.
    const bool restart = _parser != owner.ContainerParser();
    ParserCommand command;
    command.mode = mode::kFirstScan;
    command.start_position = reached;
    _parser->Execute(command, restart);
    ParserState state;
    _parser->GetState(&state);
    // Undoes the probe on success and failure alike: source back at the start, no scan limit, no
    // selected stream. The current frame no longer matches the source position, hence the forced
    // seek.
    auto finish = [&] {
        owner.SeekSource(static_cast<int64_t>(start), 0, nullptr);
        owner.SetScanLimit(kNoEnd);
        owner.SelectForProbe(0);
        _needs_reseek = true;
        _queue->Abort();
    };
    if (state.result == 0) {
        finish();
        return E_FAIL;
    }
    // Reading begins at the first frame. An audio parser's first scan ends on the second frame, which
    // is what it reports: the first one is then found again by its time.
    _seek_target = static_cast<uint64_t>(state.first_time != kNoTime ? state.first_time : state.record.time);
    // Taken now, because the scans for the last frame overwrite the parser's state.
    TakeParserResult(state);
    _seek_pending = true;

    // The last frame: passes of one step each, backwards from the end.
    bool found_last = false;
    bool previous_empty = true;
    // Origin 2 is the end of the stream. Every later pass seeks from the beginning with origin 0.
    HRESULT hr = owner.SeekSource(-static_cast<int64_t>(kProbeStep), 2, &reached);
    uint64_t limit = reached + kProbeStep;
    while (SUCCEEDED(hr)) {
        // The window's end moves back only after a pass that found nothing. If elements were found
        // but no time, the end stays and the window grows. In a 10 MiB source the first pass
        // covers 9 to 10 MiB; the next covers 8 to 9 after an empty pass, or 8 to 10 otherwise.
        if (previous_empty) {
            limit = reached + kProbeStep;
            owner.SetScanLimit(static_cast<int64_t>(limit));
        }
        command = ParserCommand{};
        command.mode = mode::kLastScan;
        command.start_position = reached;
        command.end_position = static_cast<int64_t>(limit);
        _parser->Execute(command, restart);
        _parser->GetState(&state);
        if (state.element_count > 0 && state.last_time != kNoTime) {
            found_last = true;
            break;
        }
        previous_empty = state.element_count == 0;
        if (reached <= start) break;
        // The last step is cut off at the start offset: with the start at 1 MiB and the source at
        // 1.5 MiB, the next pass begins at 1 MiB.
        const uint64_t next = reached > start + kProbeStep ? reached - kProbeStep : start;
        hr = owner.SeekSource(static_cast<int64_t>(next), 0, &reached);
    }
    finish();
    if (!found_last) return E_FAIL;

    _parser->GetState(&state);
    const HRESULT format = TakeParserFormat();
    if (FAILED(format)) return format;
    _info.first_time = state.first_time;
    _info.last_time = state.last_time;
    return S_OK;
}

// The stream's format as the parser last found it.
HRESULT CElementaryStream::TakeParserFormat() {
    // A width or channel count of 0 means that no header has been parsed yet; the method then
    // fails before it changes _info.
    if (auto* video = dynamic_cast<CMPEGVideoFrameParser*>(_parser)) {
        MPEGVideoParserState v;
        video->GetVideoState(&v);
        if (v.width == 0) return E_FAIL;
        _info.kind = kind::kVideo;
        _info.width = v.width;
        _info.height = v.height;
        _info.bit_rate = v.bit_rate;
        _info.rate_numerator = v.rate_numerator;
        _info.rate_denominator = v.rate_denominator;
        // The parser's value is stored directly as the format code, unlike MPEG audio, where the
        // version is mapped.
        _info.format_code = v.mpeg2;
        _info.profile = v.profile;
        _info.level = v.level;
        _info.aspect_x = v.aspect_x;
        _info.aspect_y = v.aspect_y;
        // The copy is limited to the space in _info, so a longer sequence header is cut.
        _info.header_length = std::min<uint32_t>(v.header_length, sizeof(_info.header));
        std::memcpy(_info.header, v.header, _info.header_length);
        _info.progressive_sequence = v.progressive_sequence;
        _info.top_field_first = v.top_field_first;
    } else if (auto* mpa = dynamic_cast<CMPEGAudioFrameParser*>(_parser)) {
        MPEGAudioParserState a;
        mpa->GetAudioState(&a);
        if (a.format.wfx.nChannels == 0) return E_FAIL;
        _info.kind = kind::kAudio;
        _info.format_code = a.version == 2 ? format::kMpeg2 : format::kMpeg1;
        _info.mpeg_audio = a.format;
    } else {
        ExtensibleAudioParserState a;
        uint32_t code = format::kUnknown;
        if (auto* ac3 = dynamic_cast<CAC3AudioFrameParser*>(_parser)) {
            ac3->GetAudioState(&a);
            code = format::kAc3;
        } else if (auto* lpcm = dynamic_cast<CLPCMAudioFrameParser*>(_parser)) {
            lpcm->GetAudioState(&a);
            code = format::kLpcm;
        } else {
            return E_FAIL;
        }
        if (a.format.Format.nChannels == 0) return E_FAIL;
        _info.kind = kind::kAudio;
        _info.format_code = code;
        _info.wave_format = a.format.Format;
        // The sound type is told by format_code, so the tag is cleared. Only the base part of the
        // extensible format is copied, and cbSize 0 says that no extension follows.
        _info.wave_format.wFormatTag = 0;
        _info.wave_format.cbSize = 0;
    }
    return S_OK;
}

void CElementaryStream::AddTimeStamp(uint64_t offset, int64_t pts, int64_t dts, uint64_t anchor) {
    if (_parser != nullptr) _parser->AddTimeStamp(offset, pts, dts, anchor);
}

// Returns 0 once for a noted change and 1 otherwise, as the flag is cleared on reading. If the
// parser has no usable format yet, the old description stays.
int CElementaryStream::TestFormatUnchanged() {
    if (_parser == nullptr) return 1;
    const bool changed = _parser->format_changed != 0;
    _parser->format_changed = 0;
    if (changed) {
        // What comes next is described by what the parser found, not by what the stream was
        // thought to be before (a live stream's assumed format, or the format before the change).
        std::lock_guard hold(_lock);
        TakeParserFormat();
    }
    return changed ? 0 : 1;
}

// Gives the flag of the last frame taken, without the seek that the frame queries may make.
HRESULT CElementaryStream::GetOpenGopFlag(uint32_t* flag) {
    if (flag == nullptr) return E_POINTER;
    *flag = _open_gop;
    return S_OK;
}

int64_t CElementaryStream::GetAppendedBytes() const {
    if (_parser == nullptr) return 0;
    return static_cast<int64_t>(_parser->BytesReceived() - _start_position);
}

HRESULT CElementaryStream::GetKind(uint32_t* out) const {
    if (out == nullptr) return E_POINTER;
    *out = _info.kind;
    return S_OK;
}

// Frees the rings of this stream and those after it. Inactive streams refuse frame queries, and
// the forced seek is needed because the buffered bytes are gone.
void CElementaryStream::ReleaseAllBuffers() {
    for (CElementaryStream* s = this; s != nullptr; s = s->_next) {
        if (s->_inactive) continue;
        s->_queue->ReleaseMemory();
        s->_inactive = true;
        s->_needs_reseek = true;
    }
}

void CElementaryStream::AllocateAllBuffers() {
    for (CElementaryStream* s = this; s != nullptr; s = s->_next) {
        if (!s->_inactive) continue;
        // A stream whose memory could not be had stays inactive, so a later call tries it again.
        if (s->_queue->AllocateMemory()) s->_inactive = false;
    }
}

void CElementaryStream::ResetStream() {
    _start_position = 0;
    if (_parser != nullptr) _parser->Restart(0);
    _queue->Reset();
}

// Prepares for data fed from outside: a pending forced seek is dropped and the parser starts at
// position 0. The mode is set after the reset, and a stream with key 0 keeps the mode it had.
void CElementaryStream::StartStreaming() {
    _streaming = true;
    _needs_reseek = false;
    ResetStream();
    if (_key != 0 && _parser != nullptr) _parser->SetStreaming(1);
}

// Aborts the queue but leaves the parser's mode alone; SetSeekTarget and RewindForRead switch it
// back to pulling.
void CElementaryStream::StopStreaming() {
    _queue->Abort();
    _streaming = false;
}

}  // namespace fw::demux
