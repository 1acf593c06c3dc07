#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/interfaces/transition_engine.h"

struct HWND__;

namespace fw {

struct QfxCategoryRecord {
    int index = 0;
    std::string name;
    int effect_count = 0;
};

struct QfxEffectRecord {
    int category = 0;
    int effect = 0;
    std::string name;
};

// The engine's view of one selected effect: its name and parameter block. The engine sees the
// first four fields as one block.
struct QfxEffectSlot {
    transition_engine::EffectSlotBlock block;
    std::string effect_name;
    bool owns_handle = false;
    // Selected without parameter data: the engine supplied its defaults.
    bool engine_defaults = false;
    std::recursive_mutex slot_lock;

    bool Matches(const std::string& name, const uint8_t* data, size_t size) const;
    // Releases the selected effect; false (and the slot kept) when the engine refuses.
    bool Release(transition_engine::EntryFunction entry);
    bool Load(transition_engine::EntryFunction entry, const std::string& name, const uint8_t* data, size_t size);
    bool Ensure(transition_engine::EntryFunction entry, const std::string& name, const uint8_t* data, size_t size);
    void Empty();
};

// The program's side of the transition-effects engine: loads it, lists its categories and
// effects, renders frames and album pictures through it and runs its editor. One object, made on
// first use and deleted at shut-down. Without the engine every operation answers false or none.
//
// Rendering (the mixer's streaming thread), editing and selecting are serialised by one lock; the
// list and picture queries take none.
class QfxManager {
public:
    QfxManager();
    ~QfxManager();
    QfxManager(const QfxManager&) = delete;
    QfxManager& operator=(const QfxManager&) = delete;

    // Loads the module at `path`, binds its entry and initialises it. False when the module or
    // the entry is missing or initialisation fails (the module then stays loaded).
    bool LoadEngine(const std::string& path);
    bool HasEngine() const { return _entry != nullptr; }
    bool IsHardwareSuggested() const { return _suggested_engine == transition_engine::kHardwareOpenGl; }

    // The number of categories into `count`, and with `records` one record for each.
    bool ListCategories(std::vector<QfxCategoryRecord>* records, int& count);
    bool GetCategoryInfo(QfxCategoryRecord& record);
    bool GetEffectInfo(QfxEffectRecord& record);
    // The first effect of that exact name (case-sensitive).
    bool FindEffect(const std::string& name, int& category, std::string& category_name, int& effect);

    // One frame or field; `rate` in frames per second, `seconds` the transition's length.
    bool RenderTransition(const std::string& effect_name, const uint8_t* parameters, size_t size, Dib* destination,
                          const Dib* from, const Dib* to, int selector, double rate, double seconds, double progress,
                          int quality);
    // Runs the engine's editor; true when the user accepted, and then `name` and `parameters`
    // describe the edited effect (the handle is the caller's).
    bool EditEffect(HWND__* parent, std::string& name, HGLOBAL& parameters, double rate, double seconds,
                    transition_engine::EditorCallback callback);
    bool CreatePicon(int category, int effect, Dib* target);

    // Command 17 when the movie's aspect changed since it was last sent.
    bool SendAspect();

private:
    void* _engine = nullptr;
    transition_engine::EntryFunction _entry = nullptr;
    QfxEffectSlot _slot;
    int32_t _suggested_engine = 0;
    int32_t _last_aspect = -1;
    std::recursive_mutex _lock;
};

// The application's engine bridge; made when `create` is set and there is none yet.
QfxManager* GetQfxManager(bool create = true);
void DeleteQfxManager();

}  // namespace fw
