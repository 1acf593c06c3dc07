#pragma once

// A dialog that, when it opens, replaces its caption and the texts of its captions, statics and
// buttons with the texts of the user's language, asked of the translation library under keys made
// of the dialog's template number, its module's file name, the control's kind and id, and its text.

#include <string>

#include "platform/ui/dialog.h"

namespace fw::titler {

// The translation library: the translated text for a key, or the key itself when it knows none.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::string TranslateString(const std::string& key, int flags) const = 0;
    // The file-name part of a path.
    static std::string StripToFileName(const std::string& path);
};
// The library in use; by default one over the language library's strings.
const Dialogs& GetDialogs();
void SetDialogs(const Dialogs* dialogs);

class TranslatedDialog : public CDialog {
public:
    TranslatedDialog() = default;
    TranslatedDialog(UINT template_id, CWnd* parent) : CDialog(template_id, parent), _translated_id(int(template_id)) {}
    BOOL OnInitDialog() override;

    // The key of one control: "~D" + "SD '%05d' [%s]" + "@%c%02X%04X@" + its text; -1 when its
    // class is not one that is translated.
    static int ClassIndex(const std::string& window_class);
    static std::string ControlKey(int template_id, const std::string& module_file, int class_index, int control_id,
                                  const std::string& text);
    // The file holding the dialog's template (the library of the resource chain that has it).
    static std::string TemplateModuleFile(int template_id);

private:
    void TranslateChild(HWND child, const std::string& module_file);

    int _translated_id = 0;
};

}  // namespace fw::titler
