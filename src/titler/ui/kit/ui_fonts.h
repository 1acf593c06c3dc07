#pragma once

// The fonts of the editor's panels, buttons, captions and lists: chosen by the editor rather than
// the system's dialog fonts, so that panels look the same everywhere while still showing Central
// European, Cyrillic and East Asian texts. Made on first request, kept until the set is destroyed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/gdi.h"

namespace fw::titler {

class UiFontSet {
public:
    // The user's interface language (a 16-bit language identifier); without one given, the
    // system's.
    explicit UiFontSet(std::function<uint16_t()> language_getter = nullptr);
    ~UiFontSet();
    UiFontSet(const UiFontSet&) = delete;
    UiFontSet& operator=(const UiFontSet&) = delete;

    CFont* DialogFont();
    CFont* BoldDialogFont();
    CFont* LargeDialogFont();
    // For the heights 16, 15, 14, 13 and 12.
    CFont* ButtonFont(int height);
    static std::unique_ptr<CFont> MakeFont(const std::string& face, int height, bool bold, bool underline,
                                           bool italic);

    bool LargeFonts() const { return _large_fonts; }
    bool Japanese() const { return _japanese; }
    bool Korean() const { return _korean; }
    bool ChineseSimplified() const { return _chinese_simplified; }
    bool ChineseTraditional() const { return _chinese_traditional; }
    bool Polish() const { return _polish; }
    bool Czech() const { return _czech; }
    bool Russian() const { return _russian; }
    const std::string& FaceName() const { return _face; }

    // The system's interface language: from the environment's locale, as a language identifier.
    static uint16_t SystemLanguage();

private:
    CFont* Cached(const std::string& key, const std::function<std::unique_ptr<CFont>()>& make);
    CFont* SystemMenuFont(const std::string& key, int height);

    std::function<uint16_t()> _language;
    bool _large_fonts = false;
    bool _japanese = false, _korean = false, _chinese_simplified = false, _chinese_traditional = false;
    bool _polish = false, _czech = false, _russian = false;
    std::map<std::string, std::unique_ptr<CFont>> _fonts;
    std::string _face;
};

// The editor's one set.
UiFontSet* GetUiFonts();

}  // namespace fw::titler
