/*
 * Finds, loads and checks skin documents, and cuts layers out of them at places marked by colour.
 * GetSkin first settles the number for the current aspect, then reads either a file or a resource,
 * asking the skin library for the screen size class. Both routes end in Checked, which turns an
 * empty document into null. The document cache owns what is handed out, so a Reset or a change of
 * library ends the use of earlier pointers. Aspect and size class are shared by the whole process.
 */
#include "titler/ui/kit/skin.h"

#include <atomic>

#include "common/bitmap/layer_dib.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"
#include "titler/control/control_module.h"
#include "titler/control/control_settings.h"

namespace fw::titler {
namespace {

// Number 0 ends the table and must stay last, because FindSkinFile stops there.
struct SkinFile {
    int number;
    const char* name;
};

// Searched until number 0. The editor skin at 16:9 has its own file as it has its own
// resource; without it file skins at 16:9 would give the editor no skin at all.
constexpr SkinFile kSkinFiles[] = {
    {ids::kSkinTitlerEditor, "SkinKiro.psd"},
    {ids::kSkinTitlerEditorWide, "SkinKiro16x9.psd"},
    {ids::kSkinTitlerJustify, "SkinJustify.psd"},
    {ids::kSkinTitlerTextJustify, "SkinTextJustify.psd"},
    {ids::kSkinTitlerFontPopup, "SkinFontPopup.psd"},
    {ids::kSkinTitlerGradient, "SkinGradient.psd"},
    {ids::kSkinTitlerBackground, "SkinBackground.psd"},
    {ids::kSkinTitlerButton, "SkinButton.psd"},
    {ids::kSkinTitlerFont, "SkinFont.psd"},
    {ids::kSkinTitlerPicture, "SkinPicture.psd"},
    {ids::kSkinTitlerLookStandard, "SkinLookStandard.psd"},
    {ids::kSkinTitlerLookCustom, "SkinLookCustom.psd"},
    {ids::kSkinTitlerLookFavorites, "SkinLookFavorites.psd"},
    {ids::kSkinTitlerLookVariants, "SkinLookVariants.psd"},
    {ids::kSkinTitlerAlign, "SkinAlign.psd"},
    {0, nullptr},
};
constexpr int kMaxSkinFiles = 50;

// Set through static methods and read at the next request, so changing them loads nothing by
// itself. The starting values mean not 16:9 and the 1024 library.
std::atomic<int> g_aspect{0};
std::atomic<int> g_screen_size_class{2};

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// A file can open and still have no area; it is then emptied again so that a failed call leaves no
// half-read document.
bool PhotoshopDoc::CreateFromFile(const std::string& path) {
    if (!Open(path)) return false;
    if (Width() <= 0 || Height() <= 0) {
        Reset();
        return false;
    }
    return true;
}

// True means that the layer exists, not that the colour was found. Callers must also test the
// rectangle for being empty, as GetLayerImageAt does.
bool PhotoshopDoc::GetColorRect(const std::string& layer, uint32_t colour, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    if (FindLayer(layer) < 0) return false;
    if (!FindColorRect(layer, colour, rect)) rect = RECT{0, 0, 0, 0};
    return true;
}

bool PhotoshopDoc::GetLayerImage(const std::string& layer, Dib& image, const RECT& rect, int bits, bool use_mask) {
    return RenderLayerToDib(*this, layer, image, rect, bits, use_mask);
}

bool PhotoshopDoc::GetLayerImageAt(const std::string& layer, const std::string& reference, uint32_t colour,
                                   Dib& image, int bits, bool use_mask) {
    RECT rect{};
    if (!GetColorRect(reference, colour, rect) || IsEmpty(rect)) return false;
    return GetLayerImage(layer, image, rect, bits, use_mask);
}

bool PhotoshopDoc::GetLayerColor(const std::string& layer, POINT point, uint32_t& colour) {
    return psd::PhotoshopDoc::GetLayerColor(layer, point.x, point.y, colour);
}

// The cache is told to create the derived class; the static_cast in Checked relies on it.
SkinManager::SkinManager() : _documents([] { return std::make_shared<PhotoshopDoc>(); }) {}

SkinManager::~SkinManager() { Reset(); }

void SkinManager::SetAspect(int aspect) { g_aspect = aspect; }
int SkinManager::Aspect() { return g_aspect; }

std::string SkinManager::FindSkinFile(int skin_number) {
    for (int i = 0; i < kMaxSkinFiles && kSkinFiles[i].number != 0; ++i)
        if (kSkinFiles[i].number == skin_number) return kSkinFiles[i].name;
    return {};
}

void SkinManager::Reset() { _documents.Flush(); }

// For example, class 3 gives "KiroRes1280", while 2, 0 or 9 give "KiroRes1024".
std::string SkinManager::SkinLibraryName(int screen_size_class) {
    const int size = screen_size_class == 1 ? 800 : screen_size_class == 3 ? 1280 : screen_size_class == 4 ? 1600 : 1024;
    return "KiroRes" + std::to_string(size);
}

void SkinManager::SetScreenSizeClass(int screen_size_class) { g_screen_size_class = screen_size_class; }
int SkinManager::ScreenSizeClass() { return g_screen_size_class; }

// A library given from outside is used whatever the size class, even when it is null. Otherwise a
// change of class, say from 2 to 3, opens the other library.
std::shared_ptr<const ResourceLibrary> SkinManager::SkinLibrary() {
    if (_library_opened && (_library_given || _library_class == g_screen_size_class))
        return _library;
    return OpenSkinLibrary();
}

// Marked as opened before the result is known, so a missing library is not looked for again on
// every request. The null result is kept until the class changes or a fresh load is asked for.
std::shared_ptr<const ResourceLibrary> SkinManager::OpenSkinLibrary() {
    _documents.Flush();
    _library_opened = true;
    _library_class = g_screen_size_class;
    _library = ResourceLibrary::Open(resources::LibraryPath(SkinLibraryName(g_screen_size_class)));
    return _library;
}

bool SkinManager::LoadSkinLibrary() {
    Reset();
    if (!_library_given && !OpenSkinLibrary()) {
        const std::string path = resources::LibraryPath(SkinLibraryName(g_screen_size_class));
        KiroModule::Get().DoMessageBox("Unable to load resource library " + path, MB_OK);
        return false;
    }
    // The library is asked before the resource chain, and a null library simply leaves the
    // question to the chain.
    const bool editor_skin = (_library && _library->FindRecord(resfmt::kRawData, kSkinEditor)) ||
                             resources::FindRecord(resfmt::kRawData, kSkinEditor);
    if (!editor_skin) {
        KiroModule::Get().DoMessageBox("Unable to load skin library", MB_OK);
        return false;
    }
    return true;
}

bool SkinManager::UseFileSkins() const {
    // A negative override means that none is set; 0 and 1 force the answer without asking the
    // settings.
    if (_file_skins_override >= 0) return _file_skins_override != 0;
    // The control's preferences, which are the host's: one switch serves both.
    return GetControlSettings().GetUseFileSkins() != 0;
}

// The raw pointer returned stays valid while the cache holds the document. On failure the cache is
// emptied too, so the bad document is not served again.
PhotoshopDoc* SkinManager::Checked(std::shared_ptr<psd::PhotoshopDoc> document) {
    // The reader opens bytes of another kind as an empty document; a skin must be one.
    if (document && (document->Width() <= 0 || document->Height() <= 0)) {
        Reset();
        return nullptr;
    }
    return static_cast<PhotoshopDoc*>(document.get());
}

// The switch to the wide skin comes before the choice of source, so it applies to files and
// resources alike. An unknown number also empties the cache, which ends the life of a skin handed
// out earlier.
PhotoshopDoc* SkinManager::GetSkin(int skin_number) {
    if (skin_number == kSkinEditor && Aspect() == 1) skin_number = kSkinEditorWide;
    if (UseFileSkins()) {
        const std::string file = FindSkinFile(skin_number);
        if (file.empty()) {
            Reset();
            return nullptr;
        }
        return LoadFileSkin(file);
    }
    if (skin_number <= 0) {
        Reset();
        return nullptr;
    }
    return Checked(_documents.FromResource(uint32_t(skin_number), SkinLibrary()));
}

PhotoshopDoc* SkinManager::LoadFileSkin(const std::string& file_name) {
    std::string folder = _folder_override.empty() ? ModuleFolder() : _folder_override;
    // Adds the separator when it is missing: "skins" and "SkinFont.psd" give "skins/SkinFont.psd".
    // An empty folder leaves the bare file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return Checked(_documents.FromFile(folder + file_name));
}

// Built at the first call and kept until the program ends, so callers do not delete it.
SkinManager* GetSkinManager() {
    static SkinManager manager;
    return &manager;
}

}  // namespace fw::titler
