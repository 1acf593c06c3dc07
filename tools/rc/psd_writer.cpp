/*
 * Encodes RGBA buffers held in memory as the bytes of a layered Photoshop document and returns
 * them. WritePsd gathers the layer records and the channel data in two buffers, because the format
 * puts the records of all layers before their pixels, then joins the two behind the header and
 * appends the composite. Layer pixels pass through Channel, which cuts out one component and packs
 * it row by row with PackBits; the composite's rows go to PackBits directly.
 */
#include "rc/psd_writer.h"

#include <algorithm>
#include <stdexcept>

namespace fw::rc {
namespace {

// High byte first, as the format is big-endian. Bits above the low 16 are dropped.
void U16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
    U16(out, v >> 16);
    U16(out, v & 0xFFFF);
}

// One channel of a rectangle of an RGBA image: its compression code and data.
std::vector<uint8_t> Channel(const std::vector<uint8_t>& rgba, int doc_width, int left, int top, int right,
                             int bottom, int component) {
    const int w = right - left, h = bottom - top;
    std::vector<uint8_t> plane(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[size_t(y) * w + x] = rgba[(size_t(top + y) * doc_width + (left + x)) * 4 + size_t(component)];
    std::vector<uint8_t> packed{0, 1};
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < h; ++y) rows.push_back(PackBits(plane.data() + size_t(y) * w, size_t(w)));
    for (const auto& row : rows) {
        // The row table holds 16-bit counts, so a longer row would be cut silently by U16.
        if (row.size() > 0xFFFF) throw std::runtime_error("a PackBits row is too long");
        U16(packed, uint32_t(row.size()));
    }
    for (const auto& row : rows) packed.insert(packed.end(), row.begin(), row.end());
    // Short rows can grow: a 1 x 1 channel takes 6 bytes packed but 3 raw. A tie goes to raw.
    if (packed.size() < plane.size() + 2) return packed;
    std::vector<uint8_t> raw{0, 0};
    raw.insert(raw.end(), plane.begin(), plane.end());
    return raw;
}

}  // namespace

// A run becomes a negative header and one byte, a literal stretch its length minus one and the
// bytes: 5 5 5 7 8 gives FE 05 01 07 08.
std::vector<uint8_t> PackBits(const uint8_t* row, size_t count) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // The cap of 128 makes the lowest header -127, so -128, which decoders skip as a
            // no-op, is not produced.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of two or more.
        size_t length = 1;
        while (i + length < count && length < 128 &&
               !(i + length + 1 < count && row[i + length] == row[i + length + 1]))
            ++length;
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), row + i, row + i + length);
        i += length;
    }
    return out;
}

std::vector<uint8_t> WritePsd(int width, int height, const std::vector<PsdLayer>& layers,
                              const std::vector<uint8_t>& composite) {
    const size_t pixels = size_t(width) * size_t(height);
    if (width <= 0 || height <= 0 || composite.size() != pixels * 4) throw std::runtime_error("bad document size");
    std::vector<uint8_t> out{'8', 'B', 'P', 'S'};
    U16(out, 1);
    out.insert(out.end(), 6, 0);
    U16(out, 3);
    U32(out, uint32_t(height));
    U32(out, uint32_t(width));
    U16(out, 8);
    U16(out, 3);  // RGB
    U32(out, 0);  // colour mode data
    U32(out, 0);  // image resources

    std::vector<uint8_t> records, channel_data;
    for (const auto& layer : layers) {
        if (layer.rgba.size() != pixels * 4) throw std::runtime_error("layer " + layer.name + " has the wrong size");
        // The box starts inside out and its right and bottom are exclusive: a single visible pixel
        // at x 3, y 2 gives left 3, top 2, right 4, bottom 3.
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (layer.rgba[(size_t(y) * width + x) * 4 + 3] == 0) continue;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
        }
        // No visible pixel was found. The empty box makes each channel below a bare raw code
        // without data.
        if (left == width) left = top = right = bottom = 0;
        for (int v : {top, left, bottom, right}) U32(records, uint32_t(v));
        // Id -1 is transparency, which lies at byte 3 of a pixel.
        const int16_t ids[] = {-1, 0, 1, 2};
        const int components[] = {3, 0, 1, 2};
        U16(records, 4);
        for (int c = 0; c < 4; ++c) {
            auto data = right > left ? Channel(layer.rgba, width, left, top, right, bottom, components[c])
                                     : std::vector<uint8_t>{0, 0};
            U16(records, uint16_t(ids[c]));
            // The length counts the two-byte compression code too.
            U32(records, uint32_t(data.size()));
            channel_data.insert(channel_data.end(), data.begin(), data.end());
        }
        records.insert(records.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        std::vector<uint8_t> extra;
        U32(extra, 0);  // layer mask data
        U32(extra, 0);  // blending ranges
        // The length must fit one byte. The padding below counts that byte as well: "Over" takes 5
        // bytes and gets 3 zeros.
        const auto name = layer.name.substr(0, 255);
        extra.push_back(uint8_t(name.size()));
        extra.insert(extra.end(), name.begin(), name.end());
        while (extra.size() % 4 != 0) extra.push_back(0);
        U32(records, uint32_t(extra.size()));
        records.insert(records.end(), extra.begin(), extra.end());
    }
    std::vector<uint8_t> info;
    // A positive count; a negative one would declare transparency in the composite, which has
    // three channels here.
    U16(info, uint32_t(layers.size()));
    info.insert(info.end(), records.begin(), records.end());
    info.insert(info.end(), channel_data.begin(), channel_data.end());
    // The padding must come before the lengths below, which include it.
    if (info.size() % 2) info.push_back(0);
    // The two fours are the length field of the layer info and that of the global mask.
    U32(out, uint32_t(4 + info.size() + 4));  // layer and mask information
    U32(out, uint32_t(info.size()));
    out.insert(out.end(), info.begin(), info.end());
    U32(out, 0);  // global layer mask

    // The composite, PackBits: every row count of the three planes, then the rows.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> plane(static_cast<size_t>(width));
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) plane[size_t(x)] = composite[(size_t(y) * width + x) * 4 + size_t(c)];
            rows.push_back(PackBits(plane.data(), plane.size()));
        }
    }
    // One compression code serves all three planes, unlike the layer channels, which carry their
    // own.
    U16(out, 1);
    for (const auto& row : rows) U16(out, uint32_t(row.size()));
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

}  // namespace fw::rc
