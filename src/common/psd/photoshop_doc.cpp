/*
 * Parses the layer table of a Photoshop document held in memory and decodes single layers into
 * bitmaps on request. Create, Open and OpenFromBytes differ in where the bytes come from; all end
 * in OpenFromMemory, which reads the layer records and then points each layer at its channel
 * bytes. Pixels are decoded later from those same bytes by ReadLayer, so the buffer or the
 * resource library has to stay as long as the layers do. GetLayerDib keeps its rendered image in
 * the layer record, and the searches for bounds and colours work on that image.
 */
#include "common/psd/photoshop_doc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/win_types.h"
#include "platform/system/files.h"

namespace fw::psd {
namespace {

uint32_t BigU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BigU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because strncasecmp looks no further than a's length: without
    // that test "Back" would match "Background".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The largest document side the format allows, and the most pixels a layer image may have.
constexpr uint32_t kMaxSide = 30000;
// At 32 bits a pixel this is 512 MiB for one image. A document of 30000 x 30000 passes the side
// limit and fails this one.
constexpr uint64_t kMaxPixels = uint64_t{1} << 27;
constexpr uint16_t kModeRgb = 3;

// The fewest bytes the merged picture after the layers takes at the document's size, in its three
// colour planes: raw, packed (a row count and one two-byte run for each 128 pixels of a row), or
// deflated (never more than 1032 bytes out of one in).
uint64_t SmallestComposite(uint16_t compression, uint64_t width, uint64_t height) {
    // For 100 x 10 pixels this gives 3000 bytes raw, 120 packed (30 rows of a count and one run)
    // and 3 deflated.
    switch (compression) {
        case 0: return 3 * width * height;
        case 1: return 3 * height * (2 + 2 * ((width + 127) / 128));
        default: return (3 * width * height + 1031) / 1032;
    }
}

// Where a channel's bytes end: its recorded length, but never past the document.
const uint8_t* ChannelEnd(const uint8_t* start, uint32_t length, const uint8_t* data_end) {
    if (start >= data_end) return start;
    // The bytes left are compared with the length, not start + length with the end, because a
    // pointer formed past the buffer would be undefined.
    return size_t(data_end - start) < length ? data_end : start + length;
}

}  // namespace

void LayerImage::Create(int w, int h, int bit_count) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    bits = bit_count;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, 16 bytes.
    stride = int((int64_t(width) * bits + 31) / 32 * 4);
    bytes.assign(size_t(stride) * size_t(height), 0);
}

// Channels lie back to back, so adding up the lengths in record order finds the one that begins at
// `start`. An address where no channel begins gives 0, which DecodeChannel takes as no data.
uint32_t CPSDLayerInfo::LengthOf(const uint8_t* start) const {
    const uint8_t* at = channel_data_start;
    for (uint32_t i = 0; i < channel_count; ++i) {
        if (at == start) return channels[i].length;
        at += channels[i].length;
    }
    return 0;
}

PhotoshopDoc::PhotoshopDoc() = default;

PhotoshopDoc::~PhotoshopDoc() { Reset(); }

void PhotoshopDoc::FreeBytes() {
    if (_owns_data) {
        _buffer.clear();
        _buffer.shrink_to_fit();
    }
    // Letting go of the library may free the record that _data points into, so _data is cleared
    // with it.
    _source.reset();
    _data = nullptr;
    _size = 0;
    _owns_data = false;
}

void PhotoshopDoc::Reset() {
    _layers.clear();
    FreeBytes();
    _open = false;
    _channel_data = nullptr;
    _parsed = false;
    _layer_count = -1;
    _channel_data_offset = 0;
    _width = 0;
    _height = 0;
}

bool PhotoshopDoc::LoadFileToMemory(const std::string& path) {
    FreeBytes();
    bool ok = false;
    if (FILE* file = OpenFileStreamForReading(path)) {
        if (std::fseek(file, 0, SEEK_END) == 0) {
            const long size = std::ftell(file);
            // _size has 32 bits, so a longer file is refused rather than cut short.
            if (size >= 0 && uint64_t(size) <= 0xFFFFFFFFull && std::fseek(file, 0, SEEK_SET) == 0 &&
                std::ftell(file) == 0) {
                _buffer.resize(size_t(size));
                _owns_data = true;
                // A short read counts as a failure and drops the buffer below. An empty file loads
                // here and is refused by ParseLayers.
                ok = std::fread(_buffer.data(), 1, _buffer.size(), file) == _buffer.size();
                _data = _buffer.data();
                _size = uint32_t(size);
            }
        }
        std::fclose(file);
    }
    if (!ok) {
        FreeBytes();
        TracePrintf("PhotoshopDoc::LoadFileToMemory, Can't load file: %s to memory.\n", path.c_str());
    }
    return ok;
}

// Searches the resource chain. On success `library` receives the owner of the bytes, which the
// caller holds while it uses `data`; on failure the three outputs are left as they were.
bool FindRawData(uint32_t id, std::shared_ptr<const ResourceLibrary>& library, const uint8_t*& data, uint32_t& size) {
    const auto found = resources::FindRecord(resfmt::kRawData, id);
    if (!found) return false;
    library = found->library;
    data = found->bytes.data();
    size = uint32_t(found->bytes.size());
    return true;
}

bool PhotoshopDoc::Create(uint16_t resource_id, std::shared_ptr<const ResourceLibrary> first) {
    // The old document goes first, so a failed lookup leaves this object closed instead of still
    // showing the previous one.
    if (_open) Reset();
    std::shared_ptr<const ResourceLibrary> library;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (first) {
        if (const auto record = first->FindRecord(resfmt::kRawData, resource_id)) {
            library = first;
            bytes = record->data();
            size = uint32_t(record->size());
        }
    }
    // `library` is set only when `first` held the record, so it also tells whether the chain must
    // still be searched.
    if (!library && !FindRawData(resource_id, library, bytes, size)) {
        TracePrintf("PhotoshopDoc::Create, Can't find psd resource.\n");
        return false;
    }
    if (size == 0) {
        TracePrintf("PhotoshopDoc::Create, Size of data (%d) of psd resource is too small.\n", int(size));
        return false;
    }
    // The record is used in place without a copy: _source keeps its library alive, and _owns_data
    // stays false because _buffer is not involved.
    _source = std::move(library);
    _data = bytes;
    _size = size;
    _owns_data = false;
    return OpenFromMemory();
}

bool PhotoshopDoc::Open(const std::string& path) {
    if (_open) Reset();
    if (!LoadFileToMemory(path)) return false;
    return OpenFromMemory();
}

// Works on a copy, so the caller may release its bytes afterwards. They must not lie in this
// document's own buffer, which is freed before the copy is made.
bool PhotoshopDoc::OpenFromBytes(const void* bytes, size_t size) {
    if (_open) Reset();
    FreeBytes();
    if (size > 0xFFFFFFFFull) return false;
    _buffer.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    _owns_data = true;
    _data = _buffer.data();
    _size = uint32_t(size);
    return OpenFromMemory();
}

// Parses the bytes again instead of copying the layer records, since those point into this
// document's bytes. The copy owns its bytes even where this document borrows them from a resource;
// without bytes it is an empty document.
std::shared_ptr<PhotoshopDoc> PhotoshopDoc::Clone() const {
    auto copy = std::make_shared<PhotoshopDoc>();
    if (_data && _size) copy->OpenFromBytes(_data, _size);
    return copy;
}

// Expects _data and _size to be set. A failure releases everything, the bytes included, so the
// document ends up either open or empty.
bool PhotoshopDoc::OpenFromMemory() {
    const bool parsed = ParseLayers();
    // The offset is known only after parsing. It stays 0 when no layer table was read, which still
    // gives AssignChannelData a valid pointer and lets such a document open.
    _channel_data = _data ? _data + _channel_data_offset : nullptr;
    if (!parsed || !AssignChannelData()) {
        Reset();
        return false;
    }
    _open = true;
    return true;
}

// True covers both a table that was read and bytes that were declined; _parsed tells the two
// apart. False makes the open fail: there are no bytes, a layer record is broken or the merged
// picture is missing.
bool PhotoshopDoc::ParseLayers() {
    if (!_data || _size == 0) return false;
    // Bytes that are not a layered document of this kind open with no layer table.
    if (_size <= 26 || std::memcmp(_data, "8BPS", 4) != 0 || _data[5] == 0) return true;
    // Only 8-bit RGB documents of the ordinary variant are read; the others would decode as noise.
    if (BigU16(_data + 4) != 1 || BigU16(_data + 22) != 8 || BigU16(_data + 24) != kModeRgb) {
        TracePrintf("PhotoshopDoc::ParseLayers, version %d, depth %d, mode %d not supported.\n", BigU16(_data + 4),
                    BigU16(_data + 22), BigU16(_data + 24));
        return true;
    }
    // The fixed header takes 26 bytes. Colour mode data and image resources follow, each behind a
    // 32-bit length, and neither is needed here.
    size_t at = 26;
    // Steps over one such section: a length of 40 at offset 26 leads to 26 + 4 + 40 = 70. The sum
    // is made in 64 bits so that a huge length cannot wrap, and a section that reaches the end is
    // refused because more must follow.
    auto skip_section = [&]() {
        if (at + 4 > _size) return false;
        const uint64_t next = uint64_t(at) + 4 + BigU32(_data + at);
        if (next >= _size) return false;
        at = size_t(next);
        return true;
    };
    if (!skip_section() || !skip_section()) return true;
    // Layer images are made at the document's size, so a size beyond the format's is no document
    // of this kind rather than a request for gigabytes.
    const uint32_t width = BigU32(_data + 18), height = BigU32(_data + 14);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxPixels)
        return true;
    _width = int32_t(width);
    _height = int32_t(height);
    if (at + 4 > _size) return true;
    const uint32_t layer_and_mask = BigU32(_data + at);
    at += 4;
    if (layer_and_mask == 0) {
        // A flat document counts as one layer but gets no record, so searches by name find nothing
        // in it.
        _layer_count = 1;
        _layers.clear();
        _channel_data_offset = uint32_t(at);
        _parsed = true;
        return true;
    }
    if (at + 6 > _size || BigU32(_data + at) == 0) return true;
    // Each layer image is made at the document's size, so a document must hold its merged picture
    // of that size after the layers: a few bytes claiming a vast document are refused rather than
    // read into a layer image of gigabytes.
    const uint64_t composite_at = uint64_t(at) + layer_and_mask;
    // The 2 bytes are the merged picture's compression code. This test must come first: it shows
    // that the code can be read and keeps the subtraction after it from going below zero.
    if (composite_at + 2 > _size ||
        _size - composite_at - 2 < SmallestComposite(BigU16(_data + composite_at), width, height)) {
        TracePrintf("PhotoshopDoc::ParseLayers, %u x %u document: its merged picture is not in its %u bytes.\n",
                    width, height, _size);
        return false;
    }
    at += 4;
    // The format uses a negative count to flag transparency in the merged picture; the number of
    // layers is its absolute value, so 0xFFFD, which is -3, means three layers.
    int count = int16_t(BigU16(_data + at));
    at += 2;
    if (count < 0) count = -count;
    _layers.clear();
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_unique<CPSDLayerInfo>();
        // Each record starts where the one before it ended, so after a bad one the rest cannot be
        // found and the whole table is dropped.
        if (!ReadLayerRecord(at, *layer)) {
            _layers.clear();
            return false;
        }
        _layers.push_back(std::move(layer));
    }
    _layer_count = int16_t(count);
    // The channel data of all layers begins right after the last record.
    _channel_data_offset = uint32_t(at);
    _parsed = true;
    return true;
}

// Reads one record and moves `at` to the next. After false both `at` and `layer` may be half
// advanced, and the caller has to discard them.
bool PhotoshopDoc::ReadLayerRecord(size_t& at, CPSDLayerInfo& layer) const {
    // Strictly less, because at least one byte has to follow whatever is read here.
    auto have = [&](uint64_t bytes) { return uint64_t(at) + bytes < uint64_t(_size); };
    if (!have(18)) return false;
    layer.top = int32_t(BigU32(_data + at));
    layer.left = int32_t(BigU32(_data + at + 4));
    layer.bottom = int32_t(BigU32(_data + at + 8));
    layer.right = int32_t(BigU32(_data + at + 12));
    layer.channel_count = BigU16(_data + at + 16);
    at += 18;
    // The count comes from the document, so it is bounded before it is used to index the channels.
    if (layer.channel_count > uint32_t(CPSDLayerInfo::kMaxChannels)) return false;
    if (!have(6ull * layer.channel_count)) return false;
    for (uint32_t c = 0; c < layer.channel_count; ++c) {
        layer.channels[c].id = int16_t(BigU16(_data + at));
        // The length includes the two-byte compression code that DecodeChannel finds in front of
        // the pixel data.
        layer.channels[c].length = BigU32(_data + at + 2);
        at += 6;
    }
    // Blend signature and key, opacity, clipping, flags, filler, the extra data length.
    if (!have(16)) return false;
    at += 16;
    for (int section = 0; section < 2; ++section) {  // layer mask data, blending ranges
        if (!have(4)) return false;
        const uint64_t next = uint64_t(at) + 4 + BigU32(_data + at);
        if (next >= _size) return false;
        at = size_t(next);
    }
    const size_t name_length = _data[at];
    // The length byte and the name together are padded to a multiple of 4: "Layer 1" takes 1 + 7 =
    // 8 bytes, "Mask" takes 5, padded to 8.
    const size_t padded = (1 + name_length + 3) / 4 * 4;
    if (!have(padded)) return false;
    layer.name.assign(reinterpret_cast<const char*>(_data + at + 1), name_length);
    if (layer.name.empty()) layer.name = "Background";
    at += padded;
    // Tagged blocks may follow the name: signature, four-byte key, length at offset 8, then the
    // data. They are stepped over by signature, and the first bytes without it begin the next
    // record or the channel data.
    while (uint64_t(at) + 12 <= _size && std::memcmp(_data + at, "8BIM", 4) == 0) {
        const uint64_t next = uint64_t(at) + 12 + BigU32(_data + at + 8);
        if (next >= _size) return false;
        at = size_t(next);
    }
    return true;
}

// Walks the channel data once in record order and notes where each plane starts, using only the
// lengths in the records. Nothing is decoded here.
bool PhotoshopDoc::AssignChannelData() {
    if (!_parsed && !ParseLayers()) return false;
    if (!_channel_data || _channel_data >= _data + _size) return false;
    if (_layer_count <= 0 || _layers.empty()) return true;
    uint64_t position = uint64_t(_channel_data - _data);
    for (auto& layer : _layers) {
        layer->cached_image.reset();
        layer->key_boxes.reset();
        // `position` is inside the bytes here: the test at the top of the method ensures it for
        // the first layer, the one at the end of the loop for the others.
        layer->channel_data_start = _data + position;
        // A channel that the layer lacks stays null, and ReadLayer tests for that.
        layer->red = layer->green = layer->blue = layer->transparency = layer->layer_mask = nullptr;
        for (uint32_t c = 0; c < layer->channel_count; ++c) {
            // The pointer is held at the end of the bytes, while `position` goes on counting in 64
            // bits so that the test after the loop sees the overrun.
            const uint8_t* here = position < _size ? _data + position : _data + _size;
            switch (layer->channels[c].id) {
                case 0: layer->red = here; break;
                case 1: layer->green = here; break;
                case 2: layer->blue = here; break;
                case -1: layer->transparency = here; break;
                case -2: layer->layer_mask = here; break;
                default: break;
            }
            position += layer->channels[c].length;
        }
        // The merged picture comes after the last layer, so channel data that reaches the end of
        // the bytes has wrong lengths.
        if (position >= _size) return false;
    }
    return true;
}

// Gives -1 while no layer table has been read, which is also the answer for an open document whose
// bytes were declined.
int PhotoshopDoc::GetLayerCount() {
    if (!_parsed && _data) ParseLayers();
    return _layer_count;
}

std::string PhotoshopDoc::GetLayerName(int index) const {
    if (index < 0 || size_t(index) >= _layers.size()) return {};
    return _layers[size_t(index)]->name;
}

// Compares exactly, unlike FindLayerRecord, which ignores case: "logo" does not find "Logo" here.
int PhotoshopDoc::FindLayer(const std::string& name) const {
    for (size_t i = 0; i < _layers.size(); ++i) {
        if (_layers[i]->name == name) return int(i);
    }
    return -1;
}

// `occurrence` chooses among layers of the same name, 0 being the first in record order. It is
// counted down only on a match: with layers A, B, a, occurrence 1 of "A" is the third.
CPSDLayerInfo* PhotoshopDoc::FindLayerRecord(const std::string& name, int occurrence) const {
    for (const auto& layer : _layers) {
        if (SameIgnoringCase(layer->name, name) && occurrence-- == 0) return layer.get();
    }
    return nullptr;
}

const uint8_t* PhotoshopDoc::GetLayerDataStart(int index) const {
    if (index < 0 || size_t(index) >= _layers.size()) return nullptr;
    return _layers[size_t(index)]->channel_data_start;
}

// Renders the layer in its place on an image of the document's size. The record keeps one image,
// so asking for another depth replaces it; the pointer returned must not be used after that or
// after a Reset.
LayerImage* PhotoshopDoc::GetLayerDib(const std::string& name, int bits, int occurrence) {
    CPSDLayerInfo* layer = FindLayerRecord(name, occurrence);
    if (!layer) return nullptr;
    if (layer->cached_image && layer->cached_image->bits == bits) return layer->cached_image.get();
    layer->cached_image.reset();
    layer->key_boxes.reset();
    auto image = std::make_shared<LayerImage>(_width, _height, bits);
    layer->cached_image = image;
    ReadLayer(*image, *layer, 0, 0, false);
    return image.get();
}

bool PhotoshopDoc::DrawLayer(const std::string& name, LayerImage& target, const RECT& rect, int bits,
                             bool use_mask) {
    // Taken in 64 bits, as the difference of two extreme coordinates does not fit in 32.
    const int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    // Non-zero `bits` makes the target anew at the rectangle's size. With 0 the caller's image is
    // drawn into, and it must already have exactly that size.
    if (bits != 0) {
        if (width < 0 || height < 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
        target.Create(int(width), int(height), bits);
    }
    if (target.width != width || target.height != height) return false;
    const CPSDLayerInfo* layer = FindLayerRecord(name, 0);
    if (!layer) return false;
    // A target the renderer refuses has been drawn with nothing, so the draw failed.
    return ReadLayer(target, *layer, rect.left, rect.top, use_mask);
}

// Renders a 2 x 2 patch at the document position and takes its first pixel. Red ends up in the low
// byte, so pure red is 0x0000FF; a position outside the layer gives 0.
bool PhotoshopDoc::GetLayerColor(const std::string& name, int x, int y, uint32_t& colour) {
    LayerImage image(2, 2, 24);
    const RECT rect{x, y, x + 2, y + 2};
    if (!DrawLayer(name, image, rect, 0, false)) return false;
    const uint8_t* p = image.Row(0);
    colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return true;
}

namespace {

// Pixels outside the layer's rectangle are never visible, so only that part is scanned.
RECT BoundingBox(const LayerImage& image, const CPSDLayerInfo& layer, uint32_t colour, bool any_visible) {
    // The box starts inside out, so the first match sets all four sides, and a `left` still at the
    // image's width means no match.
    int left = image.width, top = image.height, right = 0, bottom = 0;
    const int bpp = image.BytesPerPixel();
    const int x0 = int(std::clamp<int64_t>(layer.left, 0, image.width));
    const int x1 = int(std::clamp<int64_t>(layer.right, 0, image.width));
    const int y0 = int(std::clamp<int64_t>(layer.top, 0, image.height));
    const int y1 = int(std::clamp<int64_t>(layer.bottom, 0, image.height));
    // Bytes 0, 1, 2 of a pixel are blue, green and red: the key's bytes in reverse.
    const uint32_t wanted = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = image.Row(y) + size_t(x0) * bpp;
        for (int x = x0; x < x1; ++x, p += bpp) {
            bool match;
            if (any_visible) {
                // Byte 3 exists only in a 32-bit image, so `any_visible` must not be used with 24
                // bits.
                match = p[3] != 0;
            } else if (bpp == 4) {
                uint32_t pixel;
                std::memcpy(&pixel, p, 4);
                // Alpha is the top byte; a fully transparent pixel does not count even when its
                // colour bytes equal the key.
                match = (pixel & 0xFFFFFF) == wanted && (pixel >> 24) != 0;
            } else {
                match = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) == wanted;
            }
            if (!match) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left == image.width) return RECT{0, 0, 0, 0};
    return RECT{left, top, right, bottom};
}

// A reference layer is a few flat rectangles of key colours; past this many colours the layer is
// a picture, and each lookup scans it instead.
constexpr size_t kMaxKeyColours = 4096;

// The bounding box of every colour of the visible pixels of a 32-bit image, by runs of one colour
// along each row; null when there are more than kMaxKeyColours colours.
std::shared_ptr<const std::unordered_map<uint32_t, RECT>> KeyBoxes(const LayerImage& image, const CPSDLayerInfo& layer) {
    auto boxes = std::make_shared<std::unordered_map<uint32_t, RECT>>();
    const int x0 = int(std::clamp<int64_t>(layer.left, 0, image.width));
    const int x1 = int(std::clamp<int64_t>(layer.right, 0, image.width));
    const int y0 = int(std::clamp<int64_t>(layer.top, 0, image.height));
    const int y1 = int(std::clamp<int64_t>(layer.bottom, 0, image.height));
    const auto pixel_at = [](const uint8_t* row, int x) {
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t(x) * 4, 4);
        return pixel;
    };
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = image.Row(y);
        for (int x = x0; x < x1;) {
            const uint32_t pixel = pixel_at(row, x);
            if ((pixel >> 24) == 0) {
                ++x;
                continue;
            }
            const uint32_t rgb = pixel & 0xFFFFFF;
            int end = x + 1;
            // Alpha may vary within a run, as long as it does not reach 0.
            for (uint32_t next; end < x1 && ((next = pixel_at(row, end)) & 0xFFFFFF) == rgb && (next >> 24) != 0;) ++end;
            // Bytes 0, 1, 2 of a pixel are blue, green and red: the key's bytes in reverse.
            const uint32_t key = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
            // A new colour starts with the box of its run, a known one is widened. Rows come top
            // down, so `top` is already right: runs 2 to 5 on row 3 and 1 to 4 on row 4 give left
            // 1, top 3, right 5, bottom 5.
            const auto [box, added] = boxes->try_emplace(key, RECT{x, y, end, y + 1});
            if (added && boxes->size() > kMaxKeyColours) return nullptr;
            if (!added) {
                box->second.left = std::min<LONG>(box->second.left, x);
                box->second.right = std::max<LONG>(box->second.right, end);
                box->second.bottom = y + 1;
            }
            x = end;
        }
    }
    return boxes;
}

}  // namespace

// Gives the box of the pixels with non-zero alpha, which may be smaller than the layer's own
// rectangle. A wholly transparent layer answers true with an empty rectangle.
bool PhotoshopDoc::GetLayerBounds(const std::string& name, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    const LayerImage* image = GetLayerDib(name, 32, 0);
    if (!image) return false;
    rect = BoundingBox(*image, *FindLayerRecord(name, 0), 0, true);
    return true;
}

// Tries the layers of this name one after another until one shows the colour; the loop ends when
// there is no further occurrence.
bool PhotoshopDoc::FindColorRect(const std::string& name, uint32_t colour, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    for (int occurrence = 0;; ++occurrence) {
        const LayerImage* image = GetLayerDib(name, 32, occurrence);
        if (!image) return false;
        CPSDLayerInfo& layer = *FindLayerRecord(name, occurrence);
        // A layer's boxes are made once; a layer of too many colours is scanned for each key.
        if (!layer.key_boxes) {
            layer.key_boxes = KeyBoxes(*image, layer);
            // An empty map marks a layer of too many colours, so that KeyBoxes is not run again. A
            // layer without visible pixels has an empty map too, and its scan finds nothing.
            if (!layer.key_boxes) layer.key_boxes = std::make_shared<const std::unordered_map<uint32_t, RECT>>();
        }
        RECT found{0, 0, 0, 0};
        if (!layer.key_boxes->empty()) {
            const auto box = layer.key_boxes->find(colour & 0xFFFFFF);
            if (box != layer.key_boxes->end()) found = box->second;
        } else {
            found = BoundingBox(*image, layer, colour, false);
        }
        if (found.right > found.left && found.bottom > found.top) {
            rect = found;
            return true;
        }
    }
}

// `x` and `y` are the document position of the target's upper left corner. With `use_mask` the
// layer mask takes the place of the transparency channel; the two are not combined.
bool PhotoshopDoc::ReadLayer(LayerImage& target, const CPSDLayerInfo& layer, int x, int y, bool use_mask) const {
    if (target.bits != 24 && target.bits != 32) {
        TracePrintf("PhotoshopDoc::ReadLayer, BitCount: %d not supported.\n", target.bits);
        return false;
    }
    // DecodeChannel writes only where layer and target overlap, so everything else has to be
    // cleared beforehand.
    std::fill(target.bytes.begin(), target.bytes.end(), uint8_t(0));
    if (layer.blue) DecodeChannel(target, 0, layer.blue, layer, x, y);
    if (layer.green) DecodeChannel(target, 1, layer.green, layer, x, y);
    if (layer.red) DecodeChannel(target, 2, layer.red, layer, x, y);
    const uint8_t* alpha = use_mask ? layer.layer_mask : layer.transparency;
    if (!alpha) {
        // A layer without the channel is opaque over its rectangle: writers leave the channel out
        // of opaque layers, and reference lookups count only pixels that are not transparent.
        if (target.bits == 32) {
            // Document columns become target columns: a layer starting at 10 in a target placed at
            // 4 starts in column 6.
            const int64_t x0 = std::max<int64_t>(0, int64_t(layer.left) - x);
            const int64_t x1 = std::min<int64_t>(target.width, int64_t(layer.right) - x);
            const int64_t y0 = std::max<int64_t>(0, int64_t(layer.top) - y);
            const int64_t y1 = std::min<int64_t>(target.height, int64_t(layer.bottom) - y);
            for (int64_t row = y0; row < y1; ++row) {
                uint8_t* p = target.Row(int(row));
                for (int64_t col = x0; col < x1; ++col) p[col * 4 + 3] = 255;
            }
        }
        return true;
    }
    if (target.bits == 32) {
        // With 32 bits the colours stay as stored and the alpha goes beside them. A 24-bit target
        // has no room for it, so there the colours are darkened by it instead.
        DecodeChannel(target, 3, alpha, layer, x, y);
        return true;
    }
    LayerImage mask(target.width, target.height, 8);
    DecodeChannel(mask, 0, alpha, layer, x, y);
    ApplyAlpha(target, mask, 1.0);
    return true;
}

void PhotoshopDoc::ApplyAlpha(LayerImage& image, const LayerImage& alpha, double factor, const RECT* rect) {
    // Fixed point, with 256 standing for 1.0.
    const int f = int(factor * 256);
    RECT area = rect ? *rect : RECT{0, 0, alpha.width, alpha.height};
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>({area.right, alpha.width, image.width});
    area.bottom = std::min<LONG>({area.bottom, alpha.height, image.height});
    const int bpp = image.BytesPerPixel();
    for (int y = area.top; y < area.bottom; ++y) {
        const uint8_t* a_row = alpha.Row(y);
        uint8_t* p = image.Row(y) + size_t(area.left) * bpp;
        for (int x = area.left; x < area.right; ++x, p += bpp) {
            const int a = a_row[x];
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else if (a != 255 || f != 256) {
                // Alpha 128 at factor 1.0 gives 128 * 256 / 255 = 128, so a byte of 200 becomes
                // 200 * 128 / 256 = 100.
                const int scale = a * f / 255;
                for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] * scale / 256);
            }
        }
    }
}

// Writes one plane into byte `byte_index` of the target's pixels. Where the data ends early, the
// remaining pixels keep what they had.
void PhotoshopDoc::DecodeChannel(LayerImage& target, int byte_index, const uint8_t* channel,
                                 const CPSDLayerInfo& layer, int x, int y) const {
    const uint8_t* data_end = _data + _size;
    const uint8_t* end = ChannelEnd(channel, layer.LengthOf(channel), data_end);
    if (end - channel < 2) return;
    // Code 0 is raw and 1 is PackBits; a plane with another code draws nothing.
    const int code = BigU16(channel);
    const uint8_t* p = channel + 2;
    const int64_t layer_w = int64_t(layer.right) - layer.left, layer_h = int64_t(layer.bottom) - layer.top;
    if (layer_w <= 0 || layer_h <= 0) return;
    // The rows and columns of the layer that land inside the target.
    const int64_t first_row = std::max<int64_t>(0, int64_t(y) - layer.top);
    const int64_t last_row = std::min<int64_t>(layer_h, int64_t(y) + target.height - layer.top);
    const int64_t first_col = std::max<int64_t>(0, int64_t(x) - layer.left);
    const int64_t last_col = std::min<int64_t>(layer_w, int64_t(x) + target.width - layer.left);
    if (first_row >= last_row || first_col >= last_col) return;
    const int bpp = target.BytesPerPixel();
    auto put_row = [&](int64_t j, const uint8_t* row, int64_t row_bytes) {
        // Raw row: the pixel bytes for columns [0, row_bytes).
        uint8_t* out = target.Row(int(layer.top + j - y));
        const int64_t stop = std::min(last_col, row_bytes);
        for (int64_t i = first_col; i < stop; ++i) out[(layer.left + i - x) * bpp + byte_index] = row[i];
    };
    if (code == 0) {
        for (int64_t j = first_row; j < last_row; ++j) {
            const int64_t offset = j * layer_w;
            // Stops at the first row without data; a row that is cut off is drawn as far as it
            // goes.
            if (offset >= end - p) return;
            put_row(j, p + offset, std::min<int64_t>(layer_w, (end - p) - offset));
        }
    } else if (code == 1) {
        // A two-byte packed length for each layer row stands before the packed rows.
        const int64_t table = 2 * layer_h;
        if (table > end - p) return;
        const uint8_t* counts = p;
        const uint8_t* row = p + table;
        // Begins at row 0 even if that row is not visible, because a row's start is known only by
        // adding up the counts before it.
        for (int64_t j = 0; j < last_row; ++j) {
            const int64_t count = BigU16(counts + 2 * j);
            if (j >= first_row) {
                uint8_t* out = target.Row(int(layer.top + j - y));
                // Writes layer columns [k, k + n) of this row, as far as they are visible.
                auto emit = [&](int64_t k, int64_t n, const uint8_t* literal, uint8_t value) {
                    const int64_t from = std::max(k, first_col), to = std::min(k + n, last_col);
                    for (int64_t i = from; i < to; ++i)
                        out[(layer.left + i - x) * bpp + byte_index] = literal ? literal[i - k] : value;
                };
                const int64_t available = std::min<int64_t>(count, end - row);
                int64_t k = 0, q = 0;
                // `k` is the layer column reached and `q` the packed bytes used. Decoding may stop
                // at the last visible column, since the next row is found by its count and not by
                // `q`.
                while (k < layer_w && k < last_col && q < available) {
                    // A header from 0 to 127 is followed by h + 1 literal bytes, one from -1 to
                    // -127 repeats the next byte 1 - h times, and -128 does nothing: 02 10 20 30
                    // FE 40 unpacks to 10 20 30 40 40 40.
                    const int h = int8_t(row[q++]);
                    if (h >= 0) {
                        const int64_t n = std::min<int64_t>({h + 1, layer_w - k, available - q});
                        emit(k, n, row + q, 0);
                        k += n;
                        q += n;
                    } else if (h != -128) {
                        if (q >= available) break;
                        const int64_t n = std::min<int64_t>(1 - h, layer_w - k);
                        emit(k, n, nullptr, row[q]);
                        k += n;
                        q += 1;
                    }
                }
            }
            // Tested before `row` moves, so that it is never advanced to or past the channel's
            // end.
            if (count >= end - row) return;
            row += count;
        }
    }
}

}  // namespace fw::psd
