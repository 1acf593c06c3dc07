/*
 * Replaces the texts of a dialog's controls and title when it opens. OnInitDialog walks the
 * children, and TranslateChild builds a key for each suitable one and asks the current Dialogs
 * object, which passes texts through unchanged unless SetDialogs has installed another.
 */
#include "titler/ui/kit/translated_dialog.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/text/resource_library.h"

namespace fw::titler {
namespace {

// Rows that are not translated still hold their place, because moving a row would change the keys
// of those after it.
struct ControlClass {
    const char* name;
    bool translated;
};
// The index of a row is part of the key.
constexpr ControlClass kClasses[14] = {
    {"Caption", true},           {"Static", true},          {"Button", true},
    {"Edit", false},             {"ListBox", false},        {"ComboBox", false},
    {"ComboBox", false},         {"msctls_progress32", false}, {"msctls_updown32", false},
    {"msctls_trackbar32", false}, {"SysTreeView32", false},  {"SysListView32", false},
    {"SysHeader32", false},      {"ScrollBar", false},
};

// The language library already holds the user's language, so by default no text changes.
class PassThrough : public Dialogs {
public:
    std::string TranslateString(const std::string& key, int) const override { return key; }
};

const Dialogs* g_dialogs = nullptr;

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    // The casts matter: tolower is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::string Dialogs::StripToFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

const Dialogs& GetDialogs() {
    static const PassThrough pass_through;
    return g_dialogs ? *g_dialogs : pass_through;
}

// Only the pointer is kept, so the object must outlive its use; null brings back the pass-through.
void SetDialogs(const Dialogs* dialogs) { g_dialogs = dialogs; }

// Answers -1 both for an unknown class and for one whose text is left alone. The name must match
// exactly, including case.
int TranslatedDialog::ClassIndex(const std::string& window_class) {
    for (int i = 0; i < 14; ++i)
        if (window_class == kClasses[i].name) return kClasses[i].translated ? i : -1;
    return -1;
}

// Template 102, module lang.dll, class 2, control 1 and text OK give ~DSD '00102'
// [lang.dll]@0020001@OK. Control id 65535 becomes -1 and prints as FFFFFFFF, eight digits instead
// of four. The text is appended outside the buffers, so its length is not limited by them.
std::string TranslatedDialog::ControlKey(int template_id, const std::string& module_file, int class_index,
                                         int control_id, const std::string& text) {
    char dialog[4096];
    std::snprintf(dialog, sizeof dialog, "SD '%05d' [%s]", int(uint16_t(template_id)), module_file.c_str());
    char control[4096 + 64];
    const char kind = class_index == 0 ? 'C' : '0';
    const unsigned number = class_index == 0 ? unsigned(class_index) : unsigned(int(int16_t(control_id)));
    std::snprintf(control, sizeof control, "~D%s@%c%02X%04X@", dialog, kind, unsigned(class_index), number);
    return std::string(control) + text;
}

std::string TranslatedDialog::TemplateModuleFile(int) {
    // The dialogs are compiled into the language library of the chain.
    return Dialogs::StripToFileName(resources::LibraryPath(resources::kLanguageLibrary));
}

void TranslatedDialog::TranslateChild(HWND child, const std::string& module_file) {
    if (!child) return;
    const int index = ClassIndex(::GetClassName(child));
    if (index < 0) return;
    const std::string text = ::GetWindowText(child);
    // A static control still carrying its class name as text is left untouched.
    if (index == 1 && EqualNoCase(text, "Static")) return;
    const std::string key = ControlKey(_translated_id, module_file, index, ::GetDlgCtrlID(child), text);
    std::string answer = GetDialogs().TranslateString(key, 0);
    // Getting the key back means it has no translation, so the bare text is tried; without this
    // the key itself would appear in the control.
    if (answer == key) answer = GetDialogs().TranslateString(text, 0);
    ::SetWindowText(child, answer);
}

BOOL TranslatedDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    // An id of 0 turns translation off for the whole dialog, title included.
    if (_translated_id == 0 || !m_hWnd) return result;
    const std::string module_file = TemplateModuleFile(_translated_id);
    EnumChildWindows(m_hWnd, [&](HWND child) {
        TranslateChild(child, module_file);
        return true;
    });
    // The title is looked up by its text alone, without a control key.
    SetWindowText(GetDialogs().TranslateString(GetWindowText(), 0));
    return result;
}

}  // namespace fw::titler
