#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/psd/layer_image.h"

// Rectangles are the window layer's (platform/ui/win_types.h), right and bottom exclusive; only
// named here so that callers with either set of plain platform types may include this header.
struct RECT;

namespace fw {
class ResourceLibrary;
}

namespace fw::psd {

// One layer record of a document, and where its channels lie in the document's bytes.
class CPSDLayerInfo {
public:
    struct Channel {
        int16_t id = 0;
        uint32_t length = 0;
    };
    static constexpr int kMaxChannels = 8;

    int32_t top = 0, left = 0, bottom = 0, right = 0;  // right and bottom exclusive
    uint32_t channel_count = 0;
    std::string name;
    Channel channels[kMaxChannels];
    // Each points at the channel's compression code, or is null when the layer lacks it.
    const uint8_t* red = nullptr;
    const uint8_t* green = nullptr;
    const uint8_t* blue = nullptr;
    const uint8_t* transparency = nullptr;
    const uint8_t* layer_mask = nullptr;
    std::shared_ptr<LayerImage> cached_image;
    // The bounding box of each key colour (0xBBGGRR) of cached_image, made at its first key
    // lookup; empty when it has too many colours to keep, as a picture has, or none.
    std::shared_ptr<const std::unordered_map<uint32_t, RECT>> key_boxes;
    const uint8_t* channel_data_start = nullptr;

    // The data length recorded for the channel that starts at `start`.
    uint32_t LengthOf(const uint8_t* start) const;
};

// A layered Photoshop document of 8-bit RGB layers, read whole into memory (or used in place from
// a resource library), whose layers are rendered on demand. Only what skins need is read: the
// layer records and their raw or PackBits channels. Bytes that are not such a document give an
// open document without layers; a layer table that runs past the end of the bytes fails the open.
// One thread at a time.
class PhotoshopDoc {
public:
    PhotoshopDoc();
    ~PhotoshopDoc();
    PhotoshopDoc(const PhotoshopDoc&) = delete;
    PhotoshopDoc& operator=(const PhotoshopDoc&) = delete;

    // The raw-data resource with that id in the program's resource chain, used in place; with a
    // library given, that library is asked first.
    bool Create(uint16_t resource_id, std::shared_ptr<const ResourceLibrary> first = nullptr);
    bool Open(const std::string& path);
    // Takes a copy of the bytes.
    bool OpenFromBytes(const void* bytes, size_t size);
    bool OpenFromMemory();
    void Reset();
    // An independent document with its own copy of the bytes, read again.
    std::shared_ptr<PhotoshopDoc> Clone() const;

    bool IsOpen() const { return _open; }
    int32_t Width() const { return _width; }
    int32_t Height() const { return _height; }

    int GetLayerCount();
    std::string GetLayerName(int index) const;
    int FindLayer(const std::string& name) const;
    CPSDLayerInfo* FindLayerRecord(const std::string& name, int occurrence = 0) const;
    // Owned by the layer; valid until the layer is rendered at another depth or the document resets.
    LayerImage* GetLayerDib(const std::string& name, int bits, int occurrence = 0);
    bool DrawLayer(const std::string& name, LayerImage& target, const RECT& rect, int bits = 0, bool use_mask = false);
    bool GetLayerColor(const std::string& name, int x, int y, uint32_t& colour);
    bool GetLayerBounds(const std::string& name, RECT& rect);
    bool FindColorRect(const std::string& name, uint32_t colour, RECT& rect);
    const uint8_t* GetLayerDataStart(int index) const;

    bool ReadLayer(LayerImage& target, const CPSDLayerInfo& layer, int x, int y, bool use_mask) const;
    // Scales a 24-bit image by an 8-bit alpha image over `rect` (null: the whole alpha image).
    static void ApplyAlpha(LayerImage& image, const LayerImage& alpha, double factor, const RECT* rect = nullptr);

private:
    bool LoadFileToMemory(const std::string& path);
    bool ParseLayers();
    bool ReadLayerRecord(size_t& at, CPSDLayerInfo& layer) const;
    bool AssignChannelData();
    void DecodeChannel(LayerImage& target, int byte_index, const uint8_t* channel, const CPSDLayerInfo& layer, int x,
                       int y) const;
    void FreeBytes();

    const uint8_t* _data = nullptr;
    uint32_t _size = 0;
    bool _owns_data = false;
    bool _open = false;
    const uint8_t* _channel_data = nullptr;
    bool _parsed = false;
    int16_t _layer_count = -1;
    std::vector<std::unique_ptr<CPSDLayerInfo>> _layers;
    uint32_t _channel_data_offset = 0;
    int32_t _width = 0;
    int32_t _height = 0;

    std::vector<uint8_t> _buffer;                    // the owned bytes
    std::shared_ptr<const ResourceLibrary> _source;  // keeps resource bytes alive
};

// The bytes of raw-data resource `id` in the first library of the resource chain that has it;
// `library` keeps them alive. False when no library has it.
bool FindRawData(uint32_t id, std::shared_ptr<const ResourceLibrary>& library, const uint8_t*& data, uint32_t& size);

}  // namespace fw::psd
