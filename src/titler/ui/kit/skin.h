#pragma once

// The editor's skins: layered documents whose reference layers mark with flat colours where each
// panel, picture and button goes, and whose other layers hold the looks cut out at those places.
// One document at a time is kept by the skin manager; callers take what they need from it right
// after asking and keep no pointer to it across another GetSkin.

#include <cstdint>
#include <memory>
#include <string>

#include "common/psd/document_cache.h"
#include "platform/ui/win_types.h"
#include "resources/skin_ids.h"

namespace fw {
class Dib;
}

namespace fw::titler {

// Skin numbers of the editor's panels.
enum : int {
    kSkinEditor = ids::kSkinTitlerEditor,          // the editor's main skin, 4:3
    kSkinEditorWide = ids::kSkinTitlerEditorWide,  // the same at 16:9
    kSkinTextJustify = ids::kSkinTitlerTextJustify,
    kSkinFontPopup = ids::kSkinTitlerFontPopup,
    kSkinBackground = ids::kSkinTitlerBackground,
    kSkinButton = ids::kSkinTitlerButton,
    kSkinFont = ids::kSkinTitlerFont,
    kSkinAlign = ids::kSkinTitlerAlign,
    kSkinGradient = ids::kSkinTitlerGradient,
    kSkinLookStandard = ids::kSkinTitlerLookStandard,
    kSkinLookCustom = ids::kSkinTitlerLookCustom,
    kSkinPicture = ids::kSkinTitlerPicture,
    kSkinJustify = ids::kSkinTitlerJustify,
    kSkinLookFavorites = ids::kSkinTitlerLookFavorites,
    kSkinLookVariants = ids::kSkinTitlerLookVariants,
};

// Reference layers and the background layer.
inline constexpr const char* kWindowReference = "Window reference";
inline constexpr const char* kButtonReference = "Button reference";
inline constexpr const char* kBackgroundLayer = "Background";

// A reference colour as the skins hold it: 0x00BBGGRR.
constexpr uint32_t SkinColor(int red, int green, int blue) {
    return uint32_t(red & 0xFF) | (uint32_t(green & 0xFF) << 8) | (uint32_t(blue & 0xFF) << 16);
}

// A skin document. Reading and rendering are the document reader's; this adds the editor's
// questions: the rectangle a colour marks, and layers cut out into the program's images.
class PhotoshopDoc : public psd::PhotoshopDoc {
public:
    // Frees what is loaded, then reads the file; false (and empty) when it cannot be read.
    bool CreateFromFile(const std::string& path);
    // The bounding rectangle of the pixels of `colour` in the layer; the empty rectangle (and
    // true) when the colour does not occur, false (and empty) when the layer is missing.
    bool GetColorRect(const std::string& layer, uint32_t colour, RECT& rect);
    // -1 when missing; an unnamed layer answers to "Background".
    int FindLayerIndex(const std::string& name) const { return FindLayer(name); }
    // The layer cut out at `rect` (document pixels) into `image`, made at the rectangle's size
    // and `bits` (24: colours times coverage on black; 32: straight colours with alpha). False
    // when the layer is missing or the image cannot be made.
    bool GetLayerImage(const std::string& layer, Dib& image, const RECT& rect, int bits, bool use_mask = false);
    // The same at the rectangle that `colour` marks in `reference`.
    bool GetLayerImageAt(const std::string& layer, const std::string& reference, uint32_t colour, Dib& image,
                         int bits, bool use_mask = false);
    // The layer's colour at a document point (0x00BBGGRR); false outside the layer.
    bool GetLayerColor(const std::string& layer, POINT point, uint32_t& colour);
};

// Hands out the skin document for a skin number, from the resource chain or, with the editor's
// preference "Use file skins", from the skin's file beside the program.
class SkinManager {
public:
    SkinManager();
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    // The document of the skin, loaded when needed; null when it cannot be loaded. At 16:9 the
    // editor skin 120 is read as 121.
    PhotoshopDoc* GetSkin(int skin_number);
    PhotoshopDoc* LoadFileSkin(const std::string& file_name);
    // The skin's file name, or empty for a number without one.
    static std::string FindSkinFile(int skin_number);
    void Reset();

    // What GetSkin reads of the editor: the control's aspect (1 = 16:9) and the preference. The
    // control sets the aspect; the preference is read from the editor's settings unless set here.
    static void SetAspect(int aspect);
    static int Aspect();
    void SetFileSkinsForTest(int use_file_skins) { _file_skins_override = use_file_skins; }
    // Where file skins are looked for: the program's folder, or another for a test.
    void SetSkinFolderForTest(const std::string& folder) { _folder_override = folder; }
    // The editor's skin library for the control's screen size class (1 = 800 x 600, 2 = 1024 x 768,
    // 3 = 1280 x 1024, 4 = 1600 x 1200; any other is 2): "KiroRes800" ... "KiroRes1600", asked
    // before the resource chain; opened on first need with the class the control has then, and
    // again, with the skins read from it forgotten, when a control starts with another class. A
    // test may give its own (null: none).
    static std::string SkinLibraryName(int screen_size_class);
    // Opens the skin library for the control's class afresh, forgetting the skins read before (a
    // library a test gave stays). False, after a box that says so, when the library cannot be
    // opened or neither it nor the resource chain holds the editor's skin.
    bool LoadSkinLibrary();
    static void SetScreenSizeClass(int screen_size_class);
    static int ScreenSizeClass();
    void SetSkinLibraryForTest(std::shared_ptr<const ResourceLibrary> library) {
        _library = std::move(library);
        _library_opened = true;
        _library_given = true;
    }
    // Back to the control's own library, with no skin read before kept.
    void UseOwnSkinLibrary() {
        _library = nullptr;
        _library_opened = _library_given = false;
        _file_skins_override = -1;
        Reset();
    }
    // How many documents were read, for those who check that a document is reused.
    int ReadCount() const { return _documents.ReadCount(); }
    int CurrentNumber() const { return int(_documents.ResourceId()); }

private:
    bool UseFileSkins() const;
    PhotoshopDoc* Checked(std::shared_ptr<psd::PhotoshopDoc> document);

    std::shared_ptr<const ResourceLibrary> SkinLibrary();
    std::shared_ptr<const ResourceLibrary> OpenSkinLibrary();

    psd::DocumentCache _documents;
    std::shared_ptr<const ResourceLibrary> _library;
    bool _library_opened = false;
    bool _library_given = false;
    int _library_class = 0;
    int _file_skins_override = -1;
    std::string _folder_override;
};

// The editor's one skin manager.
SkinManager* GetSkinManager();

}  // namespace fw::titler
