/*
 * Keeps the table of effect types and the plug-in instances behind them. The constructor registers
 * the built-in plug-ins and then those found in the plug-in folder, and each effect they offer
 * becomes a type with a name, a category and an icon. Work on a frame takes an instance from its
 * type, which makes one through the plug-in when none fits, and ReleaseOwner gives it back.
 * Streaming threads share the instances, so the manager frees them under the effect lock. Plug-ins
 * call back into the manager, which turns to the host for the tool, its clip and the preview
 * graph.
 */
#include "app/effects/effect_manager.h"

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/filters/audio/effect_process.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/media/files/media_file.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/skin.h"
#include "app/uikit/window_texts.h"
#include "common/bitmap/dib.h"
#include "platform/object/class_factory.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

constexpr uint32_t kEffectSkin = ids::kSkinToolEffect;
constexpr uint32_t kIconKey = 0xFFAA00;
// The marks of the strip's cells, one a category from the first.
constexpr const char* kIconCellLayer = "Category icon reference";
constexpr uint32_t kFirstIconCellKey = 0xA00000;
constexpr int kIconWidth = 23;
constexpr int kIconHeight = 18;
constexpr int kPreviewPosition = 99;
constexpr const char* kPluginFolder = "Plugins/";

// The class id serves twice: to ask the library for its class object, and as the plug-in's
// identity in the table.
struct PluginModule {
    const char* file;
    GUID class_id;
};
const PluginModule kPluginModules[] = {
    {"AudioPluginBridge.dll", MakeGuid("{64684230-BCC6-4C30-89AA-D4CEDA0DC948}")},
    {"OvixRack.dll", MakeGuid("{5581A411-CC37-4B85-B97E-91902B8B159F}")},
    {"DemoFxModule.dll", MakeGuid("{B386AC40-1434-449C-AE4B-E866BD8A7333}")},
};

// The category table: a group text that equals the translated string gets that category.
struct CategoryEntry {
    // Used when `text` is null; otherwise `text` is compared and the id is ignored.
    uint32_t string_id;
    const char* text;
    int category;
};
// The first match wins, so order matters if two translations are alike. The number is also the
// icon's cell in the strip, counted from 0, which is why colour balance and sound, both 2, share a
// picture.
const CategoryEntry kCategories[] = {
    {ids::kEffectGroupStyle, nullptr, 1},        {ids::kEffectGroupColourBalance, nullptr, 2},
    {ids::kEffectGroupTime, nullptr, 3},         {ids::kEffectGroupMotion, nullptr, 4},
    {ids::kEffectGroupFun, nullptr, 5},          {ids::kEffectGroupSound, nullptr, 2},
    {ids::kEffectGroupCleaning, nullptr, 6},     {0, "Larkmoor FX", 8},
    {0, "VST", 9},
};

// The types whose uses are not counted as listed effects of a clip.
bool IsUnlistedEffect(const GUID& id) {
    return id == kSpeedEffect || id == kStrobeEffect || id == kAudioDisplayEffect;
}

std::string Translate(const std::string& text) {
    return window_texts::TranslateString(text, 0);
}

std::string ResourceText(uint32_t id) {
    return Translate(AString::LoadResourceString(id));
}

// The four values are the GUID's 16 bytes as they lie in little-endian memory, so the second
// value's low half is Data2 and its high half Data3.
GUID GuidFromValues(const int32_t* values) {
    GUID id{};
    id.Data1 = uint32_t(values[0]);
    id.Data2 = uint16_t(uint32_t(values[1]) & 0xFFFF);
    id.Data3 = uint16_t(uint32_t(values[1]) >> 16);
    std::memcpy(id.Data4, &values[2], 4);
    std::memcpy(id.Data4 + 4, &values[3], 4);
    return id;
}

// Guards the slot that holds the manager. What is inside the manager is guarded by the effect lock
// instead.
std::mutex& ManagerLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<EffectManager>& ManagerSlot() {
    // The lock is made first, so that it outlives the manager at exit.
    GetEffectLock();
    static std::unique_ptr<EffectManager> manager;
    return manager;
}

EffectRegistry* MakeRunManager() {
    return GetEffectManager();
}

// The model asks for effect types before anything else names the manager.
const bool kMakerSet = (SetEffectRegistryMaker(&MakeRunManager), true);

}  // namespace

EffectControl::EffectControl() = default;
EffectControl::EffectControl(int control_id, std::unique_ptr<CWnd> control) : id(control_id), window(std::move(control)) {}
// A borrowed window sits in the same unique_ptr as an owned one; the false flag makes the
// destructor let it go instead of deleting it.
EffectControl::EffectControl(int control_id, CWnd* borrowed) : id(control_id), window(borrowed), owned(false) {}
// The moved-from object is left with a null window, so its destructor deletes nothing whatever its
// flag says.
EffectControl::EffectControl(EffectControl&& other) noexcept
    : id(other.id), window(std::move(other.window)), owned(other.owned) {}
EffectControl& EffectControl::operator=(EffectControl&& other) noexcept {
    if (this != &other) {
        // Assigning to the unique_ptr deletes what it holds, so a borrowed window has to be let go
        // first.
        if (!owned)
            (void)window.release();
        id = other.id;
        window = std::move(other.window);
        owned = other.owned;
    }
    return *this;
}
EffectControl::~EffectControl() {
    if (!owned)
        (void)window.release();
}

// EffectType ---------------------------------------------------------------------------------------

EffectType::EffectType(PluginInst* plugin, const GUID& id, std::string name, std::string group, int flags,
                       int category)
    : _plugin(plugin), _guid(id), _name(std::move(name)), _group(std::move(group)), _flags(flags),
      _category(category) {}

EffectType::~EffectType() = default;

void EffectType::SetIcon(RefPtr<Dib> icon) {
    _icon = std::move(icon);
}

// Looks through the held instances for one that fits and otherwise has the plug-in make one; null
// means there is no plug-in or it failed. Both format arrays carry the width at 1 and the height
// at 2. The result stays the type's property: it survives growth of the list, being allocated on
// its own, but not DestroyInstances.
EffectInst* EffectType::GetInstance(void* owner, int media_kind, int count, const int32_t* input,
                                    const int32_t* output) {
    auto sizes_fit = [&](const EffectInst& instance) {
        // With an output format given, the output size alone decides and the input size is not
        // compared.
        if (output != nullptr)
            return instance.output_width == output[1] && instance.output_height == output[2];
        return instance.input_width == input[1] && instance.input_height == input[2];
    };
    auto cache_sizes = [&](EffectInst& instance) {
        instance.input_width = input[1];
        instance.input_height = input[2];
        if (output != nullptr) {
            instance.output_width = output[1];
            instance.output_height = output[2];
        }
    };

    EffectInst* taken = nullptr;
    bool candidates = false;
    for (const auto& held : _instances) {
        EffectInst& instance = *held;
        if (!candidates)
            candidates = owner == nullptr || instance.owner == nullptr || instance.owner == owner;
        if (!candidates)
            continue;
        if (input == nullptr || count < 1) {
            taken = &instance;
        } else if (media_kind == kPluginVideo && count > 2) {
            // A width of 0 stands for an instance whose sizes are not set yet, as after a call
            // without formats. It takes on the sizes of this request, and later requests have to
            // match them.
            if (instance.input_width == 0) {
                cache_sizes(instance);
                taken = &instance;
            } else if (sizes_fit(instance)) {
                taken = &instance;
            }
        } else if (media_kind == kPluginAudio) {
            // Sound has no picture size to compare.
            taken = &instance;
        }
        if (taken != nullptr)
            break;
    }
    if (taken != nullptr) {
        // An instance without an owner goes to the first caller that names one. A null owner
        // leaves it free for the next.
        if (taken->owner == nullptr)
            taken->owner = owner;
        return taken;
    }

    ITalvernePlugin* plugin = GetPlugin();
    if (plugin == nullptr)
        return nullptr;
    PluginHandle handle = 0;
    if (FAILED(plugin->CreateInstance(_guid, &handle)))
        return nullptr;
    auto made = std::make_unique<EffectInst>();
    made->owner = owner;
    made->handle = handle;
    if (input != nullptr && count > 2 && media_kind == kPluginVideo)
        cache_sizes(*made);
    _instances.push_back(std::move(made));
    return _instances.back().get();
}

// Returns the owner, which may be null although the handle was found; only `record` tells an
// unowned instance from an unknown handle. GetPreviewFrame relies on this.
void* EffectType::FindInstanceByHandle(PluginHandle handle, EffectInst** record) const {
    for (const auto& instance : _instances) {
        if (instance->handle == handle) {
            if (record != nullptr)
                *record = instance.get();
            return instance->owner;
        }
    }
    if (record != nullptr)
        *record = nullptr;
    return nullptr;
}

void* EffectType::FindInstanceForClip(Clip* clip) const {
    for (const auto& instance : _instances) {
        // Owners are kept as void pointers and read back as IEffectProcess, so a caller of
        // GetInstance has to pass a pointer of exactly that interface type. With another base of
        // the same object the cast would yield a wrong address.
        auto* process = static_cast<IEffectProcess*>(instance->owner);
        if (process != nullptr && process->CoversClip(clip) == S_OK)
            return instance->owner;
    }
    return nullptr;
}

// The instance stays in the list with its sizes, ready to be taken again. The lock is the caller's
// business; the manager's ReleaseOwner holds it.
void EffectType::ReleaseOwner(void* owner) {
    for (const auto& instance : _instances)
        if (instance->owner == owner)
            instance->owner = nullptr;
}

// The plug-in destroys its side first, while the handles are still known. Pointers got from
// GetInstance are dead afterwards, so the manager calls this under the effect lock.
void EffectType::DestroyInstances() {
    if (ITalvernePlugin* plugin = GetPlugin())
        for (const auto& instance : _instances)
            plugin->DestroyInstance(instance->handle);
    _instances.clear();
}

// EffectManager ------------------------------------------------------------------------------------

EffectManager::EffectManager(std::vector<TalvernePlugin*> built_in, EffectHost* host) : _host(host) {
    // Comes before the first plug-in, because RegisterPlugin cuts each type's icon out of the
    // strip.
    LoadIconStrip();
    _preview_list = new EffectList;
    for (TalvernePlugin* plugin : built_in) {
        if (plugin == nullptr)
            continue;
        plugin->SetHostCallback(this);
        RegisterPlugin(GUID{}, plugin);
        // The destructor recognises built-in plug-ins by their place among the first entries of
        // the plug-in table. So they have to be registered before the modules, and a null entry
        // must not be counted.
        ++_built_in_count;
    }
    LoadPluginModules();
    _default_icon = IconCell(0);
    // Last, so that the model finds a complete table once it reaches this manager.
    SetEffectRegistry(this);
}

EffectManager::~EffectManager() {
    // A newer manager may have registered itself already: InstallEffectManager destroys the old
    // one after the new one was made. Clearing the registry without this check would cut off the
    // successor.
    if (GetEffectRegistry() == this)
        SetEffectRegistry(nullptr);
    {
        CAutoLock lock(&GetEffectLock());
        if (_preview_use && _preview_list && _preview_list->GetCount() > 0)
            _preview_list->RemoveAt(0);
        _preview_use = nullptr;
        _preview_list = nullptr;
        // Types go before plug-ins, since DestroyInstances still calls into the plug-in.
        for (const auto& type : _types) {
            type->Controls().clear();
            type->DestroyInstances();
        }
        _types.clear();
    }
    for (size_t i = 0; i < _plugins.size(); ++i) {
        ITalvernePlugin* plugin = _plugins[i]->plugin;
        if (plugin == nullptr)
            continue;
        plugin->Release();
        // The built-in plug-ins count no references: the manager owns them.
        if (i < _built_in_count)
            delete static_cast<TalvernePlugin*>(plugin);
    }
    _plugins.clear();
    _last_preview_picture = nullptr;
}

// Each early return leaves the strip null. IconCell then answers null, and effects are registered
// without a picture.
void EffectManager::LoadIconStrip() {
    Skin skin;
    if (!skin.Load(kEffectSkin))
        return;
    RefPtr<Dib> strip = new Dib;
    if (!skin.GetWindowImage("Icon", kIconKey, *strip, 32, false) || !strip->IsValid() || strip->Width() <= 0)
        return;
    if (strip->Width() == kIconWidth) {
        _icon_strip = strip;
        return;
    }
    // The skins of other screen sizes draw the strip larger, down by a factor of their own (1280 x
    // 1024 is taller than 1024 x 768 is wide): the marks of the first two cells give a cell's height
    // at this size. Its cells are brought back to the icons' own size, cell by cell.
    int cells = 0;
    RECT first{}, second{};
    // A strip 252 high with marks 28 apart has 252 / 28 = 9 cells. Rounding absorbs a pixel lost
    // in scaling, and the test on the tops keeps the divisor above zero.
    if (skin.GetLayerRect(kIconCellLayer, kFirstIconCellKey, first) &&
        skin.GetLayerRect(kIconCellLayer, kFirstIconCellKey + 1, second) && second.top > first.top)
        cells = int(std::lround(double(strip->Height()) / (second.top - first.top)));
    // Without usable marks the count comes from the proportions: a strip 46 wide and 324 high
    // gives 324 * 23 / (46 * 18) = 9. At least one cell is assumed, so the fitted picture has a
    // height.
    if (cells < 1)
        cells = std::max(1, int(std::lround(double(strip->Height()) * kIconWidth / (strip->Width() * kIconHeight))));
    RefPtr<Dib> fitted = new Dib(kIconWidth, kIconHeight * cells, 32);
    if (!fitted->IsValid())
        return;
    for (int y = 0; y < fitted->Height(); ++y) {
        // Takes the nearest source row at or above the exact place, without blending: for a height
        // of 252 brought down to 162, row 100 reads 100 * 252 / 162 = 155.
        const int from_y = std::min(strip->Height() - 1, y * strip->Height() / fitted->Height());
        for (int x = 0; x < kIconWidth; ++x) {
            const int from_x = std::min(strip->Width() - 1, x * strip->Width() / kIconWidth);
            // Four bytes are one pixel, as both pictures are 32 bits deep.
            std::memcpy(fitted->PixelAddress(x, y), strip->PixelAddress(from_x, from_y), 4);
        }
    }
    _icon_strip = fitted;
}

RefPtr<Dib> EffectManager::IconCell(int category) const {
    if (!_icon_strip)
        return nullptr;
    RefPtr<Dib> icon = new Dib(kIconWidth, kIconHeight, 32);
    if (!icon->IsValid())
        return nullptr;
    const POINT from{0, category * kIconHeight};
    // Category 2 occupies rows 36 to 53 and so needs a strip at least 54 high. A category beyond
    // the strip gets no icon.
    if ((category + 1) * kIconHeight > _icon_strip->Height())
        return nullptr;
    icon->Copy(_icon_strip.Get(), nullptr, &from);
    return icon;
}

void EffectManager::LoadPluginModules() {
    // Without settings the folder stays empty and the modules are looked for relative to the
    // current path.
    const Settings* settings = GetSettings();
    std::string folder = settings != nullptr ? settings->GetInstallFolder() : std::string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += kPluginFolder;
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    for (const PluginModule& module : kPluginModules) {
        // A module that is absent, has no entry point or refuses its class is passed over, and the
        // others still load. The handle is not freed, since the plug-in's code has to stay loaded
        // while its object lives.
        HMODULE library = LoadLibraryA((folder + module.file).c_str());
        if (library == nullptr)
            continue;
        auto entry = reinterpret_cast<GetClassObject>(GetProcAddress(library, "DllGetClassObject"));
        if (entry == nullptr)
            continue;
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(entry(module.class_id, IClassFactory::kIid, reinterpret_cast<void**>(&factory))) &&
            factory != nullptr) {
            ITalvernePlugin* plugin = nullptr;
            if (SUCCEEDED(factory->CreateInstance(nullptr, IID_ITalvernePlugin, reinterpret_cast<void**>(&plugin))) &&
                plugin != nullptr) {
                plugin->SetHostCallback(this);
                RegisterPlugin(module.class_id, plugin);
            }
        }
        // Just the factory is given back. The reference on the plug-in is kept until the manager's
        // destructor releases it.
        if (factory != nullptr)
            factory->Release();
    }
}

int EffectManager::CategoryOfGroup(const std::string& group) {
    // Both sides are compared in translated form, so a plug-in's group text can match whatever
    // language is in use.
    const std::string translated = Translate(group);
    for (const CategoryEntry& entry : kCategories) {
        const std::string text = entry.text != nullptr ? Translate(entry.text) : ResourceText(entry.string_id);
        if (translated == text)
            return entry.category;
    }
    // The first cell of the strip, the same one that serves as the default icon.
    return 0;
}

void EffectManager::RegisterPlugin(const GUID& class_id, ITalvernePlugin* plugin) {
    auto record = std::make_unique<PluginInst>();
    record->class_id = class_id;
    record->plugin = plugin;
    // Each type keeps this raw pointer. It stays good while the plug-in table grows, because the
    // record itself does not move.
    PluginInst* owner = record.get();
    _plugins.push_back(std::move(record));

    // The plug-in states no count; its first failing index ends the list. A plug-in that succeeds
    // for any index would keep this loop running.
    for (int index = 0;; ++index) {
        GUID id{};
        char name[kPluginTextSize] = {};
        char group[kPluginTextSize] = {};
        PluginIcon icon;
        int flags = 0;
        if (FAILED(plugin->GetEffectInfo(index, LCID(0x0409), &id, name, group, &icon, &flags)))
            break;
        // Ends the texts even if the plug-in filled the buffers to the last character.
        name[kPluginTextSize - 1] = group[kPluginTextSize - 1] = '\0';
        std::string type_name = Translate(name);
        std::string type_group = Translate(group);
        // Takes the plug-in's own text, not `type_group`, because CategoryOfGroup does the
        // translating itself.
        const int category = CategoryOfGroup(group);
        if (type_name.empty())
            type_name = ResourceText(ids::kEffectUnnamed);
        if (type_group.empty())
            type_group = ResourceText(ids::kEffectGroupOther);
        if ((flags & kEffectNotOffered) != 0)
            continue;
        // The manager decides this flag, whatever the plug-in reported. Unlisted types are still
        // registered and can be found by id.
        flags |= kEffectListed;
        if (IsUnlistedEffect(id))
            flags &= ~kEffectListed;
        auto type = std::make_unique<EffectType>(owner, id, std::move(type_name), std::move(type_group), flags, category);
        type->SetIcon(IconCell(category));
        _types.push_back(std::move(type));
    }
}

// If two plug-ins bring the same id, the one registered first is found, so a built-in effect takes
// precedence over a module's.
EffectType* EffectManager::FindType(const GUID& id) {
    for (const auto& type : _types)
        if (type->GetGuid() == id)
            return type.get();
    return nullptr;
}

EffectType* EffectManager::GetTypeAt(int index) const {
    return index >= 0 && index < int(_types.size()) ? _types[size_t(index)].get() : nullptr;
}

EffectType* EffectManager::FindTypeByName(const std::string& name) const {
    for (const auto& type : _types)
        if (type->GetName() == name)
            return type.get();
    return nullptr;
}

int EffectManager::IndexOfType(const GUID& id) const {
    for (size_t i = 0; i < _types.size(); ++i)
        if (_types[i]->GetGuid() == id)
            return int(i);
    return -1;
}

EffectType* EffectManager::GetPanZoomType() {
    // A hit is kept, as types live as long as the manager; a miss is looked up again at the next
    // call.
    if (_pan_zoom_type == nullptr)
        _pan_zoom_type = FindType(kPanZoomEffect);
    return _pan_zoom_type;
}

EffectType* EffectManager::FindAnalysisProducer(const GUID& analysis) {
    for (const auto& type : _types) {
        if ((type->GetFlags() & kEffectAnalysisProducer) == 0 || type->GetPlugin() == nullptr)
            continue;
        // Output pins can be asked of an instance only, so one is made here if the type holds
        // none.
        EffectInst* shared = type->GetInstance(nullptr, 0, 0, nullptr, nullptr);
        if (shared == nullptr)
            continue;
        // Pins count from 1, and the first failing one ends the list.
        for (int pin = 1;; ++pin) {
            int32_t values[kAnalysisFormatValues] = {};
            int count = kAnalysisFormatValues;
            if (FAILED(type->GetPlugin()->GetOutputInfo(shared->handle, 0, pin, nullptr, nullptr, &count, values)))
                break;
            // The kind lies in values 1 to 4; value 0 is not part of it.
            if (GuidFromValues(values + 1) == analysis)
                return type.get();
        }
    }
    return nullptr;
}

Clip* EffectManager::FindClipAtTime(int64_t time, int track_filter) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (list == nullptr)
        return nullptr;
    ClipIterator clips(*list, track_filter);
    for (Clip* clip = clips.First(); clip != nullptr; clip = clips.Next()) {
        const int64_t end = clip->GetStart(false).ToReferenceTime() + clip->GetDuration(false).ToReferenceTime();
        // The first clip in the iterator's order that ends after the time; its start is not
        // compared. With clips at 0 to 100 and 150 to 200, both 100 and 120 give the second.
        if (end > time)
            return clip;
    }
    return nullptr;
}

int EffectManager::GetPanZoomValues(Clip* clip, double* a, double* b, double* c, int end) {
    EffectType* pan_zoom = GetPanZoomType();
    EffectList* list = clip != nullptr ? clip->GetEffectList() : nullptr;
    EffectUse* use = list != nullptr && pan_zoom != nullptr ? list->Find(pan_zoom) : nullptr;
    EffectKeyFrame* frame = use != nullptr ? use->GetFirstKeyFrame() : nullptr;
    if (frame == nullptr)
        return 0;
    // The key frame holds two triples, parameters 0 to 2 for the start and 3 to 5 for the end.
    // Within a triple `c` comes first: with `end` set, `c` is read from 3, `a` from 4 and `b` from
    // 5. RenderPanZoomStill writes the same order.
    const int first = end != 0 ? 3 : 0;
    EffectParam* pa = frame->GetParam(first + 1);
    EffectParam* pb = frame->GetParam(first + 2);
    EffectParam* pc = frame->GetParam(first);
    if (pa == nullptr || pb == nullptr || pc == nullptr)
        return 0;
    auto as_double = [](const EffectParam* param) {
        // Converted in a copy, so the stored parameter keeps its type. A value that cannot become
        // a double counts as 0.
        COleVariant value(*param->GetVariant());
        VariantChangeType(&value, &value, 0, VT_R8);
        return value.vt == VT_R8 ? value.dblVal : 0.0;
    };
    if (a != nullptr)
        *a = as_double(pa);
    if (b != nullptr)
        *b = as_double(pb);
    if (c != nullptr)
        *c = as_double(pc);
    return 1;
}

// An owner has to call this before it goes away, because GetPreviewFrame and FindInstanceForClip
// call through the stored pointer.
void EffectManager::ReleaseOwner(void* owner) {
    CAutoLock lock(&GetEffectLock());
    for (const auto& type : _types)
        type->ReleaseOwner(owner);
}

void EffectManager::CollectUnusedInstances() {
    // Streaming threads take instances under the lock; none may go while a frame uses it.
    CAutoLock lock(&GetEffectLock());
    // Marks the types that clips, the preview or the host's capture still need; the loop at the
    // end sweeps the rest.
    auto mark = [](EffectType* type) {
        if (type != nullptr)
            type->_in_use = 1;
    };
    if (ClipList* list = Movie::GetCurrentClipList()) {
        ClipIterator clips(*list, -1);
        for (Clip* clip = clips.First(); clip != nullptr; clip = clips.Next()) {
            if (EffectList* effects = clip->GetEffectList())
                for (int i = 0; i < effects->GetCount(); ++i)
                    if (EffectUse* use = effects->GetAt(i))
                        mark(use->GetType());
        }
    }
    if (_preview_use)
        mark(_preview_use->GetType());
    if (_host != nullptr)
        mark(_host->CaptureRequestType());
    for (const auto& type : _types) {
        // An unmarked type loses its instances but stays registered, and GetInstance makes a new
        // one when it is needed again.
        if (type->_in_use == 0)
            type->DestroyInstances();
        // Cleared for the next run, which relies on each mark starting at 0.
        type->_in_use = 0;
    }
}

// Unlike CollectUnusedInstances this spares nothing, so no caller may go on using an instance it
// took earlier.
void EffectManager::ReleaseInstances() {
    CAutoLock lock(&GetEffectLock());
    for (const auto& type : _types) type->DestroyInstances();
}

// The preview list holds one use at most: the old one is taken out before the new one goes in, and
// null just empties it.
void EffectManager::SetPreviewEffect(EffectType* type) {
    if (_preview_use) {
        CAutoLock lock(&GetEffectLock());
        _preview_use = nullptr;
        if (_preview_list->GetCount() > 0)
            _preview_list->RemoveAt(0);
    }
    if (type != nullptr) {
        RefPtr<EffectUse> use = new EffectUse(type);
        _preview_use = use;
        _preview_list->Insert(use.Get(), kPreviewPosition);
    }
}

void EffectManager::ApplyEffectsToPicture(Dib* picture, Clip* clip) {
    if (picture == nullptr || !picture->IsValid() || clip == nullptr)
        return;
    // Values not set below stay 0. GetPreviewFrame fills the same layout, so a change here belongs
    // there too.
    int32_t format[kVideoFormatValues] = {};
    format[1] = picture->Width();
    format[2] = picture->Height();
    format[3] = picture->BitCount() == 32 ? 1 : 0;
    format[4] = int32_t(picture->Stride());
    const int field_mode = picture->GetUserValue();
    // A picture 576 high with field mode 1 gets 1 here and 0 in value 12; with mode 0 it is the
    // other way round.
    format[5] = picture->Height() > 288 && field_mode != 0 ? 1 : 0;
    const bool wide = clip->GetAsset() != nullptr && clip->GetAsset()->IsWidescreen();
    format[6] = wide ? 16 : 4;
    format[7] = wide ? 9 : 3;
    // The rate in thousandths: 25 frames a second become 25000.
    format[8] = int32_t(Timecode::GetVideoRate() * 1000);
    format[12] = field_mode != 1 ? 1 : 0;
    clip->GetEffectList(true)->Process(0, 0, 0, 0, picture->Bits(), nullptr, nullptr, clip, kVideoFormatValues,
                                       format);
}

// The registry's questions.

std::optional<EffectTypeFacts> EffectManager::Describe(const EffectType& type) {
    EffectTypeFacts facts;
    facts.id = type.GetGuid();
    // Built-in plug-ins were registered with a zero class id and report that.
    facts.plugin_class = type.GetPluginRecord() != nullptr ? type.GetPluginRecord()->class_id : GUID{};
    facts.flags = uint32_t(type.GetFlags());
    facts.name = type.GetName();
    facts.group = type.GetGroup();
    return facts;
}

bool EffectManager::HasInstance(const EffectType& type) {
    // More than a query: if the type holds no instance, this makes one, so true means the plug-in
    // could supply it. The cast is needed because GetInstance changes the list.
    return const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr) != nullptr;
}

std::optional<std::string> EffectManager::PresetName(const EffectType& type) {
    EffectInst* shared = const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr);
    if (shared == nullptr)
        return std::nullopt;
    char name[kPluginTextSize] = {};
    if (FAILED(type.GetPlugin()->GetPresetName(shared->handle, 0, name, 0, 0)))
        return std::nullopt;
    name[kPluginTextSize - 1] = '\0';
    return std::string(name);
}

bool EffectManager::ApplyPreset(const EffectType& type, const std::string& preset) {
    // Without owner and formats the first held instance is taken. Parameter asks the same way and
    // so reads what the preset set, as long as the instances are not destroyed in between.
    EffectInst* shared = const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr);
    return shared != nullptr && SUCCEEDED(type.GetPlugin()->ApplyPreset(shared->handle, preset.c_str()));
}

std::optional<EffectParameterInfo> EffectManager::ParameterInfo(const EffectType& type, int index) {
    EffectInst* shared = const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr);
    if (shared == nullptr)
        return std::nullopt;
    char name[kPluginTextSize] = {};
    char group[kPluginTextSize] = {};
    // The kind stays -1 if the plug-in succeeds without setting it.
    int kind = -1, flags = 0;
    COleVariant minimum, maximum, fallback, step;
    if (FAILED(type.GetPlugin()->GetParameterInfo(shared->handle, index, LCID(0x0409), name, group, &kind, &minimum,
                                                  &maximum, &fallback, &step, nullptr, &flags)))
        return std::nullopt;
    name[kPluginTextSize - 1] = group[kPluginTextSize - 1] = '\0';
    EffectParameterInfo info;
    info.name = name;
    info.group = group;
    info.fallback = fallback;
    info.flags = uint32_t(flags);
    info.kind = kind;
    info.minimum = minimum;
    info.maximum = maximum;
    info.step = step;
    return info;
}

std::optional<COleVariant> EffectManager::Parameter(const EffectType& type, int index) {
    EffectInst* shared = const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr);
    if (shared == nullptr)
        return std::nullopt;
    COleVariant value;
    if (FAILED(type.GetPlugin()->GetParameter(shared->handle, index, &value, nullptr)))
        return std::nullopt;
    return value;
}

std::optional<std::vector<int32_t>> EffectManager::InputInfo(const EffectType& type, int pin, int input, int count) {
    EffectInst* shared = const_cast<EffectType&>(type).GetInstance(nullptr, 0, 0, nullptr, nullptr);
    // A negative count would become a huge size in the vector below.
    if (shared == nullptr || count < 0)
        return std::nullopt;
    std::vector<int32_t> values(size_t(count), 0);
    // The plug-in may change this copy; the result still has `count` values, with 0 where nothing
    // was written.
    int asked = count;
    // `pin` is the stream and `input` the pin of the plug-in's table.
    if (FAILED(type.GetPlugin()->GetInputInfo(shared->handle, pin, input, nullptr, nullptr, &asked, values.data())))
        return std::nullopt;
    return values;
}

// The callback.

HRESULT EffectManager::GetMainWindow(HWND* window) {
    if (window == nullptr)
        return E_POINTER;
    *window = _host != nullptr ? _host->GetEffectToolWindow() : nullptr;
    // Having no window is no error: the caller gets null and S_OK.
    return S_OK;
}

HRESULT EffectManager::GetPreviewFrame(GUID effect, PluginHandle instance, int, int64_t position, BOOL* got,
                                       int* count, int32_t* format, void** pixels) {
    EffectType* type = FindType(effect);
    if (type == nullptr || type->IsAudio())
        return E_FAIL;
    EffectInst* record = nullptr;
    // The owner is the running process that uses the instance. It is null for an unowned instance,
    // while `record` is still set and gives the size for rendering below.
    auto* owner = static_cast<IEffectProcess*>(type->FindInstanceByHandle(instance, &record));
    Clip* clip = nullptr;
    if (owner != nullptr) {
        LONG size = 0;
        LONG words[kVideoFormatValues] = {};
        void* bits = nullptr;
        BOOL found = FALSE;
        // The frame the process has already cached is preferred. Failing that, its current clip or
        // else the tool's clip is read from the source.
        if (SUCCEEDED(owner->GetCachedFrame(type, position, &found, &size, words, &bits)) && found) {
            if (got != nullptr)
                *got = TRUE;
            if (pixels != nullptr)
                *pixels = bits;
            // Value 12 is the last one used, so a shorter array is left untouched; the call still
            // succeeds.
            if (format != nullptr && count != nullptr && *count > 12) {
                for (int i = 0; i < kVideoFormatValues; ++i)
                    format[i] = int32_t(words[i]);
                *count = kVideoFormatValues;
            }
            return S_OK;
        }
        owner->GetCurrentClip(&clip);
    }
    if (clip == nullptr && _host != nullptr)
        clip = _host->GetEffectToolClip();
    if (clip == nullptr)
        return E_FAIL;

    RefPtr<Dib> picture;
    int field_mode = 0;
    // The low 32 bits of the position are a signed offset from the mark-in point: mark-in 250 and
    // position 10 give sample 260.
    const int64_t sample = int64_t(clip->GetMarkIn().GetSamples()) + int32_t(position & 0xFFFFFFFF);
    if (MediaFile* file = clip->GetScene() != nullptr ? clip->GetMediaFile(false) : nullptr) {
        file->GetFrame(picture, unsigned(sample), nullptr, nullptr);
        field_mode = file->GetFieldMode();
    } else if (clip->GetAsset() != nullptr && clip->GetScene() == nullptr && !clip->IsTransition()) {
        // An asset without a scene is drawn at the instance's input size, which is unknown without
        // a record.
        if (record == nullptr)
            return E_FAIL;
        picture = clip->GetAsset()->Render(record->input_width, record->input_height, 24, 1.0, false);
    }
    if (!picture || !picture->IsValid())
        return E_FAIL;
    // The caller gets a bare pointer to the pixels, so the manager holds the picture. The pointer
    // lasts until the next call that gets this far replaces it.
    _last_preview_picture = picture;
    if (pixels != nullptr)
        *pixels = picture->Bits();
    if (got != nullptr)
        *got = TRUE;
    if (format != nullptr && count != nullptr && *count > 12) {
        const bool wide = clip->GetAsset() != nullptr && clip->GetAsset()->IsWidescreen();
        std::fill_n(format, kVideoFormatValues, 0);
        format[1] = picture->Width();
        format[2] = picture->Height();
        format[3] = picture->BitCount() == 32 ? 1 : 0;
        format[4] = int32_t(picture->Stride());
        format[5] = picture->Height() > 288 && field_mode != 0 ? 1 : 0;
        format[6] = wide ? 16 : 4;
        format[7] = wide ? 9 : 3;
        format[8] = int32_t(Timecode::GetVideoRate() * 1000);
        format[9] = int32_t(sample);
        format[12] = field_mode != 1 ? 1 : 0;
        *count = kVideoFormatValues;
    }
    return S_OK;
}

HRESULT EffectManager::GetParameterValue(GUID effect, int track_filter, int64_t time, int index, VARIANT* value) {
    EffectType* type = FindType(effect);
    Clip* clip = FindClipAtTime(time, track_filter);
    if (type == nullptr || clip == nullptr || clip->GetEffectList() == nullptr)
        return E_FAIL;
    if (_host == nullptr || _host->PreviewGraphLacksEffect(clip, type))
        return E_FAIL;
    EffectUse* use = clip->GetEffectList()->Find(type);
    // The value comes from the first key frame, whatever the time; a disabled use counts as not
    // there.
    EffectKeyFrame* frame = use != nullptr && use->IsEnabled() ? use->GetFirstKeyFrame() : nullptr;
    if (frame == nullptr || index < 0 || index >= frame->GetCount())
        return E_FAIL;
    if (value != nullptr) {
        // The caller's variant is treated as raw memory. Whatever it held is not freed, so it has
        // to be empty.
        VariantInit(value);
        VariantCopy(value, frame->GetParam(index)->GetVariant());
    }
    return S_OK;
}

HRESULT EffectManager::SetParameterValue(GUID effect, int, int32_t id, VARIANT value) {
    EffectType* type = FindType(effect);
    if (type != nullptr && _host != nullptr)
        _host->ModifySelectedEffect(type, id, value);
    // Reported even when the effect is unknown or there is no host, and the value is then dropped.
    return S_OK;
}

// The run's manager.

EffectManager* GetEffectManager() {
    // Held while the manager is built. The mutex is not recursive, so nothing the constructor
    // calls may come back through this function.
    std::lock_guard guard(ManagerLock());
    std::unique_ptr<EffectManager>& slot = ManagerSlot();
    // An installed manager is used as it is. After ShutDownEffectManager the next call here builds
    // a new one.
    if (!slot)
        slot = std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), GetAppEffectHost());
    return slot.get();
}

void InstallEffectManager(std::unique_ptr<EffectManager> manager) {
    std::lock_guard guard(ManagerLock());
    // The new manager has been the registry since its constructor ran. The old one is destroyed
    // here, under the lock.
    ManagerSlot() = std::move(manager);
}

void ShutDownEffectManager() {
    std::lock_guard guard(ManagerLock());
    ManagerSlot().reset();
}

// Changes the clip it is given: the framing is written into the clip's own pan-and-zoom use, and
// that stays after the call.
RefPtr<Dib> RenderPanZoomStill(Clip& clip, int width, int height, int bit_count, double scale, double x, double y) {
    EffectManager* manager = GetEffectManager();
    EffectType* pan_zoom = manager != nullptr ? manager->GetPanZoomType() : nullptr;
    if (pan_zoom == nullptr || width <= 0 || height <= 0 || (bit_count != 24 && bit_count != 32))
        return nullptr;
    EffectList* list = clip.GetEffectList(true);
    EffectUse* use = list->Find(pan_zoom);
    if (use == nullptr) {
        // A clip without a pan-and-zoom use loses its other effects first, so the picture shows
        // the framing alone.
        list->RemoveAll();
        use = list->Add(pan_zoom, 0).Get();
    }
    EffectKeyFrame* frame = use != nullptr ? use->GetFirstKeyFrame() : nullptr;
    if (frame == nullptr || frame->GetCount() < 6)
        return nullptr;
    // Start and end get the same framing, so there is no movement between them.
    const double framing[6] = {scale, x, y, scale, x, y};
    for (int i = 0; i < 6; ++i) {
        COleVariant value;
        value.vt = VT_R8;
        value.dblVal = framing[i];
        frame->GetParam(i)->SetValue(value);
    }
    RefPtr<Dib> picture = new Dib(width, height, bit_count);
    if (!picture->IsValid())
        return nullptr;
    manager->ApplyEffectsToPicture(picture.Get(), &clip);
    return picture;
}

}  // namespace fw
