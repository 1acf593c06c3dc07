/*
 * Gathers the problems met during a load into lists without repeats and words each list as one
 * warning. The Add methods fill the lists, Sections and ShortSection turn them into text through
 * AppendSection, and the Show methods and AppendNote hand that text to ShowLoadWarning and set the
 * shown flag. Showing does not empty the lists, so a second ShowReport gives the same warnings
 * again until Clear is called.
 */
#include "titler/model/load_report.h"

#include <algorithm>

#include "platform/text/char_class.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

constexpr std::size_t kShownCharacters = 2047;

bool Holds(const LoadReport::NameList& list, const std::string& name) {
    const std::string wanted = text::ToLower(name);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return text::ToLower(entry) == wanted; });
}

// Heading, a blank line, each entry on a line of its own after a tab, then the closing text
// after one more line end when there is one.
void AppendSection(std::string& out, unsigned heading, const std::vector<std::string>& entries,
                   unsigned closing) {
    // An empty list leaves the text untouched, without even a heading; Sections and
    // ShowShortReport rely on this to tell that there is nothing to show.
    if (entries.empty())
        return;
    out += ModelMessage(heading);
    out += "\n\n";
    for (const std::string& entry : entries)
        out += "\t" + entry + "\n";
    // A closing of 0 means that the section ends after its last entry.
    if (closing) {
        out += "\n";
        out += ModelMessage(closing);
    }
}

}  // namespace

void ShowLoadWarning(const std::string& text) {
    if (text.empty())
        return;
    MessageServices* services = GetMessageServices();
    if (!services)
        return;
    const bool status_line = k_find_error_boundary(k_current_frame()) != nullptr;
    services->ShowMessage(text.substr(0, kShownCharacters), !status_line);
}

bool LoadReport::AddUnique(NameList& list, const std::string& name) {
    if (Holds(list, name))
        return false;
    list.push_back(name);
    return true;
}

bool LoadReport::AddUniqueUnlessIn(NameList& list, const NameList& other, const std::string& name) {
    // The list that got the name first keeps it, so one file is not reported both as missing and
    // as found elsewhere.
    if (Holds(other, name))
        return false;
    return AddUnique(list, name);
}

void LoadReport::AddMissingStyle(const std::string& name, bool bold, bool italic) {
    std::string entry = name;
    if (bold)
        entry += " - Bold";
    if (italic)
        entry += " - Italic";
    // The suffix is part of the compared entry, so the bold and the italic of one typeface are
    // listed separately.
    AddUnique(missing_styles, entry);
}

void LoadReport::AddReplacement(const std::string& asked, const std::string& used) {
    // The first replacement recorded for a typeface stays, even if a later call names another one.
    if (used.empty() || Holds(asked_typefaces, asked))
        return;
    // Both lists grow together, because Sections pairs them by index.
    asked_typefaces.push_back(asked);
    used_typefaces.push_back(used);
}

void LoadReport::AppendNote(std::string& note) {
    if (text.empty())
        return;
    note += " " + text;
    // Shows the whole note, including what the caller had in it before, not just the added text.
    ShowLoadWarning(note);
    shown = true;
}

std::vector<std::string> LoadReport::Sections() const {
    std::vector<std::string> replaced;
    for (std::size_t i = 0; i < asked_typefaces.size() && i < used_typefaces.size(); ++i)
        replaced.push_back(asked_typefaces[i] + " -> " + used_typefaces[i]);
    std::vector<std::string> sections;
    const auto add = [&sections](unsigned heading, const NameList& entries, unsigned closing) {
        std::string section;
        AppendSection(section, heading, entries, closing);
        if (!section.empty())
            sections.push_back(std::move(section));
    };
    add(kMsgReportReplacedHeading, replaced, kMsgReportReplacedClosing);
    add(kMsgReportMissingFilesHeading, missing_files, kMsgReportMissingFilesClosing);
    add(kMsgReportStylesHeading, missing_styles, 0);
    return sections;
}

std::string LoadReport::ShortSection() const {
    std::string out;
    AppendSection(out, kMsgReportMissingFilesHeading, missing_files, 0);
    return out;
}

int LoadReport::ShowReport() {
    const std::vector<std::string> sections = Sections();
    for (const std::string& section : sections)
        ShowLoadWarning(section);
    // The flag is only raised here, so an empty report leaves an earlier true in place.
    if (!sections.empty())
        shown = true;
    return int(sections.size());
}

int LoadReport::ShowShortReport() {
    const std::string out = ShortSection();
    if (out.empty())
        return 0;
    ShowLoadWarning(out);
    shown = true;
    return 1;
}

bool LoadReport::IsEmpty() const {
    return text.empty() && asked_typefaces.empty() && missing_styles.empty() && missing_files.empty() &&
           found_elsewhere.empty();
}

// Assigning a new report also resets the text and the shown flag, not just the lists.
void LoadReport::Clear() {
    *this = LoadReport{};
}

}  // namespace fw::titler
