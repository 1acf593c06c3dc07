#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "common/psd/document_cache.h"
#include "platform/ui/win_types.h"

namespace fw {

class SkinChangeDlg;

// The handle through which a skinned window reaches its skin: a layered document whose reference
// layers mark each element's rectangle with a key colour (0xBBGGRR), and whose image layers are
// cut out at those rectangles. Layer names ignore letter case, except in HasLayer.
class Skin {
public:
    Skin() = default;
    virtual ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    bool Load(uint32_t id);
    // The document `other` holds, shared: a child window laid out from its parent's skin.
    void Share(const Skin& other) { _document = other._document; }
    // Flushes the skin cache as well.
    void Unload();
    bool IsLoaded() const { return _document != nullptr; }

    bool HasLayer(const std::string& name) const;
    bool GetLayerBounds(const std::string& name, RECT& rect);
    bool GetLayerRect(const std::string& name, uint32_t key, RECT& rect);
    bool GetWindowReference(uint32_t key, RECT& rect) { return GetLayerRect("Window reference", key, rect); }
    bool GetButtonReference(uint32_t key, RECT& rect) { return GetLayerRect("Button reference", key, rect); }
    // Always true; the colour is left as it was when the layer cannot be rendered.
    bool GetLayerColorAt(const std::string& name, uint32_t& colour, POINT point);
    bool GetLayerImage(const std::string& name, psd::LayerImage& image, const RECT& rect, int bits, bool use_mask);
    bool GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, psd::LayerImage& image,
                         int bits, bool use_mask);
    bool GetWindowImage(const std::string& name, uint32_t key, psd::LayerImage& image, int bits, bool use_mask) {
        return GetLayerImageAt(name, "Window reference", key, image, bits, use_mask);
    }
    bool GetButtonImage(const std::string& name, uint32_t key, psd::LayerImage& image, int bits, bool use_mask) {
        return GetLayerImageAt(name, "Button reference", key, image, bits, use_mask);
    }

    // The same into the program's bitmaps: with bits not 0 the Dib is made at the rectangle's
    // size and that depth; a Dib of another size than the rectangle is refused.
    bool GetLayerImage(const std::string& name, Dib& dib, const RECT& rect, int bits, bool use_mask);
    bool GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, Dib& dib, int bits,
                         bool use_mask);
    bool GetWindowImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool use_mask) {
        return GetLayerImageAt(name, "Window reference", key, dib, bits, use_mask);
    }
    bool GetButtonImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool use_mask) {
        return GetLayerImageAt(name, "Button reference", key, dib, bits, use_mask);
    }
    // Rendered through a Dib, then copied into the drawable bitmap.
    bool GetLayerBitmap(const std::string& name, XBitmap& bitmap, const RECT& rect, int bits, bool use_mask);
    bool GetLayerBitmapAt(const std::string& name, const std::string& reference, uint32_t key, XBitmap& bitmap,
                          int bits, bool use_mask);
    bool GetWindowBitmap(const std::string& name, uint32_t key, XBitmap& bitmap, int bits, bool use_mask) {
        return GetLayerBitmapAt(name, "Window reference", key, bitmap, bits, use_mask);
    }
    bool GetButtonBitmap(const std::string& name, uint32_t key, XBitmap& bitmap, int bits, bool use_mask) {
        return GetLayerBitmapAt(name, "Button reference", key, bitmap, bits, use_mask);
    }

    const std::shared_ptr<psd::PhotoshopDoc>& Document() const { return _document; }

private:
    std::shared_ptr<psd::PhotoshopDoc> _document;
};

// The process's hand-over point for skin documents: it holds the one most recently loaded, so
// that loads of the same skin that follow one another parse it once. Each Skin keeps its own
// reference, so a document outlives a flush while a Skin uses it.
class SkinCache {
public:
    // The document of skin `id`: from the resource chain, or, with the setting "Use file skins",
    // from its file in the program's folder. Null when it cannot be read.
    std::shared_ptr<psd::PhotoshopDoc> Get(uint32_t id);
    void Flush();

    // The file name of a skin in file mode; empty for an id that has none.
    static std::string FileName(uint32_t id);
    // Switches the whole interface to skin `number`: stores it, reloads the colours and lays the
    // library window, the top bar and the make-movie window out again, showing each step in the
    // dialog when there is one, which it then closes.
    static void ChangeSkin(int number, SkinChangeDlg* dialog);
    // How many documents were read, for those who measure the cache.
    int ReadCount() const { return _documents.ReadCount(); }
    // Chooses file mode regardless of the setting; null follows the setting again.
    void SetFileModeForTest(const bool* file_mode) { _file_mode_override = file_mode ? *file_mode : -1; }

private:
    bool FileMode() const;

    psd::DocumentCache _documents;
    int _file_mode_override = -1;
};

SkinCache* GetSkinCache();

}  // namespace fw
