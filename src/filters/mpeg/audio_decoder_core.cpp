#include "filters/mpeg/audio_decoder_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/codec/services.h"

namespace fw::mpeg {

namespace {

constexpr int kSubbands = 32;
constexpr uint32_t kProcessorSse = 0x10;

// Quantisation classes of layer II: steps, bits per codeword (of a group when grouped).
struct QuantClass {
    uint32_t steps;
    uint8_t bits;
    bool grouped;
    // Turn a code into a fraction as c * (x + d), where x is the code with its top bit inverted,
    // read as a signed fraction.
    float c, d;
};

constexpr QuantClass MakeClass(uint32_t steps, uint8_t bits, bool grouped, float d) {
    // C = 2^(b+1) / steps with b = floor(log2 steps).
    uint32_t m = 1;
    while (m * 2 <= steps) m *= 2;
    // For 5 steps m is 4, so c is 8 / 5 = 1.6.
    return {steps, bits, grouped, static_cast<float>(2.0 * m / steps), d};
}

// The position here is the class number used in the runs below. Grouped classes carry three
// samples in one codeword: 3 * 3 * 3 = 27 combinations fit in 5 bits, against 6 bits for three
// separate codes.
constexpr QuantClass kClasses[17] = {
    MakeClass(3, 5, true, 0.5f),          MakeClass(5, 7, true, 0.5f),
    MakeClass(7, 3, false, 0.25f),        MakeClass(9, 10, true, 0.5f),
    MakeClass(15, 4, false, 0.125f),      MakeClass(31, 5, false, 0.0625f),
    MakeClass(63, 6, false, 0.03125f),    MakeClass(127, 7, false, 0.015625f),
    MakeClass(255, 8, false, 0.0078125f), MakeClass(511, 9, false, 0.00390625f),
    MakeClass(1023, 10, false, 0.001953125f), MakeClass(2047, 11, false, 0.0009765625f),
    MakeClass(4095, 12, false, 0.00048828125f), MakeClass(8191, 13, false, 0.000244140625f),
    MakeClass(16383, 14, false, 0.0001220703125f), MakeClass(32767, 15, false, 0.00006103515625f),
    MakeClass(65535, 16, false, 0.000030517578125f),
};

// A run of subbands sharing their allocation bits and classes (class of code 1, 2, ...).
struct SubbandRun {
    int count;
    int nbal;
    // Needs (1 << nbal) - 1 entries, because code 0 means no allocation and has none.
    int8_t classes[15];
};

struct AllocationTable {
    int sblimit;
    uint8_t nbal[kSubbands];
    int8_t classes[kSubbands][16];  // by allocation code; entry 0 unused
};

// The layer II allocation tables a-d and the one of the lower sampling frequencies.
constexpr SubbandRun kRunA0{3, 4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
constexpr SubbandRun kRunA1{8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}};
constexpr SubbandRun kRunA2{12, 3, {0, 1, 2, 3, 4, 5, 16}};
// Allocation code 3 in this run selects classes[2] = 16, the class of 65535 steps.
constexpr SubbandRun kRunA3{4, 2, {0, 1, 16}};
constexpr SubbandRun kRunB3{7, 2, {0, 1, 16}};
constexpr SubbandRun kRunC0{2, 4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
constexpr SubbandRun kRunC1{6, 3, {0, 1, 3, 4, 5, 6, 7}};
constexpr SubbandRun kRunD1{10, 3, {0, 1, 3, 4, 5, 6, 7}};
constexpr SubbandRun kRunL0{4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
constexpr SubbandRun kRunL1{7, 3, {0, 1, 3, 4, 5, 6, 7}};
constexpr SubbandRun kRunL2{19, 2, {0, 1, 3}};

// Expands the runs into one row per subband. Their counts add up to sblimit and must not exceed
// kSubbands: table A gives 3 + 8 + 12 + 4 = 27.
AllocationTable MakeTable(std::initializer_list<SubbandRun> runs) {
    AllocationTable t{};
    int sb = 0;
    for (const SubbandRun& run : runs) {
        for (int i = 0; i < run.count; ++i, ++sb) {
            t.nbal[sb] = static_cast<uint8_t>(run.nbal);
            for (int code = 1; code < (1 << run.nbal); ++code) t.classes[sb][code] = run.classes[code - 1];
        }
    }
    t.sblimit = sb;
    return t;
}

enum TableId { kTableA, kTableB, kTableC, kTableD, kTableLsf };

struct Tables {
    float scale[64];
    AllocationTable allocation[5];
};

// Built once on first use under the thread-safe initialisation of a local static, and never freed,
// so the tables stay valid during shutdown.
const Tables& SharedTables() {
    static const Tables* tables = [] {
        auto* t = new Tables;
        // Three steps halve the factor: index 0 gives 2.0, index 3 gives 1.0 and index 6 gives
        // 0.5.
        for (int i = 0; i < 63; ++i) t->scale[i] = static_cast<float>(std::pow(2.0, 1.0 - i / 3.0));
        // Index 63 is also what the readers store for subbands without allocation.
        t->scale[63] = 1.0e-20f;
        t->allocation[kTableA] = MakeTable({kRunA0, kRunA1, kRunA2, kRunA3});
        t->allocation[kTableB] = MakeTable({kRunA0, kRunA1, kRunA2, kRunB3});
        t->allocation[kTableC] = MakeTable({kRunC0, kRunC1});
        t->allocation[kTableD] = MakeTable({kRunC0, kRunD1});
        t->allocation[kTableLsf] = MakeTable({kRunL0, kRunL1, kRunL2});
        return t;
    }();
    return *tables;
}

// CRC-16 with polynomial x^16 + x^15 + x^2 + 1 over `bits` bits of `data`, most significant first.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t bits) {
    // The register is passed in and returned, so one checksum can continue over separate byte
    // ranges, as CheckCrc does.
    for (size_t i = 0; i < bits; ++i) {
        const bool bit = (data[i / 8] >> (7 - i % 8)) & 1;
        const bool top = (crc & 0x8000) != 0;
        crc = static_cast<uint16_t>(crc << 1);
        if (bit != top) crc ^= 0x8005;
    }
    return crc;
}

template <class T>
T* AlignedNew(size_t count) {
    // aligned_alloc expects a multiple of the alignment, hence the rounding: 20 bytes become 32.
    // No constructors run, so T must be a plain type, and the block is released with std::free.
    void* p = std::aligned_alloc(16, (count * sizeof(T) + 15) / 16 * 16);
    if (p != nullptr) std::memset(p, 0, count * sizeof(T));
    return static_cast<T*>(p);
}

}  // namespace

CAudLIIDecompCtrl::CAudLIIDecompCtrl() {
    SharedTables();
    _sse = (fw::ProcessorFeatures() & kProcessorSse) != 0;
}

CAudLIIDecompCtrl::~CAudLIIDecompCtrl() { Close(); }

// The header stored here is what GetInfo reports until DecodeFrame accepts one from the stream,
// which replaces it. Success is 1 rather than S_OK, so test it with SUCCEEDED.
HRESULT CAudLIIDecompCtrl::SetFormat(const MPEG1WAVEFORMAT* format, ChannelSelection selection) {
    if (_open) return E_STREAM_WRONG_STATE;
    if (format == nullptr || format->fwHeadLayer == 4) return E_STREAM_INVALIDARG;
    _header.FromMpegFormat(format);
    _channel_selection = selection;
    return 1;
}

HRESULT CAudLIIDecompCtrl::Open() {
    if (_open) return E_STREAM_WRONG_STATE;
    _samples = AlignedNew<float>(2 * 3 * kSubbands);
    _last_frame = AlignedNew<uint8_t>(kLayer2PcmBytes);
    if (_samples == nullptr || _last_frame == nullptr) {
        // Frees whichever of the two allocations succeeded.
        Close();
        return E_FAIL;
    }
    ResetFilterbank();
    _last_valid = false;
    _open = true;
    return S_OK;
}

// Repeated calls do no harm, as the pointers are cleared and freeing null does nothing.
void CAudLIIDecompCtrl::Close() {
    std::free(_samples);
    std::free(_last_frame);
    _samples = nullptr;
    _last_frame = nullptr;
    _open = false;
    _last_valid = false;
}

void CAudLIIDecompCtrl::ResetFilterbank() {
    _filterbank[0].Reset();
    _filterbank[1].Reset();
}

HRESULT CAudLIIDecompCtrl::GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) const {
    if (!_open) return E_STREAM_WRONG_STATE;
    const uint32_t w = _header.word;
    if (frame_bytes != nullptr) {
        *frame_bytes = static_cast<int>(fw::MpaFrameBytes(w) + (fw::MpaGet(w, fw::kMpaPadding) ? 0 : 1));
    }
    // Sample rate index 0 is the 44.1 kHz family, where a frame does not come out as a whole
    // number of bytes and padding makes its length vary.
    if (variable_size != nullptr) *variable_size = fw::MpaGet(w, fw::kMpaSampleRateIndex) == 0 ? 1 : 0;
    // The header counts layers backwards: field value 3 is layer I, 2 is layer II and 1 is layer
    // III.
    if (pcm_bytes != nullptr) *pcm_bytes = fw::MpaGet(w, fw::kMpaLayer) == 3 ? kLayer1PcmBytes : kLayer2PcmBytes;
    if (reserved != nullptr) *reserved = 0;
    return S_OK;
}

// Derives _channels, _table, _sblimit and _bound from _header.word, which must be set first.
// Returns false when the joint stereo bound lies above the coded subbands; the fields then keep
// values of the refused header until the next call.
bool CAudLIIDecompCtrl::SetUpFrame() {
    const uint32_t w = _header.word;
    const uint32_t layer = fw::MpaGet(w, fw::kMpaLayer);
    const uint32_t mode = fw::MpaGet(w, fw::kMpaMode);
    _channels = mode == 3 ? 1 : 2;
    if (layer == 3) {
        _sblimit = kSubbands;
    } else if (layer == 2) {
        if (fw::MpaGet(w, fw::kMpaId) == 0) {
            _table = kTableLsf;
        } else {
            // The choice goes by kbit/s per channel. 192 kbit/s stereo gives 96, which means table
            // B at 44.1 kHz but A at 48 kHz; 64 kbit/s stereo gives 32, which means table D at 32
            // kHz and C otherwise.
            const uint32_t per_channel = fw::MpaBitRate(w) / 1000 / static_cast<uint32_t>(_channels);
            const uint32_t frequency = fw::MpaSampleRate(w);
            if (frequency == 48000) {
                _table = per_channel >= 56 ? kTableA : kTableC;
            } else if (per_channel >= 56 && per_channel <= 80) {
                _table = kTableA;
            } else if (per_channel >= 96) {
                _table = kTableB;
            } else {
                _table = frequency == 32000 ? kTableD : kTableC;
            }
        }
        _sblimit = SharedTables().allocation[_table].sblimit;
    } else {
        _sblimit = kSubbands;
    }
    if (mode == 1) {
        // Subbands from _bound up share one allocation and one set of codes between the channels.
        // Extension 2 gives 4 * 3 = 12, which fits the 27 subbands of table A but is refused with
        // the 8 of table C.
        _bound = 4 * (static_cast<int>(fw::MpaGet(w, fw::kMpaModeExtension)) + 1);
        if (_bound > _sblimit) return false;
    } else {
        // With the bound at the limit no coded subband counts as shared, so mono and plain stereo
        // can use the same loops.
        _bound = _sblimit;
    }
    return true;
}

bool CAudLIIDecompCtrl::CheckCrc(uint16_t crc, const uint8_t* frame, int protected_bits) const {
    // The sum covers the last two header bytes, skips the stored CRC in bytes 4 and 5, and goes on
    // from byte 6 with the side information.
    uint16_t sum = Crc16(0xFFFF, frame + 2, 16);
    sum = Crc16(sum, frame + 6, static_cast<size_t>(protected_bits));
    return sum == crc;
}

// Reads the allocation and scale factors of a layer I frame; false when the frame fails its check.
bool CAudLIIDecompCtrl::ReadLayer1(const uint8_t* input_end) {
    const bool has_crc = fw::MpaGet(_header.word, fw::kMpaProtection) == 0;
    const uint16_t crc = has_crc ? static_cast<uint16_t>(_bits.Read(16)) : 0;
    // Taken after the CRC, so the later difference is the number of protected bits: 32 * 2 * 4 =
    // 256 for plain stereo.
    const int64_t start = _bits.Position();
    for (int sb = 0; sb < kSubbands; ++sb) {
        if (sb < _bound) {
            for (int ch = 0; ch < _channels; ++ch) _allocation[ch][sb] = static_cast<uint8_t>(_bits.Read(4));
        } else {
            _allocation[0][sb] = _allocation[1][sb] = static_cast<uint8_t>(_bits.Read(4));
        }
    }
    if (has_crc && _crc_checked) {
        if (!CheckCrc(crc, _bits.begin - 4, static_cast<int>(_bits.Position() - start))) return false;
    } else {
        // Without a checked CRC the frame is judged by size. Allocation 1 takes 12 * 2 + 6 = 30
        // bits per channel; a shared stereo subband counts its samples once but a scale factor per
        // channel, 24 + 12 = 36 bits.
        int64_t needed = 0;
        for (int sb = 0; sb < kSubbands; ++sb) {
            const int a = _allocation[0][sb];
            if (sb < _bound) {
                for (int ch = 0; ch < _channels; ++ch) {
                    if (_allocation[ch][sb]) needed += 12 * (_allocation[ch][sb] + 1) + 6;
                }
            } else if (a) {
                needed += 12 * (a + 1) + 6 + (_channels == 2 ? 6 : 0);
            }
        }
        const int64_t left = (input_end - _bits.begin) * 8 - _bits.Position();
        if (left < needed) return false;
    }
    for (int sb = 0; sb < kSubbands; ++sb) {
        for (int ch = 0; ch < _channels; ++ch) {
            _scale[ch][0][sb] = _allocation[ch][sb] ? static_cast<uint8_t>(_bits.Read(6)) : 63;
        }
    }
    return true;
}

void CAudLIIDecompCtrl::DecodeLayer1(int16_t* pcm) {
    const Tables& t = SharedTables();
    // Twelve rounds of 32 samples give 384 per channel. The codes of both channels are read before
    // synthesis because the stream interleaves the channels within each subband.
    for (int s = 0; s < 12; ++s) {
        uint32_t codes[2][kSubbands] = {};
        for (int sb = 0; sb < kSubbands; ++sb) {
            if (sb < _bound) {
                for (int ch = 0; ch < _channels; ++ch) {
                    if (_allocation[ch][sb]) codes[ch][sb] = _bits.Read(_allocation[ch][sb] + 1);
                }
            } else if (_allocation[0][sb]) {
                codes[0][sb] = codes[1][sb] = _bits.Read(_allocation[0][sb] + 1);
            }
        }
        for (int ch = 0; ch < _channels; ++ch) {
            float* row = _samples + ch * 3 * kSubbands;
            for (int sb = 0; sb < kSubbands; ++sb) {
                const int a = _allocation[ch][sb];
                if (a == 0) {
                    row[sb] = 0.0f;
                    continue;
                }
                const uint32_t m = 1u << a;
                const uint32_t code = codes[ch][sb];
                // With allocation 1, m is 2 and the factor is 4/3, so before scaling the codes 0,
                // 1 and 2 become -2/3, 0 and 2/3.
                const float factor = static_cast<float>((2u << a)) / static_cast<float>((2u << a) - 1);
                const float step = 1.0f / static_cast<float>(m);
                float value = step * static_cast<float>((code & (m - 1)) + 1);
                if ((code & m) == 0) value -= 1.0f;
                row[sb] = factor * value * t.scale[_scale[ch][0][sb]];
            }
            Synthesize(ch, row, pcm + s * 32 * _channels + ch, _channels);
        }
    }
}

bool CAudLIIDecompCtrl::ReadLayer2(const uint8_t* input_end) {
    const AllocationTable& table = SharedTables().allocation[_table];
    const bool has_crc = fw::MpaGet(_header.word, fw::kMpaProtection) == 0;
    const uint16_t crc = has_crc ? static_cast<uint16_t>(_bits.Read(16)) : 0;
    const int64_t start = _bits.Position();
    for (int sb = 0; sb < kSubbands; ++sb) {
        if (sb >= _sblimit) {
            _allocation[0][sb] = _allocation[1][sb] = 0;
        } else if (sb < _bound) {
            for (int ch = 0; ch < _channels; ++ch) _allocation[ch][sb] = static_cast<uint8_t>(_bits.Read(table.nbal[sb]));
        } else {
            _allocation[0][sb] = _allocation[1][sb] = static_cast<uint8_t>(_bits.Read(table.nbal[sb]));
        }
    }
    // The selections follow the whole allocation in the stream and are covered by the CRC too, so
    // they must be read before the protected bits are counted.
    for (int sb = 0; sb < _sblimit; ++sb) {
        for (int ch = 0; ch < _channels; ++ch) {
            _selection[ch][sb] = _allocation[ch][sb] ? static_cast<uint8_t>(_bits.Read(2)) : 0;
        }
    }
    if (has_crc && _crc_checked) {
        if (!CheckCrc(crc, _bits.begin - 4, static_cast<int>(_bits.Position() - start))) return false;
    } else {
        // Indexed by selection: three, two, one or two scale factors of 6 bits each.
        static constexpr int kScaleBits[4] = {18, 12, 6, 12};
        int64_t needed = 0;
        for (int sb = 0; sb < _sblimit; ++sb) {
            for (int ch = 0; ch < _channels; ++ch) {
                const int a = _allocation[ch][sb];
                if (a == 0) continue;
                needed += kScaleBits[_selection[ch][sb]];
                if (sb < _bound || ch == 0) {
                    const QuantClass& q = kClasses[table.classes[sb][a]];
                    // Twelve granules take one grouped codeword or three single ones each: 3 steps
                    // cost 12 * 5 = 60 bits, 7 steps 12 * 9 = 108.
                    needed += 12 * (q.grouped ? q.bits : 3 * q.bits);
                }
            }
        }
        const int64_t left = (input_end - _bits.begin) * 8 - _bits.Position();
        if (left < needed) return false;
    }
    for (int sb = 0; sb < kSubbands; ++sb) {
        for (int ch = 0; ch < 2; ++ch) {
            uint8_t* f = nullptr;
            uint8_t parts[3] = {63, 63, 63};
            if (sb < _sblimit && ch < _channels && _allocation[ch][sb]) {
                // The selection tells how the three parts of the frame share scale factors: 0
                // sends each, 1 shares the first two, 2 shares one among all, and 3 shares the
                // last two.
                switch (_selection[ch][sb]) {
                    case 0:
                        parts[0] = static_cast<uint8_t>(_bits.Read(6));
                        parts[1] = static_cast<uint8_t>(_bits.Read(6));
                        parts[2] = static_cast<uint8_t>(_bits.Read(6));
                        break;
                    case 1:
                        parts[0] = parts[1] = static_cast<uint8_t>(_bits.Read(6));
                        parts[2] = static_cast<uint8_t>(_bits.Read(6));
                        break;
                    case 2: parts[0] = parts[1] = parts[2] = static_cast<uint8_t>(_bits.Read(6)); break;
                    default:
                        parts[0] = static_cast<uint8_t>(_bits.Read(6));
                        parts[1] = parts[2] = static_cast<uint8_t>(_bits.Read(6));
                        break;
                }
            }
            for (int part = 0; part < 3; ++part) {
                f = &_scale[ch][part][sb];
                *f = parts[part];
            }
        }
    }
    return true;
}

void CAudLIIDecompCtrl::DecodeLayer2(int16_t* pcm) {
    const Tables& t = SharedTables();
    const AllocationTable& table = t.allocation[_table];
    for (int granule = 0; granule < 12; ++granule) {
        // Four granules use the same scale factors, so granule 5 takes part 1.
        const int part = granule / 4;
        uint32_t codes[2][3][kSubbands] = {};
        for (int sb = 0; sb < _sblimit; ++sb) {
            const int channels = sb < _bound ? _channels : 1;
            for (int ch = 0; ch < channels; ++ch) {
                const int a = _allocation[ch][sb];
                if (a == 0) continue;
                const QuantClass& q = kClasses[table.classes[sb][a]];
                if (q.grouped) {
                    uint32_t c = _bits.Read(q.bits);
                    for (int s = 0; s < 3; ++s) {
                        // Splits the codeword into digits of base steps, first sample lowest: 14
                        // with 3 steps gives 2, 1, 1.
                        codes[ch][s][sb] = c % q.steps;
                        c /= q.steps;
                    }
                } else {
                    for (int s = 0; s < 3; ++s) codes[ch][s][sb] = _bits.Read(q.bits);
                }
            }
            if (sb >= _bound) {
                // The channels share the codes but keep their own scale factors, so their levels
                // can still differ.
                for (int s = 0; s < 3; ++s) codes[1][s][sb] = codes[0][s][sb];
            }
        }
        for (int ch = 0; ch < _channels; ++ch) {
            for (int s = 0; s < 3; ++s) {
                float* row = _samples + (ch * 3 + s) * kSubbands;
                for (int sb = 0; sb < kSubbands; ++sb) {
                    const int a = sb < _sblimit ? _allocation[ch][sb] : 0;
                    if (a == 0) {
                        row[sb] = 0.0f;
                        continue;
                    }
                    const QuantClass& q = kClasses[table.classes[sb][a]];
                    uint32_t m = 1;
                    while (m * 2 <= q.steps) m *= 2;
                    const uint32_t code = codes[ch][s][sb];
                    // For 3 steps m is 2 and d is 0.5, so codes 0, 1 and 2 give x = -0.5, 0 and
                    // 0.5, which c = 4/3 stretches to -2/3, 0 and 2/3.
                    float x = static_cast<float>(code & (m - 1)) / static_cast<float>(m) + q.d;
                    if ((code & m) == 0) x -= 1.0f;
                    row[sb] = q.c * x * t.scale[_scale[ch][part][sb]];
                }
                Synthesize(ch, row, pcm + (granule * 3 + s) * 32 * _channels + ch, _channels);
            }
        }
    }
}

// Synthesis depends on earlier rows of the same channel, so rows must arrive in time order. The
// stride leaves room for the other channel's samples.
void CAudLIIDecompCtrl::Synthesize(int channel, const float* subbands, int16_t* pcm, int stride) {
    _filterbank[channel].Run(subbands, pcm, stride);
}

// On entry *input_length is the number of bytes available; once input is consumed it becomes the
// number left unread at the end. When the output is too small neither counter changes, so the call
// can be repeated with more room.
int CAudLIIDecompCtrl::DecodeFrame(const uint8_t* input, size_t* input_length, bool end_of_input, uint8_t* output,
                                   size_t* output_position, size_t output_size) {
    if (!_open) return kNotOpen;
    if (input_length == nullptr || output_position == nullptr) return kNotOpen;
    if (*input_length == 0) return end_of_input ? kEndOfInput : kNoFrameFound;
    const uint8_t* p = input;
    size_t remaining = *input_length;
    const uint8_t* frame = nullptr;
    size_t from_frame = 0;
    uint32_t frame_length = 0;
    while (remaining > 3) {
        const uint8_t* q = p;
        size_t r = remaining;
        uint32_t word = _header.word;
        uint32_t length = 0;
        if (FAILED(fw::ReadMpaHeader(&q, &r, &word, &length))) break;
        const uint32_t saved = _header.word;
        // SetUpFrame reads the member, so the candidate is installed first and the old word put
        // back if it is refused.
        _header.word = word;
        // The field checks come before SetUpFrame, which works out bit rate and sample rate from
        // these fields.
        const bool usable = fw::MpaGet(word, fw::kMpaLayer) != 0 && fw::MpaGet(word, fw::kMpaBitRateIndex) != 0 &&
                            fw::MpaGet(word, fw::kMpaBitRateIndex) != 15 &&
                            fw::MpaGet(word, fw::kMpaSampleRateIndex) != 3 && SetUpFrame();
        if (usable) {
            frame = q;
            from_frame = r;
            frame_length = length;
            break;
        }
        _header.word = saved;
        // Steps one byte past the refused header so the search does not find it again.
        p = q + 1;
        remaining = r - 1;
    }
    if (frame == nullptr) {
        if (end_of_input) {
            *input_length = 0;
            return kEndOfInput;
        }
        // Nothing here can start a frame but a header cut at the end.
        *input_length = std::min<size_t>(remaining, 3);
        return kNoFrameFound;
    }
    const uint32_t full_length = fw::MpaFrameBytes(_header.word);
    // A partial frame keeps its bytes from the header on for the next call, but is dropped at the
    // end of input.
    if (from_frame < full_length) {
        *input_length = end_of_input ? 0 : from_frame;
        return end_of_input ? kEndOfInput : kFrameIncomplete;
    }
    const uint32_t layer = fw::MpaGet(_header.word, fw::kMpaLayer);
    const size_t pcm_bytes = layer == 3 ? kLayer1PcmBytes : kLayer2PcmBytes;
    // Comparing the position first keeps the unsigned subtraction from wrapping.
    if (output == nullptr || output_size < *output_position || output_size - *output_position < pcm_bytes) {
        return kOutputTooSmall;
    }
    auto* pcm = reinterpret_cast<int16_t*>(output + *output_position);
    // The reader may look past the frame, up to the end of the input given, for the size check.
    const uint8_t* input_end = frame + from_frame;
    _bits.Attach(frame + 4, frame_length >= 4 ? frame_length - 4 : 0);
    bool good = true;
    if (layer == 3) {
        good = ReadLayer1(input_end);
        if (good) DecodeLayer1(pcm);
    } else if (layer == 2) {
        good = ReadLayer2(input_end);
        if (good) DecodeLayer2(pcm);
    } else {
        // Layer III frames are not decoded but keep their place as silence.
        std::memset(pcm, 0, pcm_bytes);
    }
    *input_length = from_frame - frame_length;
    if (!good) {
        // The last good frame is repeated once; clearing the flag makes a second failure in a row
        // silent.
        if (_last_valid) {
            std::memcpy(pcm, _last_frame, pcm_bytes);
            _last_valid = false;
        } else {
            std::memset(pcm, 0, pcm_bytes);
        }
        *output_position += pcm_bytes;
        return kFrameConcealed;
    }
    const size_t pairs = pcm_bytes / 4;
    if (layer != 1 && _channels == 1) {
        // Mono samples lie packed in the first half. Widening in place must run from the end:
        // going forward, i = 0 would overwrite pcm[1] before it is read.
        for (size_t i = pairs; i-- > 0;) pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
    } else if (_channel_selection == ChannelSelection::kLeft) {
        for (size_t i = 0; i < pairs; ++i) pcm[2 * i + 1] = pcm[2 * i];
    } else if (_channel_selection == ChannelSelection::kRight) {
        for (size_t i = 0; i < pairs; ++i) pcm[2 * i] = pcm[2 * i + 1];
    }
    // Saved after widening and channel selection, so a repeat can be copied out as it is.
    std::memcpy(_last_frame, pcm, pcm_bytes);
    _last_valid = true;
    *output_position += pcm_bytes;
    return kFrameDecoded;
}

}  // namespace fw::mpeg
