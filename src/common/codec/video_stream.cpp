#include "common/codec/video_stream.h"

#include <algorithm>
#include <cstring>

#include "common/codec/mpeg_bit_reader.h"

namespace fw {

namespace {

constexpr int kRewriteRecords = 30;

// Walks the start codes of a buffer; each one found is stepped over.
class StartCodes {
public:
    StartCodes(const uint8_t* data, size_t length) { _bits.Attach(data, length); }
    // The next code and its byte offset; false at the end.
    bool Next(int32_t* code, size_t* offset) {
        const int32_t found = _bits.NextStartCode();
        if (found == -1) return false;
        *code = found;
        *offset = static_cast<size_t>(_bits.Position() / 8);
        _bits.SkipWord();
        return true;
    }

private:
    MpegBitReader _bits;
};

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool IsSliceCode(int32_t code) { return code >= kFirstSliceCode && code <= kLastSliceCode; }

// A header image of up to 32 bytes assembled by the bit writer.
struct HeaderImage {
    uint8_t bytes[32] = {};
    MpegBitWriter bits;
    HeaderImage() {
        bits.ResetBits();
        bits.AttachOutput(bytes, sizeof bytes);
    }
    uint32_t Finish() {
        bits.FlushBits();
        return bits.count;
    }
};

uint32_t PictureWord(const SequenceInfo& info, uint32_t kept) {
    return static_cast<uint32_t>((info.temporal_reference & 0x3FF) << 22) |
           static_cast<uint32_t>((info.picture_coding_type & 7) << 19) |
           static_cast<uint32_t>((info.vbv_delay & 0xFFFF) << 3) | (kept & 7);
}

uint32_t RateWord(const SequenceInfo& info, uint32_t kept) {
    return static_cast<uint32_t>((info.bit_rate_value & 0x3FFFF) << 14) | (1u << 13) |
           static_cast<uint32_t>((info.vbv_buffer_size & 0x3FF) << 3) | (kept & 7);
}

void PutGroupBits(MpegBitWriter& w, const SequenceInfo& info) {
    w.PutBits(info.drop_frame_flag & 1, 1);
    w.PutBits(info.time_code_hours & 0x1F, 5);
    w.PutBits(info.time_code_minutes & 0x3F, 6);
    w.PutBits(1, 1);
    w.PutBits(info.time_code_seconds & 0x3F, 6);
    w.PutBits(info.time_code_pictures & 0x3F, 6);
    w.PutBits(info.closed_gop & 1, 1);
    w.PutBits(0, 1);
    w.PutBits(0, 5);
}

void PutExtensionBits(MpegBitWriter& w, const SequenceInfo& info) {
    w.PutBits(1, 4);
    w.PutBits(info.profile_and_level_indication & 0xFF, 8);
    w.PutBits(info.progressive_sequence & 1, 1);
    w.PutBits(info.chroma_format & 3, 2);
    w.PutBits((info.horizontal_size >> 12) & 3, 2);
    w.PutBits((info.vertical_size >> 12) & 3, 2);
    w.PutBits((info.bit_rate_value >> 18) & 0xFFF, 12);
    w.PutBits(1, 1);
}

}  // namespace

const uint8_t* FindSequenceHeader(const uint8_t* data, size_t* length) {
    if (data == nullptr || length == nullptr) return nullptr;
    StartCodes codes(data, *length);
    int32_t code;
    size_t offset;
    size_t start = 0;
    bool found = false;
    while (codes.Next(&code, &offset)) {
        const bool ends = code == kPictureStartCode || code == kGroupCode || code == kSequenceEndCode;
        if (!found) {
            if (code == kSequenceHeaderCode) {
                found = true;
                start = offset;
            } else if (ends) {
                return nullptr;
            }
        } else if (ends) {
            *length = offset - start;
            return data + start;
        }
    }
    if (!found) return nullptr;
    *length -= start;
    return data + start;
}

const uint8_t* ScanAccessUnit(const uint8_t* data, size_t* length, size_t offset, int* state, int* unit_type) {
    if (data == nullptr || length == nullptr || state == nullptr || unit_type == nullptr) return nullptr;
    if (*state == kUnitComplete) {
        *length = 0;
        return data + offset;
    }
    if (*state == kUnitNone) *unit_type = 0;
    if (offset > *length) return nullptr;
    StartCodes codes(data + offset, *length - offset);
    size_t start = offset;
    int32_t code;
    size_t at;
    while (codes.Next(&code, &at)) {
        at += offset;
        if (*state == kUnitPicture) {
            if (code == kPictureStartCode || code == kSequenceHeaderCode || code == kSequenceEndCode ||
                code == kGroupCode) {
                *state = kUnitComplete;
                *length = at - start;
                return data + start;
            }
            continue;
        }
        if (code == kSequenceHeaderCode) {
            if (*state == kUnitNone) start = at;
            *state = kUnitSequence;
            *unit_type = kUnitRandomAccess;
        } else if (code == kGroupCode) {
            if (*state != kUnitSequence) {
                if (*state == kUnitNone) start = at;
                *state = kUnitGroup;
                *unit_type = kUnitRandomAccess;
            }
        } else if (code == kPictureStartCode) {
            if (*state == kUnitNone) {
                start = at;
                const int type = at + 5 < *length ? ((data[at + 5] >> 3) & 7) : 0;
                switch (type) {
                    case 1: *unit_type = kUnitRandomAccess; break;
                    case 2: *unit_type = kUnitP; break;
                    case 3: *unit_type = kUnitB; break;
                    default: *unit_type = 0; return nullptr;
                }
            }
            *state = kUnitPicture;
        } else if (code == kSequenceEndCode) {
            return nullptr;
        }
    }
    if (*state == kUnitPicture) {
        *length -= start;
        return data + start;
    }
    return nullptr;
}

HRESULT FindRandomAccessPoint(const uint8_t** data, size_t* length) {
    if (data == nullptr || *data == nullptr || length == nullptr) return E_POINTER;
    size_t offset = 0;
    for (;;) {
        int state = kUnitNone;
        int type = 0;
        size_t unit_length = *length;
        const uint8_t* unit = ScanAccessUnit(*data, &unit_length, offset, &state, &type);
        if (unit == nullptr) break;
        if (type == kUnitRandomAccess) {
            const size_t at = static_cast<size_t>(unit - *data);
            *data = unit;
            *length -= at;
            if (*length >= 4) {
                const uint32_t be = Be32(unit);
                const uint32_t le = (be >> 24) | ((be >> 8) & 0xFF00) | ((be << 8) & 0xFF0000) | (be << 24);
                if (IsSequenceHeaderCode(be) || IsSequenceHeaderCode(le)) return S_OK;
            }
            return S_FALSE;
        }
        const size_t next = static_cast<size_t>(unit - *data) + unit_length;
        if (next <= offset || next >= *length) break;
        offset = next;
    }
    *data += *length;
    *length = 0;
    return E_FAIL;
}

HRESULT ListStartCodes(const uint8_t* data, size_t length, StartCodeRecord* records, int* count) {
    if (data == nullptr || records == nullptr || count == nullptr) return E_POINTER;
    if (*count <= 0) return E_INVALIDARG;
    const int room = *count;
    int written = 0;
    StartCodes codes(data, length);
    int32_t code;
    size_t offset;
    while (written < room - 1 && codes.Next(&code, &offset)) {
        const bool listed = code == kPictureStartCode || code == kUserDataCode || code == kSequenceHeaderCode ||
                            code == kExtensionCode || code == kGroupCode;
        const bool last = IsSliceCode(code) || code == kSequenceEndCode;
        if (!listed && !last) continue;
        if (written > 0) records[written - 1].length = static_cast<int32_t>(offset - records[written - 1].offset);
        const int32_t value = code == kExtensionCode && offset + 4 < length ? data[offset + 4] >> 4 : 0;
        records[written++] = {code, value, static_cast<int32_t>(offset), static_cast<int32_t>(length - offset)};
        if (last) break;
    }
    records[written++] = {kSequenceEndCode, 0, static_cast<int32_t>(length), 0};
    *count = written;
    return S_OK;
}

HRESULT RewriteVideoHeaders(uint8_t* destination, size_t destination_size, const SequenceInfo* new_info,
                            const QuantMatrixBlock* new_matrices, const uint8_t* source, size_t source_length,
                            const SequenceInfo* old_info, const QuantMatrixBlock*) {
    if (new_matrices == nullptr || new_info == nullptr || old_info == nullptr) return E_INVALIDARG;
    if (destination == nullptr || source == nullptr) return E_POINTER;
    const SequenceInfo& now = *new_info;
    const SequenceInfo& was = *old_info;
    StartCodeRecord records[kRewriteRecords];
    int count = kRewriteRecords;
    ListStartCodes(source, source_length, records, &count);

    if (destination == source) {
        for (int i = 0; i < count; ++i) {
            uint8_t* h = destination + records[i].offset;
            const size_t room = source_length - static_cast<size_t>(records[i].offset);
            switch (records[i].code) {
                case kPictureStartCode:
                    if (now.vbv_delay != was.vbv_delay && room >= 8) PutBe32(h + 4, PictureWord(now, Be32(h + 4)));
                    break;
                case kSequenceHeaderCode:
                    if (room < 12) break;
                    if (now.aspect_ratio_information != was.aspect_ratio_information ||
                        now.frame_rate_code != was.frame_rate_code) {
                        h[7] = static_cast<uint8_t>((now.aspect_ratio_information & 0xF) * 16 + (now.frame_rate_code & 0xF));
                    }
                    if (now.bit_rate_value != was.bit_rate_value || now.vbv_buffer_size != was.vbv_buffer_size) {
                        PutBe32(h + 8, RateWord(now, Be32(h + 8)));
                    }
                    break;
                case kExtensionCode:
                    if (records[i].value != 1 || room < 9) break;
                    if (now.bit_rate_value != was.bit_rate_value) {
                        HeaderImage image;
                        PutExtensionBits(image.bits, now);
                        image.Finish();
                        std::memcpy(h + 4, image.bytes, 4);
                    }
                    if (now.vbv_buffer_size != was.vbv_buffer_size) h[8] = static_cast<uint8_t>(now.vbv_buffer_size >> 10);
                    break;
                case kGroupCode: {
                    if (room < 8) break;
                    HeaderImage image;
                    PutGroupBits(image.bits, now);
                    image.Finish();
                    std::memcpy(h + 4, image.bytes, 4);
                    break;
                }
                default: break;
            }
        }
        return S_OK;
    }

    if (destination_size < source_length) return E_INVALIDARG;
    size_t p = 0;
    const auto put = [&](const uint8_t* bytes, size_t n) {
        if (p + n > destination_size) return false;
        std::memmove(destination + p, bytes, n);
        p += n;
        return true;
    };
    // Bytes before the first start code are kept as they are.
    if (count > 0 && !put(source, static_cast<size_t>(records[0].offset))) return E_FAIL;
    for (int i = 0; i < count; ++i) {
        const StartCodeRecord& r = records[i];
        const uint8_t* h = source + r.offset;
        const size_t n = static_cast<size_t>(r.length);
        bool ok = true;
        switch (r.code) {
            case kPictureStartCode: {
                HeaderImage image;
                MpegBitWriter& w = image.bits;
                w.PutBits(0x100, 32);
                w.PutBits(now.temporal_reference & 0x3FF, 10);
                w.PutBits(now.picture_coding_type & 7, 3);
                w.PutBits(now.vbv_delay & 0xFFFF, 16);
                if (now.picture_coding_type == 2 || now.picture_coding_type == 3) {
                    w.PutBits(now.full_pel_forward_vector & 1, 1);
                    w.PutBits(now.forward_f_code & 7, 3);
                }
                if (now.picture_coding_type == 3) {
                    w.PutBits(now.full_pel_backward_vector & 1, 1);
                    w.PutBits(now.backward_f_code & 7, 3);
                }
                w.PutBits(0, 1);
                ok = put(image.bytes, image.Finish());
                break;
            }
            case kSequenceHeaderCode: {
                uint8_t* at = destination + p;
                ok = put(h, n);
                if (ok && n >= 12) {
                    at[7] = static_cast<uint8_t>((now.aspect_ratio_information & 0xF) * 16 + (now.frame_rate_code & 0xF));
                    PutBe32(at + 8, RateWord(now, Be32(at + 8)));
                }
                break;
            }
            case kExtensionCode:
                if (r.value == 1) {
                    HeaderImage image;
                    MpegBitWriter& w = image.bits;
                    w.PutBits(0x1B5, 32);
                    PutExtensionBits(w, now);
                    w.PutBits((now.vbv_buffer_size >> 10) & 0xFF, 8);
                    w.PutBits(0, 1);
                    w.PutBits(now.frame_rate_extension_n & 3, 2);
                    w.PutBits(now.frame_rate_extension_d & 0x1F, 5);
                    ok = put(image.bytes, image.Finish());
                } else {
                    ok = put(h, n);
                }
                break;
            case kGroupCode: {
                HeaderImage image;
                image.bits.PutBits(0x1B8, 32);
                PutGroupBits(image.bits, now);
                ok = put(image.bytes, image.Finish());
                break;
            }
            case kSequenceEndCode: break;
            default: ok = put(h, n); break;
        }
        if (!ok) return E_FAIL;
    }
    std::fill(destination + p, destination + destination_size, 0);
    return S_OK;
}

}  // namespace fw
