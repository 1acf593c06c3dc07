#include "app/model/transitions/qfx_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"

namespace fw {

using namespace transition_engine;

namespace {

constexpr int kScaleWholePicture = 5;

std::mutex g_manager_lock;
std::unique_ptr<QfxManager> g_manager;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string CopyText(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, kNameBufferSize - 1));
}

// The descriptor of one picture, or of one of its fields: the engine then sees every second row.
PictureDescriptor Describe(const Dib* dib, int selector) {
    PictureDescriptor d;
    d.width = dib->Width();
    d.height = dib->Height();
    d.bit_depth = dib->BitCount();
    // The real row step: a padded row must not shift the rows that follow it.
    d.row_bytes = static_cast<int32_t>(dib->Stride());
    d.pixels = dib->Bits();
    if (selector == 1 || selector == 2) {
        // The memory row where the field's first picture row lies, whichever way rows are stored.
        const int parity = selector == 1 ? 0 : 1;
        const int offset = dib->IsTopDown() ? parity : ((d.height - 1 - parity) & 1);
        d.first_row_offset = offset * d.row_bytes;
        d.row_bytes *= 2;
        d.height /= 2;
    }
    return d;
}

}  // namespace

// ---- Effect slot -------------------------------------------------------------------------------

bool QfxEffectSlot::Matches(const std::string& name, const uint8_t* data, size_t size) const {
    if (!EqualIgnoringCase(name, effect_name)) return false;
    if (!data) return engine_defaults;
    if (!block.parameters || GlobalSize(block.parameters) != size) return false;
    const void* memory = GlobalLock(block.parameters);
    const bool equal = memory && std::memcmp(memory, data, size) == 0;
    GlobalUnlock(block.parameters);
    return equal;
}

void QfxEffectSlot::Empty() {
    if (owns_handle && block.parameters) GlobalFree(block.parameters);
    block = EffectSlotBlock{};
    effect_name.clear();
    owns_handle = false;
    engine_defaults = false;
}

bool QfxEffectSlot::Release(EntryFunction entry) {
    std::lock_guard guard(slot_lock);
    if (block.kind > 0 && block.parameters) {
        if (!entry || !entry(kReleaseEffect, &block)) return false;
        Empty();
    }
    return true;
}

bool QfxEffectSlot::Load(EntryFunction entry, const std::string& name, const uint8_t* data, size_t size) {
    std::lock_guard guard(slot_lock);
    if (!Release(entry)) return false;
    effect_name = name;
    block.effect_name = effect_name.c_str();
    block.parameters = nullptr;
    if (data) {
        block.parameters = GlobalAlloc(GMEM_ZEROINIT, size);
        if (!block.parameters) {
            Empty();
            return false;
        }
        void* memory = GlobalLock(block.parameters);
        if (memory && size) std::memcpy(memory, data, size);
        GlobalUnlock(block.parameters);
    }
    block.kind = kSlotRender;
    block.reserved = 0;
    owns_handle = true;
    engine_defaults = data == nullptr;
    if (!entry || !entry(kSelectEffect, &block)) {
        Empty();
        return false;
    }
    return true;
}

bool QfxEffectSlot::Ensure(EntryFunction entry, const std::string& name, const uint8_t* data, size_t size) {
    std::lock_guard guard(slot_lock);
    if (block.parameters && !Matches(name, data, size)) {
        if (!Release(entry)) return false;
    }
    if (block.parameters && Matches(name, data, size)) return true;
    return Load(entry, name, data, size);
}

// ---- Manager -----------------------------------------------------------------------------------

QfxManager::QfxManager() {
    Settings* settings = GetSettings();
    if (settings) LoadEngine(JoinPath(JoinPath(settings->GetInstallFolder(), "Plugins"), kModuleName));
    if (_entry) {
        _entry(kSuggestedEngine, &_suggested_engine);
        static constexpr const char* kNames[] = {"SOFTWARE\n", "SOFTWARE OPEN-GL\n", "HARDWARE OPEN-GL\n"};
        if (_suggested_engine >= 0 && _suggested_engine <= 2)
            TracePrintf("QfxManager::QfxManager suggested engine: %s", kNames[_suggested_engine]);
        _suggested_engine = 0;
    }
}

QfxManager::~QfxManager() {
    if (_entry) {
        _slot.Release(_entry);
        _entry(kShutDown, nullptr);
    }
    if (_engine) FreeLibrary(static_cast<HMODULE>(_engine));
}

bool QfxManager::LoadEngine(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    _engine = const_cast<void*>(static_cast<const void*>(module));
    auto entry = reinterpret_cast<EntryFunction>(GetProcAddress(module, kEntryName));
    if (!entry) return false;
    _entry = entry;
    return _entry(kInitialise, nullptr) != 0;
}

bool QfxManager::ListCategories(std::vector<QfxCategoryRecord>* records, int& count) {
    count = 0;
    if (!_entry) return false;
    int32_t number = 0;
    if (!_entry(kCategoryCount, &number)) return false;
    count = std::max(0, number);
    if (!records) return true;
    records->clear();
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        QfxCategoryRecord record;
        record.index = i;
        ok = GetCategoryInfo(record) && ok;
        records->push_back(record);
    }
    return ok;
}

bool QfxManager::GetCategoryInfo(QfxCategoryRecord& record) {
    if (!_entry) return false;
    char buffer[kNameBufferSize] = {};
    CategoryBlock block;
    block.index = record.index;
    block.name = buffer;
    if (!_entry(kCategoryInfo, &block)) return false;
    record.name = CopyText(block.name);
    record.effect_count = std::max(0, block.effect_count);
    return true;
}

bool QfxManager::GetEffectInfo(QfxEffectRecord& record) {
    if (!_entry) return false;
    char buffer[kNameBufferSize] = {};
    EffectInfoBlock block;
    block.category = record.category;
    block.effect = record.effect;
    block.name = buffer;
    if (!_entry(kEffectInfo, &block)) return false;
    record.name = CopyText(block.name);
    return true;
}

bool QfxManager::FindEffect(const std::string& name, int& category, std::string& category_name, int& effect) {
    int count = 0;
    if (!ListCategories(nullptr, count)) return false;
    for (int c = 0; c < count; ++c) {
        QfxCategoryRecord info;
        info.index = c;
        if (!GetCategoryInfo(info)) return false;
        for (int e = 0; e < info.effect_count; ++e) {
            QfxEffectRecord record;
            record.category = c;
            record.effect = e;
            if (!GetEffectInfo(record)) return false;
            if (record.name == name) {
                category = c;
                category_name = info.name.substr(0, kNameBufferSize - 1);
                effect = e;
                return true;
            }
        }
    }
    return false;
}

bool QfxManager::SendAspect() {
    Settings* settings = GetSettings();
    const int32_t aspect = settings && settings->IsWideScreen() ? 1 : 0;
    if (aspect == _last_aspect) return true;
    AspectBlock block;
    block.x = aspect ? 16 : 4;
    block.y = aspect ? 9 : 3;
    if (!_entry || !_entry(kAspect, &block)) return false;
    _last_aspect = aspect;
    return true;
}

bool QfxManager::RenderTransition(const std::string& effect_name, const uint8_t* parameters, size_t size,
                                  Dib* destination, const Dib* from, const Dib* to, int selector, double rate,
                                  double seconds, double progress, int quality) {
    std::lock_guard guard(_lock);
    if (!_entry) return false;
    _slot.Ensure(_entry, effect_name, parameters, size);
    if (_slot.block.kind == kSlotEmpty || !_slot.block.parameters || !destination || !destination->IsValid())
        return false;
    RefPtr<Dib> black;
    auto black_picture = [&]() -> const Dib* {
        if (!black) {
            black = new Dib(destination->Width(), destination->Height(), destination->BitCount());
            if (black->IsValid()) std::memset(black->Bits(), 0, black->ImageSize());
        }
        return black.Get();
    };
    if (!from) from = black_picture();
    if (!to) to = black_picture();
    RenderBlock block;
    block.slot = _slot.block;
    block.rate = static_cast<int32_t>(rate * 1000);
    block.duration = static_cast<int32_t>(block.rate * seconds);
    block.position = static_cast<int32_t>(block.duration * progress);
    block.scale = 1000;
    block.from = Describe(from, selector);
    block.to = Describe(to, selector);
    block.destination = Describe(destination, selector);
    block.quality = quality;
    Settings* settings = GetSettings();
    int32_t mode = kRenderSoftware;
    if (settings && settings->GetQfxAccelerate() && destination->BitCount() == 24) mode = kRenderHardware;
    if (!SendAspect()) return false;
    const bool mode_set = _entry(kRenderMode, &mode) != 0;
    return mode_set && _entry(kRender, &block) != 0;
}

bool QfxManager::EditEffect(HWND__* parent, std::string& name, HGLOBAL& parameters, double rate, double seconds,
                            EditorCallback callback) {
    if (!_entry) return false;
    std::lock_guard guard(_lock);
    QfxEffectSlot temporary;
    {
        std::lock_guard slot_guard(temporary.slot_lock);
        temporary.Release(_entry);
        temporary.effect_name = name;
        temporary.block.effect_name = temporary.effect_name.c_str();
        temporary.block.kind = kSlotEditor;
        temporary.block.parameters = parameters;
        temporary.block.reserved = 0;
        temporary.owns_handle = false;
        if (!_entry(kSelectEffect, &temporary.block)) {
            temporary.Empty();
            return false;
        }
    }
    // The name may come from a project: the engine gets at most what its buffer holds.
    char buffer[kNameBufferSize] = {};
    std::memcpy(buffer, temporary.effect_name.c_str(), std::min(temporary.effect_name.size(), sizeof(buffer) - 1));
    EditorBlock block;
    block.slot = temporary.block;
    block.slot.effect_name = buffer;
    block.parent = parent;
    block.callback = callback;
    block.rate = static_cast<int32_t>(rate * 100);
    block.duration = static_cast<int32_t>(block.rate * seconds);
    block.scale = 100;
    if (!SendAspect() || !_entry(kEditEffect, &block)) {
        temporary.block.parameters = block.slot.parameters;
        temporary.Release(_entry);
        temporary.Empty();
        return false;
    }
    parameters = block.slot.parameters;
    buffer[kNameBufferSize - 1] = 0;
    name = buffer;
    // The edited data is the caller's now: nothing is released for it.
    temporary.block.parameters = nullptr;
    temporary.Empty();
    return true;
}

bool QfxManager::CreatePicon(int category, int effect, Dib* target) {
    if (!_entry || !target || !target->IsValid()) return false;
    Dib picture(target->Width(), target->Height(), 24);
    if (!picture.IsValid()) return false;
    char buffer[kNameBufferSize] = {};
    EffectInfoBlock block;
    block.category = category;
    block.effect = effect;
    block.name = buffer;
    block.picture.width = picture.Width();
    block.picture.height = picture.Height();
    block.picture.row_bytes = static_cast<int32_t>(picture.Stride());
    block.picture.first_row_offset = 0;
    block.picture.pixels = picture.Bits();
    block.picture.bit_depth = 24;
    if (!_entry(kEffectInfo, &block)) return false;
    DibScale(target, &picture, kScaleWholePicture);
    return true;
}

// ---- The application's instance ---------------------------------------------------------------

QfxManager* GetQfxManager(bool create) {
    std::lock_guard guard(g_manager_lock);
    if (!g_manager && create) g_manager = std::make_unique<QfxManager>();
    return g_manager.get();
}

void DeleteQfxManager() {
    std::unique_ptr<QfxManager> manager;
    {
        std::lock_guard guard(g_manager_lock);
        manager = std::move(g_manager);
    }
}

}  // namespace fw
