#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw {

class ResourceLibrary;

// The resource libraries of the interface: texts, dialogs and menus of the language library,
// skins and layouts of one of four resolution libraries, common bitmaps, and an optional partner
// library. Each is a data file read from the program's resource folder, never from anywhere the
// search path reaches; once loaded, they form the resource chain every lookup searches. Also
// decides which screen size the interface is laid out for.
class ResourceModules {
public:
    ResourceModules() = default;
    ~ResourceModules();
    ResourceModules(const ResourceModules&) = delete;
    ResourceModules& operator=(const ResourceModules&) = delete;

    // The start-up sequence: language, skin size, bitmaps, resolution, partner. False when a
    // required library is missing, after the one library message of the process.
    bool Load();
    // Takes the libraries out of the resource chain again; the application calls it at exit,
    // while the chain still exists. Loading again is not possible afterwards.
    void Unload();
    bool SetLanguage(const std::string& language);
    void ChooseSkinSize();
    SIZE GetSkinSize() const { return _skin_size; }
    // 1 for 800 x 600, 2 for 1024 x 768, 3 for 1280 x 1024, 4 for 1600 x 1200, 2 for any other.
    int GetScreenSizeIndex() const;
    SIZE GetScreenSize() const;
    bool SizeDiffers() const { return _size_differs; }
    // The layout does not fill the screen it stands on: a maximised main window is shown centred on
    // a backdrop.
    bool IsFullScreenLayout() const { return _size_differs; }

    std::shared_ptr<const ResourceLibrary> PartnerLibrary() const { return _partner_library; }
    // Raw-data resource `id` from the resource chain; `holder` keeps its bytes alive. False when
    // no library has it.
    bool LoadResourceData(uint32_t id, std::shared_ptr<const ResourceLibrary>& holder, const uint8_t*& data,
                          uint32_t& size) const;
    // Whether raw-data resource `id` is found in the resource chain.
    bool HasResource(uint32_t id) const;

    // The skin size for a forced setting (1-4, else none), a screen, and a test of whether the
    // resolution library of a width exists; the first row of each fallback is tested again.
    static SIZE SkinSizeFor(int force, SIZE screen, bool (*library_exists)(int width));
    // The resolution library's name for a skin width.
    static std::string ResolutionLibraryName(int width);

    // Loads the library of that name from the resource folder. A failure is traced and, the first
    // time in the process, shown in a message box; the result is then null.
    static std::shared_ptr<const ResourceLibrary> LoadLibrary(const std::string& name);

    // The screen size used instead of the system's, for tests.
    void SetScreenSizeForTest(SIZE size) { _test_screen = size; }

private:
    void PublishChain();

    std::string _language;
    bool _language_set = false;
    std::shared_ptr<const ResourceLibrary> _language_library;
    SIZE _skin_size{1024, 768};
    std::shared_ptr<const ResourceLibrary> _bitmap_library;
    std::shared_ptr<const ResourceLibrary> _resolution_library;
    std::shared_ptr<const ResourceLibrary> _partner_library;
    // The chain and partner in force before these modules published theirs, put back at the end.
    bool _saved_previous = false;
    std::vector<std::shared_ptr<const ResourceLibrary>> _previous_chain;
    std::shared_ptr<const ResourceLibrary> _previous_partner;
    bool _size_differs = false;
    SIZE _test_screen{0, 0};
    bool _unloaded = false;
};

// The application's resource modules.
ResourceModules* GetResourceModules();

// Whether the library message was shown in this process; tests may reset it.
namespace resource_modules {
bool LibraryMessageShown();
void ResetLibraryMessage();
}  // namespace resource_modules

}  // namespace fw
