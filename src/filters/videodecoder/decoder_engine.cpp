// The engine's calls, its frame stores, the order of pictures and their delivery.
#include "filters/videodecoder/decoder_engine.h"

#include <cstdlib>
#include <new>

namespace fw::videodecoder {
namespace {

constexpr size_t kAlignment = 64;
constexpr int kMaxMacroblocks = 255;  // per row and per column: positions are 8-bit
// Four matrices, two sets of 42 scaled matrices and 12 blocks, at 128 bytes per 64 entries: 512 +
// 10752 + 1536 = 12800 bytes. AllocateTables lays them out in another order, and its offsets must
// add up to this total.
constexpr size_t kTableBytes = 4 * 128 + 2 * 42 * 128 + 12 * 128;

}  // namespace

DecoderEngine::Buffer DecoderEngine::Allocate(size_t bytes) {
    // aligned_alloc wants a multiple of the alignment, so 65 bytes become 128. On failure the
    // Buffer is null, which callers test.
    const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    return Buffer(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded)));
}

std::unique_ptr<DecoderEngine> DecoderEngine::Create() {
    // The constructor is private, so make_unique could not call it; nothrow turns a lack of memory
    // into a null result.
    std::unique_ptr<DecoderEngine> engine(new (std::nothrow) DecoderEngine(EngineClassFor(ProcessorCapabilities())));
    if (!engine || !engine->AllocateTables()) {
        return nullptr;
    }
    return engine;
}

DecoderEngine::DecoderEngine(EngineClass engine_class) : _class(engine_class) {}

DecoderEngine::~DecoderEngine() { Release(); }

bool DecoderEngine::AllocateTables() {
    _tables = Allocate(kTableBytes);
    if (!_tables) {
        return false;
    }
    std::memset(_tables.get(), 0, kTableBytes);
    // One allocation holds everything: blocks at byte 0, matrices at 1536, scaled luma at 2048 and
    // scaled chroma at 7424.
    _blocks = reinterpret_cast<int16_t*>(_tables.get());
    _matrices = reinterpret_cast<uint16_t*>(_tables.get() + 12 * 128);
    _scaled_luma = reinterpret_cast<int16_t*>(_tables.get() + 12 * 128 + 4 * 128);
    _scaled_chroma = _scaled_luma + 42 * 64;
    _current_scaled_luma = _scaled_luma;
    _current_scaled_chroma = _scaled_chroma;
    return true;
}

bool DecoderEngine::Decode(int32_t call_kind, const uint8_t* data, int32_t length, uint8_t* bitmap,
                           int32_t frame_mode, int32_t quality, int32_t& consumed) {
    consumed = -1;
    _skip_this_b = false;
    if (length < 0 || (!data && length != 0)) {
        return false;
    }
    _frame_mode = frame_mode;
    _quality = quality;
    _data_start = data;
    _data_length = length;
    _bitmap = bitmap;

    // Leaves the reader just behind the start code, where ParseSequenceHeader goes on. The RanDry
    // test refuses data that ends before a whole code was read.
    const auto starts_with_sequence_header = [&] {
        _reader.Reset(data, static_cast<size_t>(length));
        _reader.NextStartCode();
        const uint32_t code = _reader.Take32();
        return !_reader.RanDry() && code == 0x000001B3;
    };

    switch (call_kind) {
        case kind::kStartOnly: {
            if (!starts_with_sequence_header()) {
                return false;
            }
            _sequence_header_seen = true;
            ParseSequenceHeader();
            // SetupFrames keeps stores that already exist, so a sequence of another shape is
            // refused by the second test until DeInit has freed them.
            if (!SetupFrames() || !GeometryMatchesStores()) {
                return false;
            }
            _started = true;
            break;
        }
        case kind::kStartWithPicture: {
            // Cleared first, so that a start that fails leaves the engine stopped.
            _started = false;
            if (!starts_with_sequence_header()) {
                return false;
            }
            // The check above consumed the start code; rewinding lets FindPicture go through the
            // data from its beginning.
            _reader.Reset(data, static_cast<size_t>(length));
            _sequence_header_seen = false;
            const bool found = FindPicture();
            if (!SetupFrames() || !GeometryMatchesStores()) {
                return false;
            }
            if (found && _is_mpeg2 && _picture.picture_structure != 3) {
                return false;  // field pictures are not decoded
            }
            // Decodes without delivering: a reference picture is held back until a later call
            // shows it.
            PictureStep(false);
            _started = true;
            break;
        }
        case kind::kNextPicture: {
            if (!_started) {
                return false;
            }
            _sequence_header_seen = false;
            _reader.Reset(data, static_cast<size_t>(length));
            // Data without a picture is no failure: the call succeeds and reports the bytes taken.
            if (FindPicture()) {
                // A sequence of another shape needs new stores, and field pictures are not
                // decoded: such a picture fails rather than being shown wrong.
                if (!GeometryMatchesStores() || (_is_mpeg2 && _picture.picture_structure != 3)) {
                    return false;
                }
                // Frame modes 1 and 2 drop B pictures, which is possible because no other picture
                // is predicted from them.
                _skip_this_b = _picture.picture_coding_type == picture_type::kB && (frame_mode == 1 || frame_mode == 2);
                PictureStep(true);
            }
            break;
        }
        case kind::kFlush: {
            if (!_started) {
                return false;
            }
            // The newest reference picture is still waiting for a successor; this call brings it
            // out at the end of the stream.
            Deliver(_newer);
            consumed = 0;
            return true;
        }
        default:
            if (!_started) {
                return false;
            }
            consumed = 0;
            return true;
    }
    consumed = static_cast<int32_t>(_reader.Consumed());
    return true;
}

bool DecoderEngine::SetupFrames() {
    if (_frames_allocated) {
        return true;
    }
    // MPEG-1 headers do not carry these fields. Its pictures are progressive 4:2:0 frames, so the
    // values are filled in for the code that both standards share.
    if (!_is_mpeg2) {
        _picture.picture_structure = 3;
        _sequence.progressive_sequence = 1;
        _picture.progressive_frame = 1;
        _picture.frame_pred_frame_dct = 1;
        _sequence.chroma_format = 1;
    }
    const SequenceFields& s = _sequence;
    // 4:4:4 has neither a store layout nor an output; sizes beyond 255 macroblocks do not fit
    // the position arithmetic.
    if (s.horizontal_size <= 0 || s.vertical_size <= 0 || (s.chroma_format != 1 && s.chroma_format != 2)) {
        return false;
    }
    const int columns = (s.horizontal_size + 15) / 16;
    // An interlaced sequence needs whole macroblock rows in each field, hence an even count. A
    // height of 486 gives 31 rows when progressive and 2 * (517 / 32) = 32 when interlaced.
    const int rows = (!_is_mpeg2 || s.progressive_sequence) ? (s.vertical_size + 15) / 16
                                                            : 2 * ((s.vertical_size + 31) / 32);
    if (columns > kMaxMacroblocks || rows > kMaxMacroblocks) {
        return false;
    }
    _mb_columns = columns;
    _mb_rows = rows;
    _coded_width = 16 * columns;
    _coded_height = 16 * rows;
    _chroma_width = 8 * columns;
    _chroma_height = s.chroma_format == 1 ? _coded_height / 2 : _coded_height;
    _blocks_per_macroblock = s.chroma_format == 1 ? 6 : 8;

    const size_t luma_bytes = static_cast<size_t>(_coded_width) * _coded_height;
    const size_t chroma_bytes = 2 * static_cast<size_t>(_chroma_width) * _chroma_height;
    // Spare bytes after the chroma plane: interpolation reads one sample pair past a region.
    const size_t store_bytes = luma_bytes + chroma_bytes + 2 * static_cast<size_t>(_chroma_width) + kAlignment;
    _store_a = Allocate(store_bytes);
    _store_b = Allocate(store_bytes);
    // The B buffer holds a single row of macroblocks: 16 luma lines, then 8 or 16 chroma lines. A
    // whole B picture is not kept, so it cannot be delivered again later.
    const size_t b_rows = 16 + (s.chroma_format == 1 ? 8 : 16);
    _b_store = Allocate(b_rows * static_cast<size_t>(_coded_width));
    // All three or none: with _frames_allocated still false, a later start can try again.
    if (!_store_a || !_store_b || !_b_store) {
        _store_a.reset();
        _store_b.reset();
        _b_store.reset();
        return false;
    }
    // Both stores start black, so that no picture shows memory that was never decoded.
    for (uint8_t* store : {_store_a.get(), _store_b.get()}) {
        std::memset(store, 0, luma_bytes);
        std::memset(store + luma_bytes, 128, store_bytes - luma_bytes);
    }
    std::memset(_b_store.get(), 0, b_rows * static_cast<size_t>(_coded_width));
    _newer = {_store_a.get(), _store_a.get() + luma_bytes};
    _older = {_store_b.get(), _store_b.get() + luma_bytes};
    _b_buffer = {_b_store.get(), _b_store.get() + 16 * static_cast<size_t>(_coded_width)};
    _target = _newer;
    _last_delivered = {};
    _store_horizontal_size = s.horizontal_size;
    _store_vertical_size = s.vertical_size;
    _store_chroma_format = s.chroma_format;
    _frames_allocated = true;
    _older_valid = false;
    _newer_valid = false;
    return true;
}

bool DecoderEngine::GeometryMatchesStores() const {
    const SequenceFields& s = _sequence;
    if (s.horizontal_size != _store_horizontal_size || s.vertical_size != _store_vertical_size ||
        s.chroma_format != _store_chroma_format) {
        return false;
    }
    // The same size can need another number of rows when progressive_sequence changes, so the rows
    // are compared as well.
    const int rows = (!_is_mpeg2 || s.progressive_sequence) ? (s.vertical_size + 15) / 16
                                                            : 2 * ((s.vertical_size + 31) / 32);
    return rows == _mb_rows;
}

// Decodes one picture and shows the one that is due. For I, P, B, P after a start, the first P
// brings out the I, the B reaches the bitmap through the macroblock writer, the second P brings
// out the first P, and a flush brings out the second. With `output` false nothing is delivered
// here.
void DecoderEngine::PictureStep(bool output) {
    BindMacroblockWriter();
    const int32_t type = _picture.picture_coding_type;
    if (_skip_this_b && type == picture_type::kB) {
        // Repeats the last picture that went through Deliver in place of the skipped one.
        Deliver(_last_delivered);
        return;
    }
    if (type == picture_type::kB) {
        _target = _b_buffer;
    } else {
        // The former newest picture becomes the older reference and the oldest store is
        // overwritten. This must happen before decoding, which writes to _target.
        std::swap(_newer, _older);
        _target = _newer;
        if (type == picture_type::kP) {
            // A P picture counts as valid only if it had a valid reference. Without one, both
            // flags stay as they were, so _older_valid is never set while _newer_valid is clear.
            if (_newer_valid) {
                _older_valid = true;
            }
        } else {
            _older_valid = _newer_valid;
            _newer_valid = true;
        }
    }
    DecodePictureBody();
    if (!output) {
        return;
    }
    if (type == picture_type::kB) {
        // A B picture that lacks a reference is covered by the newer reference picture. In a
        // closed GOP the older one is not required.
        if (!((_older_valid || _gop.closed_gop) && _newer_valid)) {
            Deliver(_newer);
        }
    } else if (type == picture_type::kP) {
        Deliver(_older_valid ? _older : _newer);
    } else if (_older_valid) {
        Deliver(_older);
    }
}

int32_t DecoderEngine::DefaultStride(int32_t output_format, int32_t display_width) {
    switch (output_format) {
        case format::kYuy2:
        case format::kUyvy: return 2 * display_width;
        case format::kRgb24: return 3 * display_width;
        case format::kRgb32: return 4 * display_width;
        // Halving rounds down: a width of 721 in quarter-size RGB32 gives 4 * 360 = 1440 bytes.
        case format::kYuy2 + format::kQuarterSize:
        case format::kUyvy + format::kQuarterSize: return display_width;
        case format::kRgb24 + format::kQuarterSize: return 3 * (display_width / 2);
        case format::kRgb32 + format::kQuarterSize: return 4 * (display_width / 2);
        default: return 0;
    }
}

void DecoderEngine::Deliver(const Pair& pair) {
    // Without a bitmap or a stored picture nothing happens, and _last_delivered keeps its value.
    if (!_bitmap || !pair.luma) {
        return;
    }
    _last_delivered = pair;
    const FrameConverter convert =
        ChooseFrameConverter(_output_format, _store_chroma_format, _picture.progressive_frame != 0);
    // A format without a converter leaves the bitmap as it was, while the decode call still
    // succeeds.
    if (!convert) {
        return;
    }
    const int32_t stride = _output_stride ? _output_stride : DefaultStride(_output_format, _store_horizontal_size);
    // The mask removes the quarter-size flag: 260 & 0xFF is 4, RGB24. RGB rows go bottom-up, the
    // usual order of Windows bitmaps.
    const bool rgb = (_output_format & 0xFF) == format::kRgb24 || (_output_format & 0xFF) == format::kRgb32;
    // The stores' own size: a later sequence header of another size is refused, not shown.
    convert(pair, _bitmap, _coded_width, _store_vertical_size, _store_horizontal_size, stride, rgb ? 1 : 0);
}

// Frees the frame stores but keeps the tables and the output settings, so the engine can be
// started again.
void DecoderEngine::Release() {
    _frames_allocated = false;
    _started = false;
    _is_mpeg2 = false;
    _store_a.reset();
    _store_b.reset();
    _b_store.reset();
    // These pairs point into the stores just freed, so they must be cleared with them.
    _newer = _older = _b_buffer = _target = _last_delivered = {};
    _older_valid = false;
    _newer_valid = false;
}

}  // namespace fw::videodecoder
