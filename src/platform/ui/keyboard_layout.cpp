/*
 * Turns the locale name of Qt's input method into a Windows-style language identifier and carries
 * it as a keyboard layout handle. Without a GUI application or an input method, the system locale
 * stands in. The name is matched against an ordered prefix table, with US English for a name that
 * fits no entry. The watcher remembers the last identifier and posts a request to the active
 * window when a locale change yields a different one.
 */
#include "platform/ui/keyboard_layout.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::ui {

namespace {

struct Language {
    std::string_view code;  // ISO 639 code, with the region where it decides
    WORD id;
};

// The region-specific entries come first: the first entry whose code starts the name wins.
constexpr Language kLanguages[] = {
    {"ar", 0x0C01}, {"bn", 0x0445}, {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408},
    {"en_GB", 0x0809}, {"en", 0x0409}, {"es", 0x0C0A}, {"fa", 0x0429}, {"fi", 0x040B}, {"fr", 0x040C},
    {"gu", 0x0447}, {"he", 0x040D}, {"hi", 0x0439}, {"hu", 0x040E}, {"hy", 0x042B}, {"it", 0x0410},
    {"ja", 0x0411}, {"ka", 0x0437}, {"kn", 0x044B}, {"ko", 0x0412}, {"ml", 0x044C}, {"nb", 0x0414},
    {"nl", 0x0413}, {"or", 0x0448}, {"pa", 0x0446}, {"pl", 0x0415}, {"pt_BR", 0x0416}, {"pt", 0x0816},
    {"ru", 0x0419}, {"sv", 0x041D}, {"ta", 0x0449}, {"te", 0x044A}, {"th", 0x041E}, {"tr", 0x041F},
    {"uk", 0x0422}, {"ur", 0x0420}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh", 0x0804},
};

WORD CurrentLanguage() {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QInputMethod* input = gui->inputMethod())
            return LanguageIdOfLocale(input->locale().name().toStdString());
    return LanguageIdOfLocale(QLocale::system().name().toStdString());
}

}  // namespace

WORD LanguageIdOfLocale(const std::string& name) {
    std::string normal = name;
    for (char& c : normal)
        if (c == '-')
            c = '_';
    // "pt-BR" has become "pt_BR" and stops at 0x0416, while "pt_PT" fails that entry and goes on
    // to "pt", 0x0816.
    for (const Language& language : kLanguages) {
        if (normal.compare(0, language.code.size(), language.code) != 0)
            continue;
        // "he" must not take "hel...": the code ends the name or a region follows.
        if (normal.size() == language.code.size() || normal[language.code.size()] == '_' ||
            normal[language.code.size()] == '.')
            return language.id;
    }
    return 0x0409;
}

void WatchKeyboardLayout() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QInputMethod* input = gui ? gui->inputMethod() : nullptr;
    if (!input)
        return;
    // The baseline is taken before the signal is connected. Locales that share an identifier, such
    // as de_DE and de_AT (both 0x0407), cause no message.
    static WORD last = CurrentLanguage();
    QObject::connect(input, &QInputMethod::localeChanged, [] {
        const WORD now = CurrentLanguage();
        if (now == last)
            return;
        last = now;
        if (HWND active = ::GetActiveWindow())
            ::PostMessage(active, WM_INPUTLANGCHANGEREQUEST, 0, reinterpret_cast<LPARAM>(LayoutOfLanguage(now)));
    });
}

}  // namespace fw::ui

HKL GetKeyboardLayout(DWORD) { return LayoutOfLanguage(fw::ui::CurrentLanguage()); }

BOOL GetKeyboardLayoutName(char* name) {
    if (!name)
        return FALSE;
    // Nine bytes hold the eight digits and the terminator.
    std::snprintf(name, 9, "%08X", unsigned(LanguageOfLayout(GetKeyboardLayout(0))));
    return TRUE;
}
