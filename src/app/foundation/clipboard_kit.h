#pragma once

#include <string>
#include <vector>

#include "platform/object/types.h"

namespace fw {

// What the window-free code asks of the system's clipboard: the number of a named format and the
// data held in one. The window kit installs it when the program's code is loaded; while none is
// installed the clipboard cannot be read and no named format has a number.
class ClipboardKit {
public:
    virtual ~ClipboardKit() = default;
    // The same number for the same name, for as long as the program runs.
    virtual UINT RegisterFormat(const std::string& name) = 0;
    // False when the clipboard cannot be read; otherwise `bytes` is its data of `format`, empty
    // when it holds none.
    virtual bool Read(UINT format, std::vector<BYTE>& bytes) = 0;
};

// The window kit installs it; null takes it back. The object stays the caller's.
void SetClipboardKit(ClipboardKit* kit);

// 0 while no kit is installed.
UINT ClipboardFormat(const std::string& name);
// False while no kit is installed.
bool ReadClipboard(UINT format, std::vector<BYTE>& bytes);

}  // namespace fw
