#pragma once

#include <string>

class CWnd;

namespace fw {

// The translation of a window's texts when its skin is loaded: each caption, label and button
// below the window is looked up by a key that names the dialog, its module, the control's class
// and id, and the text; when no entry has the key, by the text alone. The window's own caption
// is looked up by its text.
namespace window_texts {

// "SD '00837' [Module.fwres]", for a translation id and the module holding its template.
std::string Source(int translation_id, const std::string& module);
std::string Source(const std::string& translation_name, const std::string& module);
// The key of one control: `class_index` is its row in the class table; a caption has kind 'C'.
std::string Key(const std::string& source, bool caption, int class_index, int control_id, const std::string& text);
// The row of a window class in the table, -1 for other classes; `translated` tells whether
// windows of that class have their texts translated.
int ClassIndex(const std::string& class_name, bool* translated = nullptr);
// The file name of the library that holds dialog template `id`, or of the program's first
// library when none does.
std::string ModuleOf(int id);

// A translation entry for the key, or the key itself when there is none. The program carries its
// texts in one language, so every lookup answers the text it was given.
std::string TranslateString(const std::string& key, int flags);
std::string StripToFileName(const std::string& path);

// Translates the window's descendants and caption; nothing while it has no handle.
void Translate(CWnd* window, int translation_id);

}  // namespace window_texts
}  // namespace fw
