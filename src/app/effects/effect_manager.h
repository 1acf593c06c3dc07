#pragma once

// The registry of every effect the editor can apply. At start the manager creates the built-in
// plug-ins, loads the plug-in modules, and registers one EffectType for each effect they offer. It
// pools each type's plug-in instances by the processing filter that uses them, holds the effect
// being previewed while the user browses effects, and answers the plug-ins' callback.
//
// One manager a run; registration and collection run on the UI thread, instance requests also on
// streaming threads under the global effect lock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/interfaces/talverne_plugin.h"
#include "app/model/effect_registry.h"
#include "platform/graph/sync.h"
#include "platform/object/ref_ptr.h"

class CWnd;

namespace fw {

class Clip;
class Dib;
class EffectList;
class EffectUse;

// Effects the host knows by their GUIDs.
inline constexpr GUID kPanZoomEffect = MakeGuid("{FD2EED86-A94A-4231-8D97-860268981181}");
inline constexpr GUID kSpeedEffect = MakeGuid("{5D6F8575-7939-410C-9258-9373F58590F4}");
inline constexpr GUID kStrobeEffect = MakeGuid("{B6D75F07-8A21-4E7C-953A-8FF03F29E8C2}");
inline constexpr GUID kAudioDisplayEffect = MakeGuid("{67724551-0000-0000-0000-000000000000}");

// Where the audio display effect's output goes (any thread): a buffer of it and its start on the
// timeline, in 100-ns units. The effect tool installs its spectrum display when the program is
// loaded; without it the output goes nowhere.
using SpectrumFeed = void (*)(const float* buffer, int64_t start);
void InstallSpectrumFeed(SpectrumFeed feed);
inline constexpr GUID kNoiseReductionEffect = MakeGuid("{76549B5E-5B10-4098-AAC7-A69FA81B4546}");

// One plug-in object and the class it was created from (all zero for a built-in one).
struct PluginInst {
    GUID class_id{};
    ITalvernePlugin* plugin = nullptr;
};

// One pooled plug-in instance of a type.
struct EffectInst {
    void* owner = nullptr;  // the processing filter that uses it; null while free
    PluginHandle handle = 0;
    int input_width = 0, input_height = 0;    // from the first video input format
    int output_width = 0, output_height = 0;  // from the first video output format
    int editor_open = 0;                      // 1 while the plug-in's own editor shows it
};

// A control that the effect tool's editor made for a type. A window that another control of the
// list owns (a button of an icon tray) is only borrowed and is not deleted with the entry.
struct EffectControl {
    int id = 0;
    std::unique_ptr<CWnd> window;
    bool owned = true;
    EffectControl();
    EffectControl(int control_id, std::unique_ptr<CWnd> control);
    EffectControl(int control_id, CWnd* borrowed);
    EffectControl(EffectControl&&) noexcept;
    EffectControl& operator=(EffectControl&&) noexcept;
    ~EffectControl();
};

// One registered effect.
class EffectType {
public:
    EffectType(PluginInst* plugin, const GUID& id, std::string name, std::string group, int flags, int category);
    virtual ~EffectType();
    EffectType(const EffectType&) = delete;
    EffectType& operator=(const EffectType&) = delete;

    PluginInst* GetPluginRecord() const { return _plugin; }
    ITalvernePlugin* GetPlugin() const { return _plugin != nullptr ? _plugin->plugin : nullptr; }
    const GUID& GetGuid() const { return _guid; }
    const std::string& GetName() const { return _name; }
    const std::string& GetGroup() const { return _group; }
    int GetFlags() const { return _flags; }
    void SetFlags(int flags) { _flags = flags; }
    bool IsAudio() const { return (_flags & kEffectAudio) != 0; }
    int GetCategory() const { return _category; }
    const RefPtr<Dib>& GetIcon() const { return _icon; }
    void SetIcon(RefPtr<Dib> icon);
    std::vector<EffectControl>& Controls() { return _controls; }

    // An instance for `owner` (the IEffectProcess of the processing filter, or null): a free one or the owner's own whose cached frame sizes fit `input`
    // and `output` (video, `count` values each; either may be null), else a new one. Null when the
    // plug-in cannot make one. The shared instance is the one asked for with no owner and no format.
    EffectInst* GetInstance(void* owner, int media_kind, int count, const int32_t* input, const int32_t* output);
    // The owner of the instance with that handle, and the record in `record` when given; null when
    // none has it.
    void* FindInstanceByHandle(PluginHandle handle, EffectInst** record = nullptr) const;
    // The owner of the first instance whose owner holds `clip` (its processing interface says so).
    void* FindInstanceForClip(Clip* clip) const;
    // Frees every instance whose owner is `owner`.
    void ReleaseOwner(void* owner);
    // Destroys every instance in the plug-in and forgets them.
    void DestroyInstances();
    int InstanceCount() const { return static_cast<int>(_instances.size()); }
    const std::vector<std::unique_ptr<EffectInst>>& Instances() const { return _instances; }

    int _in_use = 0;  // the mark of instance collection

private:
    PluginInst* _plugin;
    GUID _guid;
    std::string _name;
    std::string _group;
    RefPtr<Dib> _icon;
    RefPtr<Dib> _second_picture;
    int _flags;
    std::vector<EffectControl> _controls;
    std::vector<std::unique_ptr<EffectInst>> _instances;
    int _category;
};

// What the manager needs of the rest of the program, so that it can run in a test with no window.
// The application's host reaches the movie, the effect tool and the preview graph.
class EffectHost {
public:
    virtual ~EffectHost() = default;
    // The effect tool's window (made when missing), for plug-in editors.
    virtual HWND GetEffectToolWindow() = 0;
    // The effect tool's current clip, without making the tool; null when none.
    virtual Clip* GetEffectToolClip() = 0;
    // Whether the preview graph lacks `type` on `clip`.
    virtual bool PreviewGraphLacksEffect(Clip* clip, EffectType* type) = 0;
    // Changes parameter `id` of the effect on the selected clips, undoably and without focus steps.
    virtual void ModifySelectedEffect(EffectType* type, int32_t id, const VARIANT& value) = 0;
    // The type of the use that the motion metadata's current capture request refers to.
    virtual EffectType* CaptureRequestType() = 0;

    // Analysis data of the motion metadata, for effects that consume or produce it.
    struct AnalysisData {
        const void* data = nullptr;
        int32_t size = 0;
        int32_t first = 0;
        int32_t length = 0;
    };
    // The record for a clip's source, analysis kind, first frame and length, made with those
    // parameters; none when there is none.
    virtual std::optional<AnalysisData> FindAnalysis(const std::string& path, const GUID& kind, int32_t first,
                                                     int32_t length, const std::vector<COleVariant>& params) = 0;
    // Whether no capture has been made yet for the pending request, and whether the request is for
    // the kind in `values` (0 to 3).
    virtual bool AnalysisCaptureWanted(const int32_t* values) = 0;
    // Stores what an effect produced for the pending request and marks the capture made.
    virtual void StoreAnalysis(const int32_t* values, int32_t first, int32_t length, const void* data, int32_t size,
                               const std::vector<COleVariant>& params, const std::string& path) = 0;
};

class EffectManager : public ITalvernePluginCallback, public EffectRegistry {
public:
    // Registers the built-in plug-ins (in this order; the manager deletes them at the end), then
    // loads the plug-in modules from the installation folder's "Plugins/", and installs itself as
    // the model's effect registry. `host` may be null: the callbacks that need it then fail.
    EffectManager(std::vector<TalvernePlugin*> built_in, EffectHost* host);
    virtual ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // Registers the effects of `plugin` under `class_id`; the manager keeps the plug-in.
    void RegisterPlugin(const GUID& class_id, ITalvernePlugin* plugin);

    // Lookups.
    EffectType* GetTypeAt(int index) const;
    EffectType* FindTypeByName(const std::string& name) const override;
    int IndexOfType(const GUID& id) const;
    int GetTypeCount() const { return static_cast<int>(_types.size()); }
    EffectType* GetPanZoomType();
    // The first clip of the movie's list in `track_filter` whose end lies after `time` (100 ns).
    Clip* FindClipAtTime(int64_t time, int track_filter) const;
    // Parameters 1, 2 and 0 of the clip's pan-and-zoom use (4, 5 and 3 with `end`); 1 on success.
    int GetPanZoomValues(Clip* clip, double* a, double* b, double* c, int end);

    // Instances. Collection takes the global effect lock: a render thread may run it.
    void ReleaseOwner(void* owner) override;
    void CollectUnusedInstances() override;
    // Destroys every plug-in instance of every effect (after a settings change; the preview is
    // released first, so no filter still uses one).
    void ReleaseInstances();

    // EffectRegistry: the model's questions, answered by the types' shared instances.
    EffectType* FindType(const GUID& id) override;
    EffectType* FindAnalysisProducer(const GUID& analysis) override;
    std::optional<EffectTypeFacts> Describe(const EffectType& type) override;
    bool HasInstance(const EffectType& type) override;
    std::optional<std::string> PresetName(const EffectType& type) override;
    bool ApplyPreset(const EffectType& type, const std::string& preset) override;
    std::optional<EffectParameterInfo> ParameterInfo(const EffectType& type, int index) override;
    std::optional<COleVariant> Parameter(const EffectType& type, int index) override;
    std::optional<std::vector<int32_t>> InputInfo(const EffectType& type, int pin, int input, int count) override;

    // The effect being previewed; null ends the preview.
    void SetPreviewEffect(EffectType* type);
    EffectList* GetPreviewList() const { return _preview_list.Get(); }
    EffectUse* GetPreviewUse() const { return _preview_use.Get(); }

    // Applies the clip's effects to a still picture in place.
    void ApplyEffectsToPicture(Dib* picture, Clip* clip);

    const RefPtr<Dib>& GetDefaultIcon() const { return _default_icon; }
    // A category's icon, 23 x 18 at every screen size: its cell of the skin's strip; null past the strip.
    RefPtr<Dib> IconCell(int category) const;
    EffectHost* GetHost() const { return _host; }
    // The application hands over its host once its windows exist; null takes it back.
    void SetHost(EffectHost* host) { _host = host; }

    // ITalvernePluginCallback. The manager lives for the run and counts no references.
    HRESULT QueryInterface(REFIID, void**) override { return 0; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT GetMainWindow(HWND* window) override;
    HRESULT GetPreviewFrame(GUID effect, PluginHandle instance, int reserved, int64_t position, BOOL* got,
                            int* count, int32_t* format, void** pixels) override;
    HRESULT Reserved5(int, int, int, int, int, int, int, int, int, int, int, int) override { return E_FAIL; }
    HRESULT GetParameterValue(GUID effect, int track_filter, int64_t time, int index, VARIANT* value) override;
    HRESULT SetParameterValue(GUID effect, int reserved, int32_t id, VARIANT value) override;

    // The category of a group text, by the category table.
    static int CategoryOfGroup(const std::string& group);

private:
    void LoadIconStrip();
    void LoadPluginModules();

    EffectHost* _host;
    std::vector<std::unique_ptr<EffectType>> _types;
    std::vector<std::unique_ptr<PluginInst>> _plugins;
    size_t _built_in_count = 0;
    RefPtr<EffectUse> _preview_use;
    RefPtr<Dib> _icon_strip;
    RefPtr<EffectList> _preview_list;
    RefPtr<Dib> _last_preview_picture;
    EffectType* _pan_zoom_type = nullptr;
    RefPtr<Dib> _default_icon;
};

// The run's manager: the installed one, else one made on first use with the built-in plug-ins and
// the program's host.
EffectManager* GetEffectManager();
// The application installs the manager it made; the previous one is deleted.
void InstallEffectManager(std::unique_ptr<EffectManager> manager);
// Deletes the run's manager.
void ShutDownEffectManager();

}  // namespace fw
