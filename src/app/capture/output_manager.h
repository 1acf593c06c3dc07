#pragma once

#include <string>
#include <vector>

#include "app/capture/outputter.h"
#include "platform/archive/object.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The devices the finished movie can be played out through, as the installed hardware allows, and
// the one the user chose ("Make video device" in the settings). The make-video panel, the options
// page, the settings defaults and the movie playee ask it for the current device.
//
// The list holds the outputters' references, in the order the devices were found; the current
// outputter is a plain pointer into it. UI thread only.
class OutputManager : public CObject {
public:
    OutputManager() = default;
    OutputManager(const OutputManager&) = delete;
    OutputManager& operator=(const OutputManager&) = delete;

    // Empties the list and fills it again from the capture devices; no outputter is current after.
    void BuildList();
    // The current outputter, chosen on first use from the settings, the capture device's preference
    // and at last the screen; null only when there is no outputter at all.
    Outputter* GetOutputter();
    // Makes `outputter` current, remembers its type and hands it to the movie playee.
    void SetCurrent(Outputter* outputter);
    int GetCount() const { return static_cast<int>(_outputters.size()); }
    // Null for an index outside the list.
    Outputter* GetAt(int index) const;
    Outputter* FindByType(int type) const;
    // Exact, case-sensitive comparison.
    Outputter* FindByName(const std::string& name) const;
    // The current outputter's type, 0 without one.
    int GetCurrentType();

private:
    std::vector<RefPtr<Outputter>> _outputters;
    Outputter* _current = nullptr;
};

// Told of every change of the current outputter; the movie playee follows the choice through it.
using CurrentOutputterHandler = void (*)(Outputter* outputter);
void SetCurrentOutputterHandler(CurrentOutputterHandler handler);

// The application's output manager, made with its list on the first call.
OutputManager* GetOutputManager();
// The manager when it has been made, else null.
OutputManager* FindOutputManager();
// At exit (and between tests): the manager and its outputters go.
void DestroyOutputManager();

}  // namespace fw
