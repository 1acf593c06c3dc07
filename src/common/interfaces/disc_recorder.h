#pragma once

// What a dialog asks the disc-recording library's recorder object about its burners: a burner is
// found by its name and addressed by its index; a negative index is no burner.

#include <string>

namespace fw {

class DiscRecorderPort {
public:
    virtual ~DiscRecorderPort() = default;

    // The index of the burner with that name, or -1.
    virtual int GetBurnerIndexFromName(const std::string& name) = 0;
    // Whether the burner has a disc in and can be asked about it; `flags` 0 asks without waiting.
    virtual bool IsBurnerReady(int index, int flags) = 0;
    virtual bool IsDiscBlank(int index) = 0;
    virtual bool IsDiscErasable(int index) = 0;
    // Ejects the disc; false when the tray cannot be opened.
    virtual bool OpenBurnerTray(int index) = 0;
};

}  // namespace fw
