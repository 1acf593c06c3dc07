/*
 * Loads menus with translated texts and runs the prompt for a file name. The prompt gathers a
 * filter string, a count of its entries and a default extension, beginning with the template's
 * document strings, and hands them to the dialog. The count has to grow with the string, because
 * the dialog selects its starting filter by number. The caller's file name both seeds the dialog
 * and receives the answer.
 */
#include "app/uikit/x_doc_manager.h"

#include <filesystem>
#include <vector>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/window_texts.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The document strings of a template: its resource string, fields separated by new lines.
enum DocString { kWindowTitle, kDocName, kFileNewName, kFilterName, kFilterExt };

// The list starts with one empty field and empty fields are kept, so positions match the enum:
// "Tape\nTape\n\nTape files\n.tap" gives "Tape files" for kFilterName and ".tap" for kFilterExt. A
// string with too few fields gives an empty result.
std::string DocStringField(const CDocTemplate& doc_template, DocString which) {
    const std::string all = AString::LoadResourceString(doc_template.GetResourceId(), false, false);
    std::vector<std::string> fields(1);
    for (const char c : all) {
        if (c == '\n')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return static_cast<std::size_t>(which) < fields.size() ? fields[which] : std::string();
}

void AppendEntry(std::string& filter, const std::string& name, const std::string& pattern, DWORD& count) {
    filter += name + "|" + pattern + "|";
    ++count;
}

}  // namespace

BOOL XMenu::LoadMenu(UINT id) {
    if (!CMenu::LoadMenu(id)) return FALSE;
    // Entries and their submenus carry the texts of the program's language.
    std::vector<CMenu*> pending{this};
    // The list of pending menus takes the place of recursion, so submenus at any depth are
    // reached.
    while (!pending.empty()) {
        CMenu* menu = pending.back();
        pending.pop_back();
        for (UINT i = 0, n = menu->GetMenuItemCount(); i < n; ++i) {
            if (CMenu* sub = menu->GetSubMenu(static_cast<int>(i))) pending.push_back(sub);
            const std::string text = menu->GetMenuString(i, MF_BYPOSITION);
            if (text.empty()) continue;
            const std::string translated = window_texts::TranslateString(text, 0);
            if (translated != text) {
                // The state is read before the change because ModifyMenu sets the flags anew;
                // without this a grayed or checked entry would lose its mark.
                const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
                const UINT item = menu->GetMenuItemID(static_cast<int>(i));
                // Only entries with a command id are rewritten. GetMenuItemID gives -1 for an
                // entry that opens a submenu and 0 for a separator.
                if (item != static_cast<UINT>(-1) && item != 0)
                    menu->ModifyMenu(i, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), item, translated);
            }
        }
    }
    return TRUE;
}

std::string XDocManager::FilterName(const CDocTemplate& doc_template) { return DocStringField(doc_template, kFilterName); }
std::string XDocManager::FilterExtension(const CDocTemplate& doc_template) {
    return DocStringField(doc_template, kFilterExt);
}

void XDocManager::AppendTemplateFilter(CDocTemplate* doc_template, std::string* default_ext, std::string& filter,
                                       OPENFILENAME& ofn, DWORD& custom_count) {
    if (!doc_template) return;
    const std::string extension = FilterExtension(*doc_template);
    const std::string name = FilterName(*doc_template);
    // Without both strings nothing is added, and the default extension and filter index stay
    // untouched.
    if (extension.empty() || name.empty()) return;
    if (default_ext) {
        *default_ext = extension.front() == '.' ? extension.substr(1) : extension;
        // Filter numbers start at 1, and the entry is counted only when it is appended below. With
        // nothing added yet the index is therefore 1.
        ofn.nFilterIndex = custom_count + 1;
    }
    // The extension brings its own dot, so ".fvr" becomes "*.fvr".
    AppendEntry(filter, name, "*" + extension, custom_count);
}

bool XDocManager::DoPromptFileName(std::string& file_name, UINT title_id, DWORD flags, bool open,
                                   CDocTemplate* doc_template) {
    OPENFILENAME ofn;
    std::string filter, default_ext;
    DWORD count = 0;
    if (doc_template) {
        AppendTemplateFilter(doc_template, &default_ext, filter, ofn, count);
    } else if (Template()) {
        AppendTemplateFilter(Template(), &default_ext, filter, ofn, count);
    }
    // After a template entry these three are numbers 2, 3 and 4; without one they are 1, 2 and 3.
    AppendEntry(filter, "Framewell DV (*.fdv)", "*.fdv", count);
    AppendEntry(filter, "Framewell VR10plus (*.fvr)", "*.fvr", count);
    AppendEntry(filter, AString::LoadResourceString(ids::kPromptAllFiles, false), "*.*", count);
    // Each entry already ends in a bar, so one more makes the double bar that closes the list.
    filter += "|";

    // The caller's flags are added to the defaults and cannot take one away.
    TFileDialog dialog(open ? TRUE : FALSE, default_ext.empty() ? nullptr : default_ext.c_str(), file_name.c_str(),
                       kDefaultFlags | flags, filter.c_str(), AfxGetMainWnd());
    dialog.m_ofn.nFilterIndex = ofn.nFilterIndex;
    dialog.m_title = AString::LoadResourceString(title_id);

    std::string folder = std::filesystem::path(file_name).parent_path().string();
    // A bare name such as "a.fdv" has no parent folder and so falls through to the settings. If
    // they give nothing either, the initial folder is left unset.
    if (folder.empty()) {
        if (Settings* settings = GetSettings()) {
            folder = std::filesystem::path(settings->GetMovieFile()).parent_path().string();
            if (folder.empty() && !settings->GetInstallFolder().empty())
                folder = (std::filesystem::path(settings->GetInstallFolder()) /
                          static_cast<std::string>(AString::LoadResourceString(ids::kProjectsFolder, false)))
                             .string();
        }
    }
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder;
    // The title, not `open`, decides whether the button says save.
    const bool saving = title_id == kSaveTitle || title_id == kSaveCopyTitle;
    dialog.m_ok_label = AString::LoadResourceString(saving ? ids::kPromptSave : ids::kTroubleBoxOk, false);
    dialog.m_cancel_label = AString::LoadResourceString(ids::kSheetCancel, false);

    const bool chosen = dialog.DoModal() == IDOK;
    // Cancelling leaves the caller's name as it was.
    if (chosen) file_name = dialog.GetPathWithExtension();
    // RDW_UPDATENOW paints waiting areas before returning, so the windows need not wait for the
    // message loop while the caller goes on with the file.
    if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return chosen;
}

}  // namespace fw
