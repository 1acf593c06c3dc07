/*
 * Loads the interface's resource libraries and publishes them as the process-wide resource chain.
 * Load takes the language first, then picks a skin size from the settings, the screen and the
 * libraries on disk, and uses that size's width to name the resolution library. PublishChain
 * remembers the chain it replaces, and Unload puts it back. Load may stop half-way, leaving in
 * force what was published up to then.
 */
#include "app/uikit/resource_modules.h"

#include <atomic>
#include <filesystem>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "common/psd/photoshop_doc.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr const char* kBitmapLibrary = "FaceResBmp";
constexpr const char* kPartnerLibrary = "PartnerRes";

// Shared by the whole process and atomic, so of several threads whose loads fail just one shows
// the message.
std::atomic<bool> g_message_shown{false};

// The error_code overload reports trouble with the path as false instead of throwing.
bool ResolutionLibraryExists(int width) {
    std::error_code error;
    return std::filesystem::is_regular_file(resources::LibraryPath(ResourceModules::ResolutionLibraryName(width)),
                                            error);
}

}  // namespace

namespace resource_modules {
bool LibraryMessageShown() { return g_message_shown; }
void ResetLibraryMessage() { g_message_shown = false; }
}  // namespace resource_modules

// Built on first use. Its destructor at process exit calls Unload again, which does nothing if the
// application has already called it.
ResourceModules* GetResourceModules() {
    static ResourceModules modules;
    return &modules;
}

ResourceModules::~ResourceModules() { Unload(); }

void ResourceModules::Unload() {
    if (_unloaded) return;
    // Set before any work and not cleared again, so a second call cannot put an old chain over one
    // published since.
    _unloaded = true;
    // Put back what was in force before ours, so that nothing else changed.
    if (_saved_previous) {
        // The saved chain is moved out, which is fine because this path runs once.
        resources::SetChain(std::move(_previous_chain));
        resources::SetPartnerLibrary(_previous_partner);
        return;
    }
    auto chain = resources::Chain();
    std::erase_if(chain, [this](const auto& library) {
        return library == _language_library || library == _resolution_library || library == _bitmap_library;
    });
    resources::SetChain(std::move(chain));
    if (_partner_library && resources::PartnerLibrary() == _partner_library) resources::SetPartnerLibrary(nullptr);
}

// Widths between the steps round up: 900 gives FaceRes1024. Above 1600 the name is that of the
// 1024 library, not the largest.
std::string ResourceModules::ResolutionLibraryName(int width) {
    if (width <= 800) return "FaceRes800";
    if (width <= 1024) return "FaceRes1024";
    if (width <= 1280) return "FaceRes1280";
    if (width <= 1600) return "FaceRes1600";
    return "FaceRes1024";
}

std::shared_ptr<const ResourceLibrary> ResourceModules::LoadLibrary(const std::string& name) {
    const auto path = resources::LibraryPath(name);
    std::string error;
    auto library = ResourceLibrary::Open(path, &error);
    if (library) return library;
    TracePrintf("Can't load library %s: %s\n", path.c_str(), error.c_str());
    // exchange returns the former value, so testing and setting are one step; later failures are
    // traced only.
    if (!g_message_shown.exchange(true)) {
        // The texts come from the resources themselves and may be missing when the language
        // library is what failed; an empty text then stands in, and the file name is still shown.
        const auto text = resources::FindString(ids::kLibraryLoadFailed).value_or("");
        const auto caption = resources::FindString(ids::kLibraryLoadFailedCaption).value_or("");
        MessageBox(nullptr, text + " " + std::filesystem::path(path).filename().string(), caption,
                   MB_OK | MB_ICONEXCLAMATION);
    }
    return nullptr;
}

// Can be called repeatedly, as Load does through SetLanguage and again at its end; each call
// replaces the whole chain with the libraries loaded so far.
void ResourceModules::PublishChain() {
    // Saved on the first call only. A later call would find our own chain in force and Unload
    // would then restore that.
    if (!_saved_previous) {
        _saved_previous = true;
        _previous_chain = resources::Chain();
        _previous_partner = resources::PartnerLibrary();
    }
    std::vector<std::shared_ptr<const ResourceLibrary>> chain;
    // Libraries not loaded yet are null and left out, so the chain holds no null entries from
    // here.
    for (const auto& library : {_language_library, _resolution_library, _bitmap_library})
        if (library) chain.push_back(library);
    resources::SetChain(std::move(chain));
    resources::SetPartnerLibrary(_partner_library);
}

// The same language again returns at once without reloading. The first call goes through even for
// an empty name, because _language_set is still false.
bool ResourceModules::SetLanguage(const std::string& language) {
    if (_language_set && language == _language) return true;
    _language = language;
    _language_set = true;
    _language_library = LoadLibrary(resources::kLanguageLibrary);
    PublishChain();
    return _language_library != nullptr;
}

bool ResourceModules::Load() {
    Settings* settings = GetSettings();
    // Comes first because it publishes the language library, from which the message about a later
    // missing library can take its text.
    if (!SetLanguage(settings ? settings->GetLanguage() : std::string())) return false;
    // Must precede the resolution library, whose name is made from the width chosen here.
    ChooseSkinSize();
    _bitmap_library = LoadLibrary(kBitmapLibrary);
    if (!_bitmap_library) return false;
    _resolution_library = LoadLibrary(ResolutionLibraryName(_skin_size.cx));
    if (!_resolution_library) {
        // Publishes the language and bitmap libraries even though the load fails.
        PublishChain();
        return false;
    }
    // The partner library is optional: its absence shows nothing.
    std::error_code error;
    if (std::filesystem::is_regular_file(resources::LibraryPath(kPartnerLibrary), error)) {
        _partner_library = ResourceLibrary::Open(resources::LibraryPath(kPartnerLibrary));
        if (_partner_library) {
            if (const auto name = _partner_library->FindString(2); name && !name->empty())
                TracePrintf("Loaded OEM custom resources for %s\n", std::string(*name).c_str());
        }
    }
    PublishChain();
    return true;
}

SIZE ResourceModules::GetScreenSize() const {
    // Only the width decides whether the test size is in use.
    if (_test_screen.cx > 0) return _test_screen;
    return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// A forced size ignores the screen. Otherwise a known size is taken as it is, and any other screen
// gets the largest size that fits both ways: 1920 x 1080 is too low for 1600 x 1200 and gives 1280
// x 1024, while 1280 x 720 gives 800 x 600.
SIZE ResourceModules::SkinSizeFor(int force, SIZE screen, bool (*library_exists)(int width)) {
    SIZE size;
    switch (force) {
        case 1: size = {800, 600}; break;
        case 2: size = {1024, 768}; break;
        case 3: size = {1280, 1024}; break;
        case 4: size = {1600, 1200}; break;
        default: {
            const SIZE known[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
            bool exact = false;
            for (const auto& k : known) exact = exact || (k.cx == screen.cx && k.cy == screen.cy);
            if (exact) {
                size = screen;
            } else if (screen.cx >= 1600 && screen.cy >= 1200) {
                size = {1600, 1200};
            } else if (screen.cx >= 1280 && screen.cy >= 1024) {
                size = {1280, 1024};
            } else if (screen.cx >= 1024 && screen.cy >= 768) {
                size = {1024, 768};
            } else {
                size = {800, 600};
            }
        }
    }
    // A size whose library is missing falls back, each fallback tested from its own row; 800
    // without its library goes to 1024 untested.
    for (;;) {
        if (size.cx == 1600 && !library_exists(1600)) {
            size = {1280, 1024};
        } else if (size.cx == 1280 && !library_exists(1280)) {
            size = {1024, 768};
        } else if (size.cx == 1024 && !library_exists(1024)) {
            size = {800, 600};
        } else if (size.cx == 800 && !library_exists(800)) {
            // Returns instead of looping: with both the 1024 and 800 libraries missing, the two
            // rows would otherwise send each other round for ever.
            return SIZE{1024, 768};
        } else {
            return size;
        }
    }
}

// Without settings nothing is forced. On a 1920 x 1080 screen the skin is at most 1280 x 1024, so
// the sizes differ and the layout counts as not filling the screen.
void ResourceModules::ChooseSkinSize() {
    _size_differs = false;
    const Settings* settings = GetSettings();
    const SIZE screen = GetScreenSize();
    _skin_size = SkinSizeFor(settings ? settings->GetForceResolution() : 0, screen, &ResolutionLibraryExists);
    _size_differs = _skin_size.cx != screen.cx || _skin_size.cy != screen.cy;
}

int ResourceModules::GetScreenSizeIndex() const {
    switch (_skin_size.cx) {
        case 800: return 1;
        case 1280: return 3;
        case 1600: return 4;
        default: return 2;
    }
}

bool ResourceModules::LoadResourceData(uint32_t id, std::shared_ptr<const ResourceLibrary>& holder,
                                       const uint8_t*& data, uint32_t& size) const {
    return psd::FindRawData(id, holder, data, size);
}

// The holder is local, so the library is released on return; use LoadResourceData when the bytes
// are needed.
bool ResourceModules::HasResource(uint32_t id) const {
    std::shared_ptr<const ResourceLibrary> library;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    return LoadResourceData(id, library, data, size);
}

}  // namespace fw
