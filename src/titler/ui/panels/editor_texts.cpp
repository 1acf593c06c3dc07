/*
 * Looks up the editor's texts by number and fills in one argument.
 */
#include "titler/ui/panels/editor_texts.h"

#include "titler/klang/strings.h"

namespace fw::titler {

std::string LoadTranslatedString(unsigned id) { return FindEditorString(id).value_or(std::string()); }

std::string FormatTranslatedString(unsigned id, const std::string& argument) {
    const std::string format = LoadTranslatedString(id);
    const auto at = format.find("%s");
    // Without a "%s" the argument is dropped, unless the text is empty; only the first "%s" is
    // replaced.
    if (at == std::string::npos)
        return format.empty() ? argument : format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

}  // namespace fw::titler
