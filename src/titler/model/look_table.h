#pragma once

// The `look` command and the table of the 320 built-in looks that feed the look album: 40 pages
// of 8, each page one recipe of details in several colourings. Entry i has string id 4001 + i.

#include <string>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/look.h"

namespace fw::titler {

class LOOK_TABLE {
public:
    // Builds all looks at once.
    LOOK_TABLE();
    ~LOOK_TABLE();

    int GetCount() const { return kCount; }
    int GetPageSize() const { return kPageSize; }
    int GetPageCount() const { return kCount / kPageSize; }
    // The table's own look, or null out of range or when the entry's text gave no look.
    LOOK* GetLook(int index) const;
    KPTR<LOOK> CopyLook(int index) const;
    std::string GetName(int index) const;
    int IndexOfEqual(LOOK* look) const;
    int IndexOfSameShape(LOOK* look) const;
    int IndexOfName(const std::string& name) const;
    KPTR<LOOK> FindByName(const std::string& name) const;
    void Release();

    // The entry's K text (for inspection and the album's tools).
    static std::string EntryText(int index);
    static int StringId(int index) { return 4001 + index; }

    static constexpr int kCount = 320;
    static constexpr int kPageSize = 8;

private:
    std::vector<KPTR<LOOK>> _looks;
};

// The process's table, made on first use.
LOOK_TABLE& GetLookTable();

// Installs the `look` command.
void InstallLookHandler();

}  // namespace fw::titler
