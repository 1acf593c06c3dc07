#include "common/codec/video_headers.h"

#include <algorithm>

namespace fw {

const uint8_t kZigzagScan[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const uint8_t kDefaultIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                         19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                         22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                         26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

double FrameRateOfCode(int code) {
    static constexpr double kRates[9] = {0.0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    if (code >= 0 && code <= 8) return kRates[code];
    return -1.0;
}

bool IsSequenceHeaderCode(uint32_t value) { return value == 0x000001B3u || value == 0xB3010000u; }

namespace {

class MpegVideoHeaderParser {
public:
    MpegVideoHeaderParser(MpegBitReader& bits, SequenceInfo& info, QuantMatrixBlock& q)
        : _bits(bits), _info(info), _q(q) {}

    HRESULT Run() {
        for (;;) {
            const int32_t code = _bits.NextStartCode();
            if (code == -1 || code == kSequenceEndCode) return S_OK;
            _bits.SkipWord();
            if (!_bits.more) return E_FAIL;
            switch (code) {
                case kPictureStartCode:
                    if (!(_video_packet_seen && !_gop_seen)) {
                        PictureHeader();
                        return S_OK;
                    }
                    break;
                case kSequenceHeaderCode:
                    SequenceHeader();
                    _sequence_seen = true;
                    break;
                case kGroupCode:
                    if (_video_packet_seen && !_sequence_seen) {
                        _gop_seen = false;
                    } else {
                        GroupHeader();
                        _gop_seen = true;
                    }
                    break;
                case kVideoPacketCode:
                    _video_packet_seen = true;
                    break;
                default:
                    break;
            }
        }
    }

private:
    uint32_t R(int n) { return _bits.Read(n); }

    void LoadMatrix(int base) {
        for (int n = 0; n < 64; ++n) _q.e[base + kZigzagScan[n]] = static_cast<int32_t>(R(8));
    }
    void CopyMatrix(int from, int to) { std::copy_n(&_q.e[from], 64, &_q.e[to]); }

    void SequenceHeader() {
        _info.horizontal_size = static_cast<int32_t>(R(12));
        _info.vertical_size = static_cast<int32_t>(R(12));
        _info.aspect_ratio_information = static_cast<int32_t>(R(4));
        _info.frame_rate_code = static_cast<int32_t>(R(4));
        _info.bit_rate_value = static_cast<int32_t>(R(18));
        R(1);
        _info.vbv_buffer_size = static_cast<int32_t>(R(10));
        _info.constrained_parameters_flag = static_cast<int32_t>(R(1));
        _info.frame_rate = FrameRateOfCode(_info.frame_rate_code);
        _info.bit_rate = _info.bit_rate_value * 400.0;
        _q.e[QuantMatrixBlock::kLoadIntra] = static_cast<int32_t>(R(1));
        if (_q.e[QuantMatrixBlock::kLoadIntra]) {
            LoadMatrix(QuantMatrixBlock::kIntra);
        } else {
            for (int i = 0; i < 64; ++i) _q.e[QuantMatrixBlock::kIntra + i] = kDefaultIntraMatrix[i];
        }
        _q.e[QuantMatrixBlock::kLoadIntra + 1] = static_cast<int32_t>(R(1));
        if (_q.e[QuantMatrixBlock::kLoadIntra + 1]) {
            LoadMatrix(QuantMatrixBlock::kNonIntra);
        } else {
            std::fill_n(&_q.e[QuantMatrixBlock::kNonIntra], 64, 16);
        }
        CopyMatrix(QuantMatrixBlock::kIntra, QuantMatrixBlock::kChromaIntra);
        CopyMatrix(QuantMatrixBlock::kNonIntra, QuantMatrixBlock::kChromaNonIntra);
        ExtensionsAndUserData();
    }

    void GroupHeader() {
        _info.drop_frame_flag = static_cast<int32_t>(R(1));
        _info.time_code_hours = static_cast<int32_t>(R(5));
        _info.time_code_minutes = static_cast<int32_t>(R(6));
        R(1);
        _info.time_code_seconds = static_cast<int32_t>(R(6));
        _info.time_code_pictures = static_cast<int32_t>(R(6));
        _info.closed_gop = static_cast<int32_t>(R(1));
        _info.broken_link = static_cast<int32_t>(R(1));
        ExtensionsAndUserData();
    }

    void PictureHeader() {
        _q.e[QuantMatrixBlock::kSpatialPicture] = 0;
        _info.temporal_reference = static_cast<int32_t>(R(10));
        _info.picture_coding_type = static_cast<int32_t>(R(3));
        _info.vbv_delay = static_cast<int32_t>(R(16));
        if (_info.picture_coding_type == 2 || _info.picture_coding_type == 3) {
            _info.full_pel_forward_vector = static_cast<int32_t>(R(1));
            _info.forward_f_code = static_cast<int32_t>(R(3));
        }
        if (_info.picture_coding_type == 3) {
            _info.full_pel_backward_vector = static_cast<int32_t>(R(1));
            _info.backward_f_code = static_cast<int32_t>(R(3));
        }
        while (R(1)) R(8);  // reads past the end give 0
        ExtensionsAndUserData();
    }

    void ExtensionsAndUserData() {
        for (;;) {
            const int32_t code = _bits.NextStartCode();
            if (code == kExtensionCode) {
                _bits.SkipWord();
                Extension(static_cast<int>(R(4)));
            } else if (code == kUserDataCode) {
                _bits.SkipWord();
            } else {
                return;
            }
        }
    }

    void Extension(int id) {
        switch (id) {
            case 1: SequenceExtension(); break;
            case 2: SequenceDisplayExtension(); break;
            case 3: QuantMatrixExtension(); break;
            case 4: CopyrightExtension(); break;
            case 5: SequenceScalableExtension(); break;
            case 7: PictureDisplayExtension(); break;
            case 8: PictureCodingExtension(); break;
            case 9: PictureSpatialScalableExtension(); break;
            default: break;
        }
    }

    void SequenceExtension() {
        _q.e[QuantMatrixBlock::kMpeg2] = 1;
        _q.e[QuantMatrixBlock::kScalableMode] = 0;
        _info.layer_id = 0;
        _info.profile_and_level_indication = static_cast<int32_t>(R(8));
        _info.progressive_sequence = static_cast<int32_t>(R(1));
        _info.chroma_format = static_cast<int32_t>(R(2));
        const int32_t h_ext = static_cast<int32_t>(R(2));
        const int32_t v_ext = static_cast<int32_t>(R(2));
        const int32_t rate_ext = static_cast<int32_t>(R(12));
        R(1);
        const int32_t vbv_ext = static_cast<int32_t>(R(8));
        _info.low_delay = static_cast<int32_t>(R(1));
        _info.frame_rate_extension_n = static_cast<int32_t>(R(2));
        _info.frame_rate_extension_d = static_cast<int32_t>(R(5));
        _info.frame_rate = FrameRateOfCode(_info.frame_rate_code) * (_info.frame_rate_extension_n + 1) /
                           (_info.frame_rate_extension_d + 1);
        _info.horizontal_size = (_info.horizontal_size & 0xFFF) | (h_ext << 12);
        _info.vertical_size = (_info.vertical_size & 0xFFF) | (v_ext << 12);
        _info.bit_rate_value = (_info.bit_rate_value & 0x3FFFF) | (rate_ext << 18);
        _info.bit_rate = _info.bit_rate_value * 400.0;
        _info.vbv_buffer_size = (_info.vbv_buffer_size & 0x3FF) | (vbv_ext << 10);
    }

    void SequenceDisplayExtension() {
        _info.video_format = static_cast<int32_t>(R(3));
        _info.colour_description = static_cast<int32_t>(R(1));
        if (_info.colour_description) {
            _info.colour_primaries = static_cast<int32_t>(R(8));
            _info.transfer_characteristics = static_cast<int32_t>(R(8));
            _info.matrix_coefficients = static_cast<int32_t>(R(8));
        }
        _info.display_horizontal_size = static_cast<int32_t>(R(14));
        R(1);
        _info.display_vertical_size = static_cast<int32_t>(R(14));
    }

    void QuantMatrixExtension() {
        static constexpr int kBases[4] = {QuantMatrixBlock::kIntra, QuantMatrixBlock::kNonIntra,
                                          QuantMatrixBlock::kChromaIntra, QuantMatrixBlock::kChromaNonIntra};
        for (int m = 0; m < 4; ++m) {
            if (!R(1)) continue;
            LoadMatrix(kBases[m]);
            _q.e[QuantMatrixBlock::kLoadIntra + m] = 1;
            if (m < 2) CopyMatrix(kBases[m], kBases[m + 2]);
        }
    }

    void CopyrightExtension() {
        _info.copyright_flag = static_cast<int32_t>(R(1));
        _info.copyright_identifier = static_cast<int32_t>(R(8));
        _info.original_or_copy = static_cast<int32_t>(R(1));
        R(7);
        R(1);
        _info.copyright_number_1 = static_cast<int32_t>(R(20));
        R(1);
        _info.copyright_number_2 = static_cast<int32_t>(R(22));
        R(1);
        _info.copyright_number_3 = static_cast<int32_t>(R(22));
    }

    void SequenceScalableExtension() {
        const int32_t mode = static_cast<int32_t>(R(2));
        _info.layer_id = static_cast<int32_t>(R(4));
        if (mode == 1) {
            _info.lower_layer_prediction_horizontal_size = static_cast<int32_t>(R(14));
            R(1);
            _info.lower_layer_prediction_vertical_size = static_cast<int32_t>(R(14));
            _info.horizontal_subsampling_factor_m = static_cast<int32_t>(R(5));
            _info.horizontal_subsampling_factor_n = static_cast<int32_t>(R(5));
            _info.vertical_subsampling_factor_m = static_cast<int32_t>(R(5));
            _info.vertical_subsampling_factor_n = static_cast<int32_t>(R(5));
        }
        _q.e[QuantMatrixBlock::kScalableMode] = mode + 1;
    }

    void PictureDisplayExtension() {
        int count;
        if (_info.progressive_sequence) {
            count = _info.repeat_first_field ? (_info.top_field_first ? 3 : 2) : 1;
        } else if (_info.picture_structure != 3) {
            count = 1;
        } else {
            count = _info.repeat_first_field ? 3 : 2;
        }
        for (int i = 0; i < count; ++i) {
            _info.frame_centre_horizontal_offset[i] = static_cast<int32_t>(R(16));
            R(1);
            _info.frame_centre_vertical_offset[i] = static_cast<int32_t>(R(16));
            R(1);
        }
    }

    void PictureCodingExtension() {
        _info.f_code[0][0] = static_cast<int32_t>(R(4));
        _info.f_code[0][1] = static_cast<int32_t>(R(4));
        _info.f_code[1][0] = static_cast<int32_t>(R(4));
        _info.f_code[1][1] = static_cast<int32_t>(R(4));
        _info.intra_dc_precision = static_cast<int32_t>(R(2));
        _info.picture_structure = static_cast<int32_t>(R(2));
        _info.top_field_first = static_cast<int32_t>(R(1));
        _info.frame_pred_frame_dct = static_cast<int32_t>(R(1));
        _info.concealment_motion_vectors = static_cast<int32_t>(R(1));
        _q.e[QuantMatrixBlock::kQScaleType] = static_cast<int32_t>(R(1));
        _info.intra_vlc_format = static_cast<int32_t>(R(1));
        _q.e[QuantMatrixBlock::kAlternateScan] = static_cast<int32_t>(R(1));
        _info.repeat_first_field = static_cast<int32_t>(R(1));
        _info.chroma_420_type = static_cast<int32_t>(R(1));
        _info.progressive_frame = static_cast<int32_t>(R(1));
        _info.composite_display_flag = static_cast<int32_t>(R(1));
        if (_info.composite_display_flag) {
            _info.v_axis = static_cast<int32_t>(R(1));
            _info.field_sequence = static_cast<int32_t>(R(3));
            _info.sub_carrier = static_cast<int32_t>(R(1));
            _info.burst_amplitude = static_cast<int32_t>(R(7));
            _info.sub_carrier_phase = static_cast<int32_t>(R(8));
        }
    }

    void PictureSpatialScalableExtension() {
        _q.e[QuantMatrixBlock::kSpatialPicture] = 1;
        _info.lower_layer_temporal_reference = static_cast<int32_t>(R(10));
        R(1);
        int32_t h = static_cast<int32_t>(R(15));
        R(1);
        int32_t v = static_cast<int32_t>(R(15));
        if (h > 16383) h -= 32768;
        if (v > 16383) v -= 32768;
        _info.lower_layer_horizontal_offset = h;
        _info.lower_layer_vertical_offset = v;
        _info.spatial_temporal_weight_code_table_index = static_cast<int32_t>(R(2));
        _info.lower_layer_progressive_frame = static_cast<int32_t>(R(1));
        _info.lower_layer_deinterlaced_field_select = static_cast<int32_t>(R(1));
    }

    MpegBitReader& _bits;
    SequenceInfo& _info;
    QuantMatrixBlock& _q;
    bool _sequence_seen = false;
    bool _gop_seen = false;
    bool _video_packet_seen = false;
};

}  // namespace

HRESULT ParseVideoHeaders(const uint8_t* data, size_t length, SequenceInfo* info, QuantMatrixBlock* matrices) {
    if (data == nullptr || info == nullptr || matrices == nullptr) return E_POINTER;
    MpegBitReader bits;
    bits.Attach(data, length);
    return MpegVideoHeaderParser(bits, *info, *matrices).Run();
}

int CompareSequenceInfo(const SequenceInfo& n, const QuantMatrixBlock& nq, const SequenceInfo& o,
                        const QuantMatrixBlock& oq) {
    int change = 0;
    if (n.aspect_ratio_information != o.aspect_ratio_information || n.progressive_sequence != o.progressive_sequence ||
        n.frame_rate != o.frame_rate || n.frame_rate_code != o.frame_rate_code ||
        n.frame_rate_extension_n != o.frame_rate_extension_n || n.frame_rate_extension_d != o.frame_rate_extension_d ||
        (n.video_format != 0 && o.video_format != 0 && n.video_format != 5 && o.video_format != 5 &&
         n.video_format != o.video_format)) {
        change |= 1;
    }
    const int32_t n_mpeg2 = nq.e[QuantMatrixBlock::kMpeg2];
    if ((n_mpeg2 == 0 && n.constrained_parameters_flag != o.constrained_parameters_flag) ||
        n_mpeg2 != oq.e[QuantMatrixBlock::kMpeg2] || n.chroma_format != o.chroma_format ||
        n.profile_and_level_indication != o.profile_and_level_indication) {
        change |= 2;
    }
    if (n.horizontal_size != o.horizontal_size || n.vertical_size != o.vertical_size) change |= 4;
    return -change;
}

}  // namespace fw
