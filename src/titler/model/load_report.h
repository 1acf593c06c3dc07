#pragma once

// What a load did not find: typefaces that were stood in for, typeface styles that do not exist,
// picture files that are missing or were found elsewhere. Each document keeps one report while
// it reads; at the end the report becomes one warning per kind of problem, so a missing typeface
// used fifty times is named once. Names compare ignoring case.

#include <string>
#include <vector>

namespace fw::titler {

// Texts of the language library that the report is made of.
enum : unsigned {
    kMsgReportStylesHeading = 2141,
    kMsgReportMissingFilesHeading = 2142,
    kMsgReportMissingFilesClosing = 2151,
    kMsgReportReplacedHeading = 2152,
    kMsgReportReplacedClosing = 2158,
};

class LoadReport {
public:
    using NameList = std::vector<std::string>;

    // Appends the name when the list does not hold it yet; whether it was appended.
    static bool AddUnique(NameList& list, const std::string& name);
    // Appends the name when neither list holds it.
    static bool AddUniqueUnlessIn(NameList& list, const NameList& other, const std::string& name);

    // "name", "name - Bold", "name - Italic" or "name - Bold - Italic", once.
    void AddMissingStyle(const std::string& name, bool bold, bool italic);
    // The typeface asked for and the one drawn instead, once per asked name; nothing without a
    // used name.
    void AddReplacement(const std::string& asked, const std::string& used);
    void AddMissingFile(const std::string& name) { AddUniqueUnlessIn(missing_files, found_elsewhere, name); }
    void AddFoundElsewhere(const std::string& name) {
        AddUniqueUnlessIn(found_elsewhere, missing_files, name);
    }

    // When the report has a text of its own, appends a blank and that text to `text`, shows the
    // result and marks the report shown.
    void AppendNote(std::string& text);
    // One warning per kind of problem, each only when its list is not empty, in this order:
    // replaced typefaces, missing files, missing typeface styles.
    std::vector<std::string> Sections() const;
    // Only the missing files, without their closing text (the short form of other documents).
    std::string ShortSection() const;
    // Shows each warning (on the status line or in a box, see ShowLoadWarning) and marks the
    // report shown when there was any; the number shown.
    int ShowReport();
    int ShowShortReport();

    bool IsEmpty() const;
    void Clear();

    std::string text;
    NameList asked_typefaces, used_typefaces;  // kept in step
    NameList missing_styles;
    NameList missing_files, found_elsewhere;
    bool shown = false;
};

// Shows a warning on the status line when a running K frame or one of its callers is an error
// boundary, in a warning box otherwise; the text is cut to the status buffer's 2047 characters.
void ShowLoadWarning(const std::string& text);

}  // namespace fw::titler
