/*
 * Walks the windows below a given one, builds a lookup key for each translatable control and
 * replaces the text when the lookup gives a different one. Translate first settles the source part
 * of the key, from the dialog id and the module that holds it, and shares it among all
 * descendants. The window's own caption follows last and uses no key. The class table ties the
 * parts together, as it decides both what is translated and which number goes into the key.
 */
#include "app/uikit/window_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/foundation/astring.h"
#include "platform/text/resource_library.h"
#include "platform/ui/ui_resources.h"
#include "platform/ui/wnd.h"

namespace fw::window_texts {

namespace {

struct ClassRow {
    const char* name;
    bool translated;
};
// The order is part of every key: a row's index is written into it.
constexpr ClassRow kClasses[] = {
    {"Caption", true},           {"Static", true},          {"Button", true},
    {"Edit", false},             {"ListBox", false},        {"ComboBox", false},
    {"ComboBox", false},         {"msctls_progress32", false}, {"msctls_updown32", false},
    {"msctls_trackbar32", false}, {"SysTreeView32", false}, {"SysListView32", false},
    {"SysHeader32", false},      {"ScrollBar", false},
};

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The casts matter because tolower is undefined for negative values, which a plain char above
    // 127 may have.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A miss is recognised by the key coming back unchanged.
std::string Lookup(const std::string& key, const std::string& text) {
    const std::string found = TranslateString(key, 0);
    return found == key ? TranslateString(text, 0) : found;
}

void VisitDescendants(CWnd* window, const std::string& source) {
    for (CWnd* child = window->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        bool translated = false;
        const int index = ClassIndex(child->GetClassName(), &translated);
        const std::string text = child->GetWindowText();
        // Row 1 of the table is the Static class. A label that still reads "Static", in any letter
        // case, is left alone.
        const bool skip_static = index == 1 && EqualNoCase(text, "Static");
        if (index >= 0 && translated && !skip_static) {
            const bool caption = index == 0;
            const std::string key = Key(source, caption, index, caption ? 0 : child->GetDlgCtrlID(), text);
            const std::string result = Lookup(key, text);
            if (result != text) child->SetWindowText(result);
        }
        // The descent does not depend on the class, so a button inside an unlisted container is
        // still reached.
        VisitDescendants(child, source);
    }
}

}  // namespace

std::string Source(int translation_id, const std::string& module) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "SD '%05d' [", translation_id);
    return buffer + module + "]";
}

std::string Source(const std::string& translation_name, const std::string& module) {
    return "SD '" + translation_name + "' [" + module + "]";
}

// A button (row 2) with id 1 and text OK in source "SD '00837' [Module.fwres]" gives "~DSD '00837'
// [Module.fwres]@0020001@OK": kind 0, class 02, id 0001. A caption is passed with row 0 and id 0,
// which gives "@C000000@".
std::string Key(const std::string& source, bool caption, int class_index, int control_id, const std::string& text) {
    // The id is a signed 16-bit number widened to int, so -1 prints as FFFFFFFF.
    const int id = static_cast<int16_t>(control_id);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "@%c%02X%04X@", caption ? 'C' : '0', static_cast<unsigned>(class_index),
                  static_cast<unsigned>(id));
    return "~D" + source + buffer + text;
}

int ClassIndex(const std::string& class_name, bool* translated) {
    // The match is exact and the first one wins, so ComboBox answers 5. Its second row still
    // counts: without it the rows after it would move down by one.
    for (int i = 0; i < static_cast<int>(std::size(kClasses)); ++i) {
        if (class_name == kClasses[i].name) {
            if (translated) *translated = kClasses[i].translated;
            return i;
        }
    }
    if (translated) *translated = false;
    return -1;
}

std::string ModuleOf(int id) {
    // Libraries are asked in chain order and the first one with the dialog wins. Empty places are
    // skipped, and an empty chain or an empty first place gives an empty name.
    const auto chain = resources::Chain();
    for (const auto& library : chain) {
        if (!library) continue;
        const auto found = ReadUiResources(*library);
        if (found && found->FindDialog(id)) return StripToFileName(library->Path());
    }
    return chain.empty() || !chain.front() ? std::string() : StripToFileName(chain.front()->Path());
}

std::string TranslateString(const std::string& key, int) {
    AString text(key);
    text.Translate();
    return text;
}

std::string StripToFileName(const std::string& path) {
    // Either kind of slash ends the folder part, so "a\b/c.fwres" gives "c.fwres".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Translate(CWnd* window, int translation_id) {
    if (!window || !window->m_hWnd) return;
    VisitDescendants(window, Source(translation_id, ModuleOf(translation_id)));
    const std::string caption = window->GetWindowText();
    const std::string translated = TranslateString(caption, 0);
    if (translated != caption) window->SetWindowText(translated);
}

}  // namespace fw::window_texts
