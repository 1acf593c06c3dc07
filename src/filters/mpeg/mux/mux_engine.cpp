// The multiplexing engine: the state built when streaming starts, the clock, and the step that
// the executor thread runs, which serves the most urgent stream by its decoder-buffer model.

#include <algorithm>

#include "filters/mpeg/mux/audio_input_pin.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/output_pin.h"
#include "filters/mpeg/mux/video_input_pin.h"
#include "platform/object/trace.h"

namespace fw::mpeg {

namespace {

constexpr uint32_t kEndCode = 0x1B9;
// Room asked for one bare PES packet: the largest the length field allows.
constexpr uint32_t kLargestPesPacket = 65535 + 6;

struct Preset {
    uint32_t subformat;
    uint32_t registration_length;
    uint32_t private_88_length;
    uint32_t smoothing_length;
    uint32_t private_cd_length;
    uint32_t max_bitrate_length;
    bool data_byte_1;
};
constexpr Preset kTsPresets[] = {
    {kSubMtrm, 12, 6, 0, 0, 5, true},
    {kSubTshv, 13, 0, 8, 6, 5, true},
    {kSubTsmv, 7, 0, 0, 0, 0, false},
};

// Swaps neighbours only when the later one is strictly less, so entries with equal keys keep their
// order, which Step relies on for ties. A pass without a swap ends the sort early.
template <class Less>
void StableBubbleSort(CInputStreamIfc** table, int count, Less less) {
    for (int pass = 0; pass < count; ++pass) {
        bool swapped = false;
        for (int i = 0; i + 1 < count - pass; ++i) {
            if (less(table[i + 1], table[i])) {
                std::swap(table[i], table[i + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

}  // namespace

// Clock in 90 kHz ticks at the current output position plus extra_bits. The rate counts units of
// 50 bytes a second, so bytes * 90000 / (50 * rate) shortens to bytes * 1800 / rate. At rate 25200
// a 2048-byte pack lasts 2048 * 1800 / 25200 = 146 ticks.
int64_t CMPEGMux::ScrAt(int64_t extra_bits) {
    if (_state.mux_rate == 0)
        return _state.scr_base;
    const int64_t bits = int64_t(Output().BitPosition()) + extra_bits - _state.bit_base;
    return _state.scr_base + bits * 1800 / 8 / int64_t(_state.mux_rate);
}

// Moves the clock's base to the current position plus extra_bits. With scr_step set, the base
// follows the pack count: step 2352 at rate 3528 gives exactly 1200 ticks a pack. scr_base has to
// be updated first, since ScrAt still needs the old bit_base.
void CMPEGMux::NewPackScr(int64_t extra_bits) {
    if (_state.scr_step != 0) {
        _state.scr_base += (_state.packs - _state.scr_base_packs) * int64_t(_state.scr_step) * 90000 / 50 /
                           int64_t(_state.mux_rate);
        _state.scr_base_packs = _state.packs;
    } else {
        _state.scr_base = ScrAt(extra_bits);
    }
    _state.bit_base = int64_t(Output().BitPosition()) + extra_bits;
}

// Picks a program format the active inputs accept, trying VCD, SVCD, DVD and MPEG-1 before falling
// back to MPEG-2. PES and transport output need no trial. Only S_OK counts as acceptance, so
// S_FALSE rules a format out.
uint32_t CMPEGMux::ChooseSubformat() {
    if (_state.family == kFamilyPes)
        return kSubMpeg2;
    if (_preset_fixed && _settings.preset != 0)
        return uint32_t(_settings.preset);
    if (_state.family == kFamilyTransport)
        return kSubMpeg2;
    std::vector<CInputStreamIfc*> video, audio;
    for (auto* pin : _video_pins.pins)
        if (pin->IsActivePin())
            video.push_back(pin);
    for (auto* pin : _audio_pins.pins)
        if (pin->IsActivePin())
            audio.push_back(pin);
    const size_t v = video.size(), a = audio.size();
    auto all_accept = [&](uint32_t s) {
        if (!video.empty() && video.front()->CheckSubformat(s) != S_OK)
            return false;
        return std::all_of(audio.begin(), audio.end(), [&](auto* x) { return x->CheckSubformat(s) == S_OK; });
    };
    // With one video input, a second audio input rules out VCD and goes on to the SVCD test; three
    // to eight audio inputs start at DVD.
    if (v <= 1 && a <= 2) {
        const bool video_ok = video.empty() || video.front()->CheckSubformat(kSubVcd) == S_OK;
        const bool audio_ok = audio.empty() || audio.front()->CheckSubformat(kSubVcd) == S_OK;
        if (a < 2 && video_ok && audio_ok)
            return kSubVcd;
        if (all_accept(kSubSvcd))
            return kSubSvcd;
    }
    if (v <= 1 && a <= 8 && all_accept(kSubDvd))
        return kSubDvd;
    for (auto* s : video)
        if (s->CheckSubformat(kSubMpeg1) != S_OK)
            return kSubMpeg2;
    for (auto* s : audio)
        if (s->CheckSubformat(kSubMpeg1) != S_OK)
            return kSubMpeg2;
    return kSubMpeg1;
}

// Completes the ids of one range of the table and sorts it by id. Requested ids are claimed in a
// first pass so that an automatic one cannot take them: with base 0xC0, requests of 0, 0xC0 and 0
// become 0xC1, 0xC0 and 0xC2.
HRESULT CMPEGMux::AssignStreamIds(int first, int count, uint32_t base) {
    bool used[kMaxStreams] = {};
    for (int i = first; i < first + count; ++i) {
        CInputStreamIfc* s = _state.table[i];
        if (s->stream_id == 0)
            continue;
        // An id below base wraps to a huge unsigned slot, so one comparison rejects both sides of
        // the range: 0xC0 against base 0xE0 gives 0xFFFFFFE0.
        const uint32_t slot = s->stream_id - base;
        if (slot >= kMaxStreams || used[slot]) {
            TracePrintf("CMPEGMux::SetupState - two inputs ask for stream id %02x\n", s->stream_id);
            return E_INVALIDARG;
        }
        used[slot] = true;
    }
    for (int i = first; i < first + count; ++i) {
        CInputStreamIfc* s = _state.table[i];
        if (s->stream_id != 0)
            continue;
        uint32_t slot = 0;
        while (slot < kMaxStreams && used[slot])
            ++slot;
        if (slot == kMaxStreams)
            return E_INVALIDARG;
        used[slot] = true;
        s->stream_id = base + slot;
    }
    StableBubbleSort(_state.table.data() + first, count,
                     [](const CInputStreamIfc* a, const CInputStreamIfc* b) { return a->stream_id < b->stream_id; });
    return S_OK;
}

uint32_t CMPEGMux::EstimateMuxRate() {
    const uint32_t s = _state.subformat;
    if (s == kSubVcd || s == kSubSvcd || s == kSubDvd || _state.family == kFamilyPes)
        return _state.rate_bound;
    if (!_state.variable_rate) {
        // A constant rate is held by filling the packs, so pad_packs is switched on as a side
        // effect. SetupState has to call this before it derives the payload limits from that flag.
        _state.pad_packs = true;
        if (_state.rate_bound > 0)
            return _state.rate_bound;
    }
    int64_t sum = 0;
    for (int i = 0; i < _state.streams; ++i)
        sum += _state.table[i]->GetBitRate();
    int64_t v;
    if (_state.family == kFamilyTransport || IsPartialTsPreset(s)) {
        // Multiplying by 16 and dividing by 122 is a division by 7.625 instead of 8: bits become
        // bytes with nearly 5 percent to spare. A sum of 6,100,000 gives 800,000, and the last
        // division by 50 makes it 16000.
        v = sum * 16 / 122;
    } else {
        const int64_t room = int64_t(_state.pack_size) - PackHeaderSize();
        // Caught by the caller: an estimate needs at least one packet in a pack with room.
        if (_state.packets_per_pack == 0 || room <= 0 || room / _state.packets_per_pack == 0)
            return 0;
        const int64_t per_packet = room / _state.packets_per_pack;
        // Packet headers (e) and pack headers (l) are added to the data, all scaled by 16 like the
        // sum, until the division by 122 removes the scale.
        const int64_t packets = sum * 16 / per_packet;
        const int64_t e = packets * (_state.mpeg2 ? 9 : 7);
        const int64_t h = (sum * 16 + e) / room;
        const int64_t l = h * PackHeaderSize();
        const int64_t m = 546 * _state.streams + 2184;
        v = (sum * 16 + e + l + m) / 122;
        // Rounds up to a whole number of steps a second: 800,000 with step 2048 becomes 391 * 2048
        // = 800,768.
        if (_state.scr_step != 0)
            v = (v + _state.scr_step - 1) / _state.scr_step * _state.scr_step;
    }
    return uint32_t(std::min<int64_t>(v / 50, _state.rate_bound));
}

// Turns the settings into the state of a run, once. S_FALSE means try again later. The configured
// flag is set only at the very end, so a set-up that failed or had to wait starts over on the next
// call.
HRESULT CMPEGMux::SetupState() {
    if (_state.configured)
        return S_OK;
    // A pushed video stream brings its sequence header with its data: the buffer sizes, rates and
    // delays all come from it, so the set-up waits for it.
    for (auto* pin : _video_pins.pins) {
        if (!pin->IsActivePin())
            continue;
        const HRESULT known = pin->SequenceKnown();
        if (known == S_FALSE)
            return S_FALSE;
        if (FAILED(known)) {
            TracePrintf("CMPEGMux::SetupState - a pushed video stream ended without a sequence header or states no "
                        "bit rate\n");
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    MuxState& st = _state;
    st.family = _settings.family;
    st.subformat = ChooseSubformat();
    st.mpeg2 = true;
    st.pack_size = uint32_t(_settings.pack_size);
    st.packets_per_pack = uint32_t(_settings.packets_per_pack);
    st.pad_packs = _settings.pad_packs != 0;

    st.pat.interval = st.pmt.interval = TimeToTicks(_settings.pat_interval);
    st.sit.interval = TimeToTicks(_settings.sit_interval);
    st.pcr_interval = TimeToTicks(_settings.pcr_interval);
    st.pat.next_time = st.pmt.next_time = st.sit.next_time = st.next_pcr = 0;
    st.dit.next_time = kNever;

    TsProgramInfo& program = st.program;
    program.pmt_pid = uint32_t(_settings.pmt_pid);
    program.pcr_pid = uint32_t(_settings.pcr_pid);
    program.network_pid = uint32_t(_settings.sit_pid);
    program.program_number = uint32_t(_settings.program) & 0xFFFF;
    program.format_identifier = st.subformat;
    program.registration_length = 7;
    program.max_bitrate_length = 5;
    program.partial_ts_length = 10;
    program.data_byte_1 = 16;
    program.data_byte_2 = 0x08;
    if (auto* video = _video_pins.FirstActive()) {
        const double rate = video->FrameRate();
        if (rate == 25.0 || rate == 50.0)
            program.data_byte_2 = 0x88;
    }
    // Replaces the defaults set above for the listed subformats; any other subformat keeps them.
    for (const Preset& preset : kTsPresets) {
        if (preset.subformat != st.subformat)
            continue;
        program.registration_length = preset.registration_length;
        program.private_88_length = preset.private_88_length;
        program.smoothing_length = preset.smoothing_length;
        program.private_cd_length = preset.private_cd_length;
        program.max_bitrate_length = preset.max_bitrate_length;
    }

    // Bits a second become units of 400 bits, or 50 bytes: 10,080,000 gives 25200, the figure of
    // the DVD case. A mux_rate still 0 after the format switch is estimated below.
    st.rate_bound = uint32_t(_settings.rate_bound) / 400;
    st.mux_rate = uint32_t(_settings.mux_rate) / 400;
    st.video_alignment = _settings.video_alignment;
    st.audio_alignment = _settings.audio_alignment;
    st.video_lock = _settings.video_lock != 0;
    st.audio_lock = _settings.audio_lock != 0;
    st.csps = _settings.csps != 0;
    st.variable_rate = _settings.variable_rate != 0;
    st.sparse = _settings.sparse != 0;

    st.packs = 0;
    switch (st.subformat) {
    case kSubVcd:
        // Counting from 30 makes the first NewPackScr, which starts from pack 0, set the clock to
        // 30 * 1200 = 36000 ticks, or 0.4 seconds.
        st.packs = 30;
        st.mpeg2 = false;
        st.csps = true;
        st.variable_rate = st.sparse = false;
        st.packets_per_pack = 1;
        st.pack_size = 2324;
        // The clock advances by 2352 bytes a pack although a pack holds 2324, so pack times cannot
        // be derived from the file size.
        st.scr_step = 2352;
        st.rate_bound = st.mux_rate = 3528;
        st.video_alignment = st.audio_alignment = 0;
        st.pad_packs = true;
        break;
    case kSubSvcd:
        st.video_alignment = 1;
        st.packets_per_pack = 1;
        st.pack_size = 2324;
        // At rate 6972 this step is exactly 2324 * 1800 / 6972 = 600 ticks a pack.
        st.scr_step = 2324;
        st.variable_rate = true;
        st.csps = false;
        st.audio_alignment = 0;
        st.rate_bound = st.mux_rate = 6972;
        st.pad_packs = true;
        break;
    case kSubDvd:
        st.scr_step = 0;
        st.pack_size = 2048;
        st.packets_per_pack = 1;
        st.rate_bound = st.mux_rate = 25200;
        st.variable_rate = true;
        st.csps = false;
        st.video_alignment = st.audio_alignment = 0;
        st.pad_packs = true;
        break;
    default:
        if (st.subformat == kSubMpeg1)
            st.mpeg2 = false;
        // A pack count can stand for time only while packs are filled to one size and the rate is
        // constant. Otherwise the step is 0 and the clock follows the bits written.
        if (st.family == kFamilyProgram && !IsPartialTsPreset(st.subformat))
            st.scr_step = st.pad_packs && !st.variable_rate ? st.pack_size : 0;
        if (st.family == kFamilyPes) {
            st.pack_size = 0;
            st.packets_per_pack = 0;
            st.pad_packs = false;
        }
        break;
    }
    // Comes after the switch because a partial transport preset may arrive under the program
    // family and must replace what the default case set. A pack is then one 188-byte transport
    // packet.
    if (st.family == kFamilyTransport || IsPartialTsPreset(st.subformat)) {
        st.family = kFamilyTransport;
        st.pack_size = 188;
        st.packets_per_pack = 0;
        st.pad_packs = true;
        st.scr_step = 0;
    }

    // The stream table: video first, then audio, each with its ids assigned.
    st.streams = 0;
    for (auto* pin : _video_pins.pins) {
        if (!pin->IsActivePin())
            continue;
        pin->InitStream();
        if (st.streams < kMaxStreams)
            st.table[st.streams++] = pin;
    }
    st.video_streams = st.streams;
    HRESULT hr = AssignStreamIds(0, st.video_streams, 0xE0);
    for (auto* pin : _audio_pins.pins) {
        if (!pin->IsActivePin())
            continue;
        pin->InitStream();
        if (st.streams < kMaxStreams)
            st.table[st.streams++] = pin;
    }
    st.audio_streams = st.streams - st.video_streams;
    if (SUCCEEDED(hr))
        hr = AssignStreamIds(st.video_streams, st.audio_streams, 0xC0);
    if (FAILED(hr))
        return hr;

    // The estimate adds up the bit rates of the streams in the table, so it cannot move above the
    // loops that fill it.
    if (st.mux_rate == 0)
        st.mux_rate = EstimateMuxRate();
    if (st.mux_rate == 0) {
        TracePrintf("CMPEGMux::SetupState - no mux rate: the rate bound is 0 or a pack holds no packet\n");
        return E_INVALIDARG;
    }
    program.max_bitrate = program.peak_rate = st.mux_rate;
    st.packets_per_pack = std::min<uint32_t>(st.packets_per_pack, uint32_t(st.streams));

    const int64_t room = int64_t(st.pack_size) - PackHeaderSize();
    const int64_t n = st.packets_per_pack;
    // Divides a pack's room so that one largest packet and n - 1 smallest ones fill it. With 2000
    // bytes, two packets get limits of 666 and 1334, and three get 500 and 1000, since 1000 + 500
    // + 500 = 2000. Transport output has n = 0 and no limit here.
    if (st.pad_packs) {
        if (n == 0) {
            st.max_payload = kUnlimited;
            st.min_payload = 0;
        } else if (n == 1) {
            st.min_payload = st.max_payload = int32_t(room);
        } else if (n == 2) {
            st.min_payload = int32_t(room / 3);
            st.max_payload = int32_t(room - st.min_payload);
        } else {
            st.min_payload = int32_t(room / (n + 1));
            st.max_payload = 2 * st.min_payload;
        }
    } else if (st.pack_size < 1) {
        st.max_payload = kUnlimited;
        st.min_payload = 0;
    } else {
        st.min_payload = int32_t(room / (n + 1));
        st.max_payload = 2 * st.min_payload;
    }
    if (st.family != kFamilyPes && st.max_payload <= 0) {
        TracePrintf("CMPEGMux::SetupState - pack size %u leaves no room for a packet\n", st.pack_size);
        return E_INVALIDARG;
    }

    st.scr_base = 0;
    st.scr_base_packs = 0;
    // Needs the non-zero mux_rate checked above, because a stepped clock divides by it.
    NewPackScr(0);
    st.next_system_header = 0;
    st.configured = true;
    return S_OK;
}

HRESULT CMPEGMux::StartStreams() {
    MuxState& st = _state;
    if (st.started)
        return S_OK;
    for (int i = 0; i < st.streams; ++i) {
        const HRESULT hr = st.table[i]->Prepare();
        if (FAILED(hr))
            return hr;
    }
    CAutoLock lock(Output().Lock());
    // Room for one pack per stream and four more is checked before anything is written, so S_FALSE
    // leaves the output untouched. A retry runs Prepare on the streams again. Two streams with
    // 2048-byte packs need 12288 bytes.
    if (!Output().HasRoom(size_t(std::max<uint32_t>(st.pack_size, 188)) * (st.streams + 4)))
        return S_FALSE;
    NewPackScr(0);
    int64_t delay = 0;
    for (int i = 0; i < st.streams; ++i)
        delay = std::max(delay, st.table[i]->start_delay);
    // The slowest stream sets the common offset, so no stream's start delay exceeds the time it is
    // given.
    st.pts_offset = delay + ScrAt(0);
    st.sound_delay = 0;
    // Video streams begin before audio ones, whatever the order of the table; ids 0xE0 to 0xEF
    // mark video.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < st.streams; ++i) {
            CInputStreamIfc* s = st.table[i];
            const bool video = (s->stream_id & 0xF0) == 0xE0;
            if (video != (pass == 0))
                continue;
            const HRESULT hr = s->BeginStream();
            if (FAILED(hr))
                return hr;
        }
    }
    if (st.family == kFamilyProgram && st.subformat == kSubSvcd) {
        WritePackWithSystemHeader(nullptr);
        st.bytes_in_pack = 0;
    }
    if (st.family == kFamilyTransport) {
        // Without a configured PCR pid, the first active video input is asked for one, or the
        // first audio input if there is no video. Any answer but 8190 turns off the separate PCR
        // packets. This must be settled before the tables are built, as the PMT names the PCR pid.
        if (st.program.pcr_pid == 0) {
            LONG pid = 8190;
            IGetSetParam* params = nullptr;
            CBasePin* first = _video_pins.FirstActive();
            if (!first)
                first = _audio_pins.FirstActive();
            if (first && SUCCEEDED(first->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(&params)))) {
                params->GetParam(kMuxPmtPid, &pid);
                params->Release();
            }
            st.program.pcr_pid = uint32_t(pid);
            if (pid != 8190)
                st.next_pcr = kNever;
        }
        BuildTsTables();
        WriteDit(ScrAt(0));
    }
    st.started = true;
    return S_OK;
}

// Runs one scheduling round: rates the streams, sorts them and serves the most urgent. S_FALSE
// means no progress is possible now, and is also what Finish returns at the end.
HRESULT CMPEGMux::Step() {
    MuxState& st = _state;
    if (!st.started)
        return S_FALSE;
    MuxOutputBuffer& out = Output();
    {
        CAutoLock lock(out.Lock());
        const size_t need = st.family == kFamilyPes ? kLargestPesPacket : st.pack_size;
        if (!out.HasRoom(need)) {
            // Wakes the output side so that it can drain the buffer and make room.
            OutputPin()->Event().Set();
            return S_FALSE;
        }
    }
    const int64_t now = ScrAt(0);
    int32_t room = int32_t(st.pack_size) - int32_t(st.bytes_in_pack);
    if (!st.PackOpen())
        room -= int32_t(PackHeaderSize());
    HRESULT failure = S_OK;
    // Each stream is asked even after one fails, and the first failure is the one returned, before
    // anything is written in this round.
    for (int i = 0; i < st.streams; ++i) {
        const HRESULT hr = st.table[i]->GetUrgency(now, room);
        if (FAILED(hr) && SUCCEEDED(failure))
            failure = hr;
    }
    if (FAILED(failure)) {
        TracePrintf("CMPEGMux::Step - a stream failed (%08x), the output is not complete\n", unsigned(failure));
        return failure;
    }
    StableBubbleSort(st.table.data(), st.streams,
                     [](const CInputStreamIfc* a, const CInputStreamIfc* b) { return a->key > b->key; });
    // Keys are in descending order, so an ended stream at the front means all have ended. That
    // holds only while kKeyEnded ranks below the other keys.
    if (st.streams == 0 || st.table[0]->key == kKeyEnded)
        return Finish();
    CInputStreamIfc* p = st.table[0];
    if (p->key == kKeyWaiting || p->key == kKeyStarved)
        return S_FALSE;

    HRESULT hr;
    if (st.family == kFamilyProgram) {
        hr = WritePack(p);
    } else if (st.family == kFamilyTransport) {
        hr = WriteTransportPacket(p, now);
    } else {
        CAutoLock lock(out.Lock());
        PacketRequest request;
        request.min_payload = st.min_payload;
        request.max_payload = st.max_payload;
        request.size = kUnlimited;
        hr = p->WritePsPacket(request) > 0 ? S_OK : S_FALSE;
    }
    // Streams go back into id order, so that equal keys keep it next time.
    StableBubbleSort(st.table.data(), st.streams,
                     [](const CInputStreamIfc* a, const CInputStreamIfc* b) { return a->stream_id < b->stream_id; });
    bool wake;
    {
        CAutoLock lock(out.Lock());
        // With the 0x9000 threshold of CMCEMPEGMux, 36864 bytes, the output is woken once 18 packs
        // of 2048 bytes are pending.
        wake = out.PendingBytes() >= DeliveryThreshold();
    }
    if (wake)
        OutputPin()->Event().Set();
    return hr;
}

// Pads an open pack to full size if packs are padded, then marks it closed by zeroing
// bytes_in_pack. A 2048-byte pack holding 2000 gets 48 bytes of padding.
void CMPEGMux::ClosePack() {
    MuxState& st = _state;
    if (st.PackOpen() && st.pad_packs && st.pack_size > st.bytes_in_pack)
        WritePadding(st.pack_size - st.bytes_in_pack, 0);
    st.bytes_in_pack = 0;
}

// Lets one pack's time pass without writing: moving the bases back makes the same output position
// count as later. An SVCD skip adds 600 ticks. Both bases must move together, or ScrAt and the
// next NewPackScr would disagree.
void CMPEGMux::SkipPack() {
    MuxState& st = _state;
    if (st.scr_step != 0) {
        const int64_t e = std::max<int64_t>(1, st.pack_size / st.scr_step);
        st.scr_base_packs -= e;
        st.bit_base -= e * st.scr_step * 8;
    } else {
        st.bit_base -= int64_t(st.pack_size) * 8;
    }
}

HRESULT CMPEGMux::WritePack(CInputStreamIfc* p) {
    MuxState& st = _state;
    CAutoLock lock(Output().Lock());
    // When no stream may send, variable-rate or sparse output skips time instead of filling it.
    // After three skips in a row a pack is written anyway, which resets the count.
    if (p->key == kKeyMayNotSend && (st.variable_rate || st.sparse) && st.skipped_packs < 3) {
        ClosePack();
        SkipPack();
        ++st.skipped_packs;
        return S_OK;
    }
    st.skipped_packs = 0;
    if (st.variable_rate && st.rate_adjustment != 0) {
        const int64_t rate = int64_t(st.mux_rate) + st.rate_adjustment;
        // Keeps the adjusted rate between a tenth of the bound and the bound, for DVD 2520 to
        // 25200. The adjustment is then cleared so that it is applied once.
        st.mux_rate = uint32_t(std::clamp<int64_t>(rate, std::max<int64_t>(1, st.rate_bound / 10), st.rate_bound));
        st.rate_adjustment = 0;
    }
    const int64_t now = ScrAt(0);
    // A pack also ends when a system header is due, because that header is written only straight
    // after a pack header.
    if (st.PackOpen() && !(now < st.next_system_header && st.packets_in_pack < st.packets_per_pack))
        ClosePack();
    if (!st.PackOpen()) {
        WritePackHeader(st.mux_rate, 0);
        if (now >= st.next_system_header)
            WriteSystemHeader(nullptr);
    }
    const int32_t r = int32_t(st.pack_size) - int32_t(st.bytes_in_pack);
    if (p->key == kKeyMayNotSend) {
        WritePadding(uint32_t(std::min(st.max_payload, r)), 0);
    } else {
        PacketRequest request;
        request.min_payload = st.min_payload;
        request.max_payload = st.max_payload;
        int32_t size = std::min(st.max_payload, r);
        // Avoids a remainder too small for another packet. With limits 500 and 1000 and 1200 bytes
        // left, 1000 would leave 200, so the request drops to 700 and leaves 500. With just 500
        // left this gives 0, which the next test raises back to 500.
        if (st.packets_per_pack > 1 && r - size < st.min_payload)
            size = r - st.min_payload;
        if (size < st.min_payload)
            size = st.min_payload;
        request.size = std::min(size, r);
        p->WritePsPacket(request);
    }
    // Measured again because the packet may differ in size from the request. A rest that cannot
    // take another packet is closed now.
    const int32_t rest = int32_t(st.pack_size) - int32_t(st.bytes_in_pack);
    if (rest <= 0)
        st.bytes_in_pack = 0;
    else if (rest < st.min_payload || (st.pad_packs && rest < int32_t(PesHeaderSizeMinimum())))
        ClosePack();
    return S_OK;
}

uint32_t CMPEGMux::PesHeaderSizeMinimum() const { return _state.mpeg2 ? 9 : 7; }

// Writes one transport packet per call. A stream about to underflow comes first, then overdue
// tables and the PCR, then ordinary data or a null packet. Tables that are due together therefore
// go out in successive steps.
HRESULT CMPEGMux::WriteTransportPacket(CInputStreamIfc* p, int64_t now) {
    MuxState& st = _state;
    CAutoLock lock(Output().Lock());
    st.bytes_in_pack = 0;
    if (p->key >= kKeyVideoUnderflow) {
        p->WriteTsPacket();
    } else if (now > st.pat.next_time) {
        WriteTableSection(now, 0, st.pat);
    } else if (now > st.pmt.next_time) {
        WriteTableSection(now, st.program.pmt_pid, st.pmt);
    } else if (now > st.sit.next_time) {
        WriteTableSection(now, st.program.network_pid, st.sit);
    } else if (now > st.next_pcr) {
        WritePcrPacket(now);
    } else if (p->key == kKeyMayNotSend) {
        WriteNullPacket();
    } else {
        p->WriteTsPacket();
    }
    st.bytes_in_pack = 0;
    return S_OK;
}

// Completes the output once the streams have ended. Padded program output keeps its last pack at
// full size by leaving 4 bytes for the end code: 14 bytes in a 2048-byte pack are followed by 2030
// of padding.
HRESULT CMPEGMux::Finish() {
    MuxState& st = _state;
    {
        CAutoLock lock(Output().Lock());
        MuxOutputBuffer& out = Output();
        // Streams that ended before any of their data came make no file at all, not one that holds
        // only an end and looks made.
        if (out.BytePosition() == 0) {
        } else if (st.family == kFamilyProgram) {
            if (st.subformat == kSubVcd) {
                const uint32_t header = WritePackHeader(st.mux_rate, 0);
                WritePadding(st.pack_size - header - 4, 0);
            } else if (st.pad_packs) {
                if (!st.PackOpen())
                    WritePackHeader(st.mux_rate, 0);
                if (st.pack_size > st.bytes_in_pack + 4)
                    WritePadding(st.pack_size - st.bytes_in_pack - 4, 0);
            }
            out.PutBits(kEndCode, 32);
            st.bytes_in_pack = 0;
        } else if (st.family == kFamilyTransport) {
            WriteDit(ScrAt(0));
        }
        out.FlushBits();
    }
    // Set before the event, so that an output thread woken by it already sees the end.
    _finished = true;
    OutputPin()->Event().Set();
    return S_FALSE;
}

size_t CMPEGMux::BytesReadyForOutput() {
    MuxOutputBuffer& out = Output();
    // SVCD output is counted by ScanTrackerPatch instead of by the pending bytes, and _finished
    // tells it whether the end has been reached.
    if (_state.configured && _state.subformat == kSubSvcd)
        return ScanTrackerPatch(_finished);
    return out.PendingBytes();
}

}  // namespace fw::mpeg
