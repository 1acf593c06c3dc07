#pragma once

#include <string>

#include "app/uikit/file_dialogs.h"
#include "platform/ui/docview.h"
#include "platform/ui/menu.h"

namespace fw {

// A menu from the resources with its texts translated; the menu goes with the object.
class XMenu : public CMenu {
public:
    BOOL LoadMenu(UINT id);
};

// The document manager's file prompt: the program's file dialog offering the templates' files,
// the two project formats and all files, starting in the folder of the given name, else of the last
// movie, else the projects folder of the installation.
class XDocManager : public DocManager {
public:
    static constexpr UINT kSaveTitle = 61441, kSaveCopyTitle = 61444;
    static constexpr DWORD kDefaultFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

    // True when the user chose OK; `file_name` then holds the chosen path. Without a template,
    // every template's files are offered and the first sets the default extension.
    bool DoPromptFileName(std::string& file_name, UINT title_id, DWORD flags, bool open, CDocTemplate* doc_template);
    // Adds the template's files to `filter` when its document strings name both; with
    // `default_ext`, the new entry is the one the dialog starts on.
    static void AppendTemplateFilter(CDocTemplate* doc_template, std::string* default_ext, std::string& filter,
                                     OPENFILENAME& ofn, DWORD& custom_count);
    // The document strings' filter name and extension (with its dot) of a template.
    static std::string FilterName(const CDocTemplate& doc_template);
    static std::string FilterExtension(const CDocTemplate& doc_template);
};

}  // namespace fw
