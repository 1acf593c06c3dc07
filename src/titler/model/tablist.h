#pragma once

// A text field's tab stops: kinds and positions (percent of the field's width from its left
// edge), kept sorted, and the character decimal tabs align on.

#include <cstdint>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/klang/kval.h"

namespace fw::titler {

// Tab kinds; the same numbers are the codes of explicit tab letters.
enum : std::uint8_t { kTabKindLeft = 11, kTabKindCenter = 1, kTabKindRight = 2, kTabKindDecimal = 3 };

class TABLIST : public KOBJ {
    DECLARE_SERIAL(TABLIST)
    KOBJ_DECLARE_REGISTRATION
public:
    struct Stop {
        std::uint8_t kind = kTabKindLeft;
        double position = 0;
        bool operator==(const Stop&) const = default;
    };

    // No stops; the decimal character from the `decimal_tab` preference.
    TABLIST();
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    int IsEqual(KOBJ* other) override;
    // The `tablist` call that makes the list again.
    ACTION* MakeAction() override;
    // The current text field is laid out again.
    void Changed();
    void SetDecimalChar(std::uint32_t character);

    // Adds a stop in position order (after stops at the same position).
    void AddStop(std::uint8_t kind, double position);
    int GetCount() const { return static_cast<int>(_stops.size()); }
    const Stop& GetStop(int index) const { return _stops[std::size_t(index)]; }
    std::uint32_t DecimalChar() const { return _decimal; }

private:
    std::vector<Stop> _stops;
    std::uint32_t _decimal = '.';
};

// The editor's current tab list (made by "tablist" on first use) and its replacement.
TABLIST* GetCurrentTablist();
void SetCurrentTablist(TABLIST* tablist);
// The decimal character of new tab lists (the first character of the preference).
std::uint32_t DecimalTabPreference();
void SetDecimalTabPreference(std::uint32_t character);

// One heap K value, cleared when the holder goes.
class KVALPTR {
public:
    KVALPTR() : _value(new KVAL) {}
    explicit KVALPTR(KOBJ* object) : KVALPTR() { Set(object); }
    ~KVALPTR();
    KVALPTR(const KVALPTR&) = delete;
    KVALPTR& operator=(const KVALPTR&) = delete;

    void Set(KOBJ* object);
    void Set(const KVAL* value);
    void Set(std::int32_t value);
    void Set(double value);
    void Set(const char* text);
    KOBJ* Object() const;
    KVAL* Value() const { return _value; }

private:
    KVAL* _value;
};

// Gives `tablist`, `tab_set`, `tab_clear` and `@tablist` their handlers.
void InstallTabCommands();

}  // namespace fw::titler
