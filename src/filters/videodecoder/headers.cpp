// The start-code search and the sequence, GOP, picture and extension headers.
#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/vlc.h"
#include "platform/ui/dialog.h"

namespace fw::videodecoder {
namespace {

// Walks the bit stream from start code to start code and unpacks the MPEG-1 and MPEG-2 headers
// into the decoder's sequence, GOP and picture fields. FindPicture drives it: sequence and GOP
// headers go to their parsers, and a picture header ends the search. Those parsers finish by
// taking in the extensions and user data behind the header, a loop that stops before the first
// other start code without consuming it. Quantiser matrices are kept raw in _matrices and
// premultiplied in the scaled tables, which have to be rebuilt after the intra matrices change.
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kUserDataStartCode = 0x000001B2;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kExtensionStartCode = 0x000001B5;
constexpr uint32_t kSequenceEndCode = 0x000001B7;
constexpr uint32_t kGroupStartCode = 0x000001B8;

namespace extension {
constexpr int kSequence = 1;
constexpr int kQuantMatrix = 3;
constexpr int kSequenceScalable = 5;
constexpr int kPictureCoding = 8;
constexpr int kPictureSpatialScalable = 9;
constexpr int kPictureTemporalScalable = 10;
}  // namespace extension

// Only the base layer of a scalable stream is decoded; the user is told, and parsing goes on
// once the box is dismissed.
void ShowScalabilityMessage(const char* message) {
    MessageBox(nullptr, message, "MPEG Video Stream Class", MB_OK | MB_ICONERROR);
}

// The 42 distinct quantiser_scale values, ascending, and the row of each in the scaled tables.
struct ScaleRows {
    int value[42];
    // Indexed by the scale itself, so 113 entries are needed to reach 112. Entries for scales that
    // are not in value stay 0, the same row as scale 1.
    uint8_t row[113];
};

// The three runs give 8, 28 and 6 values, 42 in all, so scale 10 lands in row 8, 64 in row 35 and
// 112 in row 41. A changed run must still add up to the array size.
constexpr ScaleRows MakeScaleRows() {
    ScaleRows rows{};
    int n = 0;
    for (int q = 1; q <= 8; ++q) rows.value[n++] = q;
    for (int q = 10; q <= 64; q += 2) rows.value[n++] = q;
    for (int q = 72; q <= 112; q += 8) rows.value[n++] = q;
    for (int i = 0; i < 42; ++i) rows.row[rows.value[i]] = static_cast<uint8_t>(i);
    return rows;
}

constexpr ScaleRows kScaleRows = MakeScaleRows();

}  // namespace

// Falls back to row 0, which multiplies by 1, for a scale outside 0 to 112, so the result can
// always index the 42 rows.
int ScaledRowFor(int quantiser_scale) {
    return quantiser_scale >= 0 && quantiser_scale <= 112 ? kScaleRows.row[quantiser_scale] : 0;
}

// True means that a picture header and its extensions were read. False means that the data ran out
// or a sequence end code was taken; the caller can't tell the two apart from the result.
bool DecoderEngine::FindPicture() {
    for (;;) {
        _reader.NextStartCode();
        const uint32_t code = _reader.Take32();
        if (_reader.RanDry()) {
            return false;
        }
        switch (code) {
            case kPictureStartCode:
                ParsePictureHeader();
                return true;
            case kSequenceHeaderCode:
                _sequence_header_seen = true;
                ParseSequenceHeader();
                break;
            case kSequenceEndCode:
                return false;
            case kGroupStartCode:
                ParseGopHeader();
                break;
            // Other codes, such as those of slices, are passed over: the code itself is already
            // consumed, so the next search starts behind it.
            default:
                break;
        }
    }
}

// Takes 64 bytes in zigzag order and puts each at its coefficient position, so the matrix can be
// indexed like a block.
void DecoderEngine::LoadMatrix(uint16_t* matrix) {
    for (int i = 0; i < 64; ++i) {
        matrix[vlc::kZigZag[i]] = static_cast<uint16_t>(_reader.Get(8));
    }
}

void DecoderEngine::BuildScaledIntraMatrices(const uint16_t* matrix, int16_t* tables) {
    for (int row = 0; row < 42; ++row) {
        for (int k = 0; k < 64; ++k) {
            // A loaded entry is at most 255, and 255 * 112 = 28560 still fits a signed 16-bit
            // value.
            tables[64 * row + k] = static_cast<int16_t>(matrix[k] * kScaleRows.value[row]);
        }
    }
}

void DecoderEngine::ParseSequenceHeader() {
    // The sequence counts as MPEG-1 until a sequence extension sets this, so it has to be cleared
    // before the extensions are parsed below.
    _is_mpeg2 = false;
    SequenceFields& s = _sequence;
    s.horizontal_size = static_cast<int32_t>(_reader.Get(12));
    s.vertical_size = static_cast<int32_t>(_reader.Get(12));
    s.aspect_ratio_information = static_cast<int32_t>(_reader.Get(4));
    s.frame_rate_code = static_cast<int32_t>(_reader.Get(4));
    s.bit_rate_value = static_cast<int32_t>(_reader.Get(18));
    _reader.Skip(1);
    s.vbv_buffer_size_value = static_cast<int32_t>(_reader.Get(10));
    s.constrained_parameters_flag = static_cast<int32_t>(_reader.Get(1));
    // _matrices holds four matrices of 64 entries: luma intra at 0, luma non-intra at 64, chroma
    // intra at 128 and chroma non-intra at 192.
    uint16_t* intra = _matrices;
    uint16_t* non_intra = _matrices + 64;
    if (_reader.Bit()) {
        LoadMatrix(intra);
    } else {
        for (int k = 0; k < 64; ++k) intra[k] = vlc::kDefaultIntraMatrix[k];
    }
    if (_reader.Bit()) {
        LoadMatrix(non_intra);
    } else {
        for (int k = 0; k < 64; ++k) non_intra[k] = 16;
    }
    // Chroma starts with the luma matrices; the size of 128 is in bytes, 64 entries of two. The
    // copy must come before the extensions, which may load separate chroma matrices.
    std::memcpy(_matrices + 128, intra, 128);
    std::memcpy(_matrices + 192, non_intra, 128);
    ParseExtensionsAndUserData();
    // Built here even if no quant matrix extension followed, as the tables would otherwise still
    // hold the products of the previous sequence.
    BuildScaledIntraMatrices(_matrices, _scaled_luma);
    BuildScaledIntraMatrices(_matrices + 128, _scaled_chroma);
}

void DecoderEngine::ParseSequenceExtension() {
    _is_mpeg2 = true;
    SequenceFields& s = _sequence;
    s.profile_and_level_indication = static_cast<int32_t>(_reader.Get(8));
    s.progressive_sequence = static_cast<int32_t>(_reader.Get(1));
    s.chroma_format = static_cast<int32_t>(_reader.Get(2));
    // The sequence header gave the low 12 bits and this adds two above them: a stored 0 with an
    // extension of 1 makes 4096. The mask drops upper bits that an earlier extension left.
    s.horizontal_size = (s.horizontal_size & 0xFFF) | static_cast<int32_t>(_reader.Get(2) << 12);
    s.vertical_size = (s.vertical_size & 0xFFF) | static_cast<int32_t>(_reader.Get(2) << 12);
    _reader.Skip(12 + 1);  // bit_rate_extension, marker
    _reader.Skip(8);       // vbv_buffer_size_extension
    s.low_delay = static_cast<int32_t>(_reader.Get(1));
    s.frame_rate_extension_n = static_cast<int32_t>(_reader.Get(2));
    s.frame_rate_extension_d = static_cast<int32_t>(_reader.Get(5));
}

// A matrix whose flag is clear keeps its present values. A new luma matrix is copied to chroma at
// once, so that the chroma flags, read later, can still override the copy.
void DecoderEngine::ParseQuantMatrixExtension() {
    uint16_t* intra = _matrices;
    uint16_t* non_intra = _matrices + 64;
    uint16_t* chroma_intra = _matrices + 128;
    uint16_t* chroma_non_intra = _matrices + 192;
    if (_reader.Bit()) {
        LoadMatrix(intra);
        std::memcpy(chroma_intra, intra, 128);
    }
    if (_reader.Bit()) {
        LoadMatrix(non_intra);
        std::memcpy(chroma_non_intra, non_intra, 128);
    }
    if (_reader.Bit()) {
        LoadMatrix(chroma_intra);
    }
    if (_reader.Bit()) {
        LoadMatrix(chroma_non_intra);
    }
    BuildScaledIntraMatrices(intra, _scaled_luma);
    BuildScaledIntraMatrices(chroma_intra, _scaled_chroma);
}

void DecoderEngine::ParsePictureCodingExtension() {
    PictureFields& p = _picture;
    // The first index is the direction, forward then backward; the second is horizontal then
    // vertical.
    p.f_code[0][0] = static_cast<int32_t>(_reader.Get(4));
    p.f_code[0][1] = static_cast<int32_t>(_reader.Get(4));
    p.f_code[1][0] = static_cast<int32_t>(_reader.Get(4));
    p.f_code[1][1] = static_cast<int32_t>(_reader.Get(4));
    p.intra_dc_precision = static_cast<int32_t>(_reader.Get(2));
    p.picture_structure = static_cast<int32_t>(_reader.Get(2));
    p.top_field_first = static_cast<int32_t>(_reader.Get(1));
    p.frame_pred_frame_dct = static_cast<int32_t>(_reader.Get(1));
    p.concealment_motion_vectors = static_cast<int32_t>(_reader.Get(1));
    p.q_scale_type = static_cast<int32_t>(_reader.Get(1));
    p.intra_vlc_format = static_cast<int32_t>(_reader.Get(1));
    p.alternate_scan = static_cast<int32_t>(_reader.Get(1));
    p.repeat_first_field = static_cast<int32_t>(_reader.Get(1));
    p.chroma_420_type = static_cast<int32_t>(_reader.Get(1));
    p.progressive_frame = static_cast<int32_t>(_reader.Get(1));
    p.composite_display_flag = static_cast<int32_t>(_reader.Get(1));
    if (p.composite_display_flag) {
        _reader.Skip(1 + 3 + 1 + 7 + 8);  // v_axis, field_sequence, sub_carrier, burst amplitude and phase
    }
}

void DecoderEngine::ParseExtensionsAndUserData() {
    for (;;) {
        _reader.NextStartCode();
        if (_reader.RanDry()) {
            return;
        }
        // Only peeked at, so that a code that is neither user data nor an extension stays in the
        // stream for FindPicture to take.
        const uint32_t code = _reader.Peek();
        if (code == kUserDataStartCode) {
            _reader.Skip(32);
            continue;
        }
        if (code != kExtensionStartCode) {
            return;
        }
        _reader.Skip(32);
        // The rest of an extension that is only dropped is passed by the next search.
        switch (_reader.Get(4)) {
            case extension::kSequence: ParseSequenceExtension(); break;
            case extension::kQuantMatrix: ParseQuantMatrixExtension(); break;
            case extension::kPictureCoding: ParsePictureCodingExtension(); break;
            case extension::kSequenceScalable: ShowScalabilityMessage("scalability not supported\n"); break;
            case extension::kPictureSpatialScalable: ShowScalabilityMessage("spatial scalability not supported\n"); break;
            case extension::kPictureTemporalScalable: ShowScalabilityMessage("temporal scalability not supported\n"); break;
            default: break;
        }
    }
}

void DecoderEngine::ParseGopHeader() {
    _gop.drop_frame_flag = static_cast<int32_t>(_reader.Get(1));
    const uint32_t hours = _reader.Get(5), minutes = _reader.Get(6);
    _reader.Skip(1);
    const uint32_t seconds = _reader.Get(6), pictures = _reader.Get(6);
    // Packs hours from bit 18, minutes from bit 12, seconds from bit 6 and pictures from bit 0:
    // 01:02:03 and picture 4 give 262144 + 8192 + 192 + 4 = 270532.
    _gop.time_code = static_cast<int32_t>((hours << 18) | (minutes << 12) | (seconds << 6) | pictures);
    _gop.closed_gop = static_cast<int32_t>(_reader.Get(1));
    _gop.broken_link = static_cast<int32_t>(_reader.Get(1));
    ParseExtensionsAndUserData();
}

void DecoderEngine::ParsePictureHeader() {
    PictureFields& p = _picture;
    p.temporal_reference = static_cast<int32_t>(_reader.Get(10));
    p.picture_coding_type = static_cast<int32_t>(_reader.Get(3));
    p.vbv_delay = static_cast<int32_t>(_reader.Get(16));
    // The forward fields are in the stream only for P and B pictures, the backward ones only for
    // B; reading them for another type would shift all the bits that follow. Fields that are not
    // read keep their previous values.
    if (p.picture_coding_type == picture_type::kP || p.picture_coding_type == picture_type::kB) {
        p.full_pel_forward_vector = static_cast<int32_t>(_reader.Get(1));
        p.forward_f_code = static_cast<int32_t>(_reader.Get(3));
    }
    if (p.picture_coding_type == picture_type::kB) {
        p.full_pel_backward_vector = static_cast<int32_t>(_reader.Get(1));
        p.backward_f_code = static_cast<int32_t>(_reader.Get(3));
    }
    // Each set bit announces one more byte; the clear bit that ends the list is consumed by the
    // test itself.
    while (_reader.Bit()) {
        _reader.Skip(8);  // extra_information_picture
    }
    ParseExtensionsAndUserData();
}

}  // namespace fw::videodecoder
