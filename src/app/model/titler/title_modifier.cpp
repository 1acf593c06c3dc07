/*
 * Replaces the text of a title clip while keeping the styles of the title it starts from.
 * Initialize locks the shared titler, loads the clip's title and has Parse split its macro text
 * into a head, a letter style with breaks per text line, and a tail. AddLine appends lines to
 * _output in a chosen style; Commit adds the tail, hands the text to the titler, saves a new file
 * and points the clip at it. Calls must come in that order, and the titler stays locked from a
 * successful Initialize until Commit ends or the modifier is destroyed.
 */
#include "app/model/titler/title_modifier.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/text/char_class.h"
#include "platform/text/code_page.h"
#include "resources/string_ids.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

// The titler file type that gets extra breaks around the text and a duration scaled by its page
// count.
constexpr int kRoll = 2;

std::string TitleExtension() {
    return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
}

bool Contains(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

// Where the command word `word` stands in a line, with a blank or the indentation's tab before it
// and a blank after it (" letter "); npos when it does not.
size_t FindCommandWord(const std::string& line, const char* word) {
    // The result is the index of the blank or tab before the word, so callers add 1 to reach the
    // word itself. A word in the first column is not found.
    const std::string text = std::string(word) + " ";
    for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1))
        if (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t'))
            return at - 1;
    return std::string::npos;
}

bool HasCommandWord(const std::string& line, const char* word) {
    return FindCommandWord(line, word) != std::string::npos;
}

// Only the first two characters count, so "ja-JP" would give "ja". Without settings the result is
// empty, and FixFont then changes nothing.
std::string Language() {
    Settings* settings = GetSettings();
    const std::string language = settings ? settings->GetLanguage() : std::string();
    return language.substr(0, 2);
}

}  // namespace

TitleModifier::TitleModifier() = default;
TitleModifier::~TitleModifier() = default;

// Puts a fixed font in place of the one named after " font " when the language is Japanese, Korean
// or Chinese. For "ja", ` font "Arial" size=20` keeps its size argument and gets "MS UI Gothic" as
// its font. A line without the argument, or whose font name has no blank after it, comes back
// unchanged.
std::string TitleModifier::FixFont(const std::string& line, const std::string& language) {
    if (language != "ja" && language != "ko" && language != "zh")
        return line;
    static const std::string kFont = " font ";
    const size_t at = line.find(kFont);
    if (at == std::string::npos)
        return line;
    const size_t start = at + kFont.size();
    size_t end;
    if (start < line.size() && line[start] == '"') {
        end = line.find("\" ", start + 1);
        if (end == std::string::npos)
            return line;
        // Steps past the closing quote but not the blank after it, which stays with the rest of
        // the line.
        end += 1;
    } else {
        end = line.find(' ', start);
        if (end == std::string::npos)
            return line;
    }
    // A named argument (name=value) is no font name: the font goes in before it.
    if (line.substr(start, end - start).find('=') != std::string::npos)
        end = start;
    const char* font = language == "ja" ? " \"MS UI Gothic\" " : " Arial ";
    return line.substr(0, start) + font + line.substr(end);
}

// Returns the next statement with its line ending, or an empty string at the end of the text. A
// blank line still holds its line break, so it does not end Parse's loop.
std::string TitleModifier::NextLine() {
    if (_read_position >= std::int32_t(_description.size()))
        return {};
    // A statement broken with a backslash at the line end goes on in the next line: one line.
    size_t stop = size_t(_read_position);
    for (;;) {
        const size_t end = _description.find('\n', stop);
        stop = end == std::string::npos ? _description.size() : end + 1;
        // The end of the line's content, before "\n" or "\r\n"; the backslash test looks at the
        // character in front of it. The check for 0 below keeps that index from going under the
        // start.
        const size_t last = end == std::string::npos ? stop : (end > 0 && _description[end - 1] == '\r' ? end - 1 : end);
        if (end == std::string::npos || last == 0 || _description[last - 1] != '\\')
            break;
    }
    std::string line = _description.substr(size_t(_read_position), stop - size_t(_read_position));
    _read_position = std::int32_t(stop);
    return line;
}

// Sorts the statements by state. Only the first letter of each text line is kept, as that line's
// style; the letters after it are dropped. Once letters have begun, the first line with a closing
// brace starts the tail, which takes everything that follows.
void TitleModifier::Parse() {
    enum State { kHead, kLetters, kAfterBreak, kTail } state = kHead;
    _read_position = 0;
    for (std::string line = NextLine(); !line.empty(); line = NextLine()) {
        if (state == kTail) {
            _tail += line;
            continue;
        }
        if ((state == kHead || state == kAfterBreak) && HasCommandWord(line, "letter")) {
            // The style is what follows the letter's token.
            const size_t token = FindCommandWord(line, "letter") + 8;
            const size_t space = line.find(' ', token);
            std::string style = space == std::string::npos ? std::string() : line.substr(space + 1);
            _styles.push_back(style);
            _breaks.emplace_back();
            state = kLetters;
            continue;
        }
        // A newline statement only changes the state here and falls through to the next block,
        // which records it.
        if (state == kLetters) {
            if (HasCommandWord(line, "newline"))
                state = kAfterBreak;
            else if (Contains(line, "}")) {
                state = kTail;
                _tail += line;
                continue;
            } else if (HasCommandWord(line, "letter"))
                continue;
        }
        if (state == kAfterBreak) {
            if (Contains(line, "}")) {
                state = kTail;
                _tail += line;
                continue;
            }
            if (HasCommandWord(line, "newline")) {
                // Consecutive newline statements collect under the latest style, so the spacing
                // after a text line is repeated with it. The original indentation is replaced by
                // two tabs.
                _breaks.back() += "\t\t" + line.substr(FindCommandWord(line, "newline") + 1);
                continue;
            }
        }
        _head += FixFont(line, _language);
    }
}

void TitleModifier::Start(const std::string& description, bool roll) {
    _description = description;
    _current_template_line = -1;
    _styles.clear();
    _breaks.clear();
    _head.clear();
    _tail.clear();
    // Must be set before Parse, which passes it to FixFont for the head lines.
    if (_language.empty())
        _language = Language();
    Parse();
    _roll = roll;
    _output = _head;
    if (_roll)
        AddLine(std::u16string(), 0);
}

bool TitleModifier::Initialize(Clip* clip) {
    _clip = clip;
    auto* asset = clip ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    if (!asset || !asset->IsTitle())
        return false;
    Titler& titler = GetTitler();
    // Held beyond this call, because Commit rewrites the title loaded here and another user of the
    // titler could load a different one in between.
    _titler_hold = std::unique_lock(titler.GetLock());
    std::string description;
    if (!titler.LoadFromFile(asset->GetPath()) || !titler.GetControl() ||
        !titler.GetControl()->GetMacro(&description)) {
        _titler_hold = {};
        return false;
    }
    Start(description, titler.GetFileType() == kRoll);
    if (trace::IsOpen()) {
        TracePrintf("TitleModifier::Initialize\n");
        for (size_t i = 0; i < _styles.size(); ++i)
            TracePrintf("\t\tletter \"%d\" %s%s", int(i), _styles[i].c_str(), _breaks[i].c_str());
        TracePrintf("\n");
    }
    if (_styles.empty())
        _titler_hold = {};
    return !_styles.empty();
}

bool TitleModifier::AddLine(const std::u16string& text, int template_line) {
    if (_styles.empty())
        return false;
    // A template with fewer lines than the caller expects falls back to its first style.
    if (template_line < 0 || template_line >= int(_styles.size()))
        template_line = 0;
    const std::string& style = _styles[size_t(template_line)];
    // Cuts the "\r\n" from the style so that the code argument lands on the same statement.
    const std::string shortened = style.size() >= 2 ? style.substr(0, style.size() - 2) : std::string();
    _output += "\n";
    char buffer[32];
    for (char16_t c : text) {
        // Each letter is given by its UTF-16 value: 'A' becomes code=65. An empty text writes no
        // letters, just the breaks of its style.
        std::snprintf(buffer, sizeof buffer, " code=%u \n", unsigned(c));
        _output += "\t\tletter \"*\" " + shortened + buffer;
    }
    _output += _breaks[size_t(template_line)];
    return true;
}

bool TitleModifier::AddLine(const std::string& utf8, int template_line) {
    return AddLine(text::Utf16FromUtf8(utf8), template_line);
}

// Appends to _output itself, so it may run once for each Start.
std::string TitleModifier::Finish(bool roll) {
    if (roll)
        AddLine(std::u16string(), 1);
    _output += _tail;
    return _output;
}

bool TitleModifier::Commit() {
    // The control keeps the template's title until the end of the rewrite, whatever its outcome.
    const std::unique_lock hold = std::move(_titler_hold);
    if (_output.empty() || !_clip)
        return false;
    const std::string output = Finish(_roll);
    if (trace::IsOpen()) {
        Settings* settings = GetSettings();
        const std::string path = (settings ? settings->GetProgramFolder() : std::string(".")) + "/script.txt";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        std::fwrite(output.data(), 1, output.size(), file);
        std::fclose(file);
    }
    Titler& titler = GetTitler();
    // This thread already has the lock through hold, so the titler's lock must allow being taken
    // again by its owner.
    std::lock_guard guard(titler.GetLock());
    // A refused text leaves the old title in the control: saving it would only copy the old one.
    if (!titler.SetMacro(output)) {
        TracePrintf("TitleModifier::Commit - the new title was refused\n");
        return false;
    }
    const std::string path = GetAssetManager().MakeAuxiliaryFileName("title" + TitleExtension());
    if (path.empty() || !titler.SaveToFile(path, false))
        return false;
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    AString folder(path);
    folder.GetDirectory();
    if (folder == GetAssetManager().GetTemporaryFolder())
        asset->SetTemporaryWorkingFile(path);
    const double pages = titler.GetFileType() == kRoll ? titler.GetNumberOfPages() : 1.0;
    // Read before the asset changes, so the scaling starts from the length the clip had with its
    // old title.
    const Timecode duration = _clip->GetDuration(false);
    _clip->SetAsset(asset.Get());
    _clip->SetComment(titler.GetName());
    // A roll of 2.5 pages turns 150 frames into 375; other titles keep their length. The result is
    // at least one frame.
    _clip->SetDuration(std::max<Timecode>(Timecode(std::trunc(double(duration) * pages)), 1), false);
    // An empty output makes a second Commit return false until Start runs again.
    _output.clear();
    return true;
}

// Fills the first selected graphic clip of the current movie with sample credits. Style 0 serves
// the heading, 1 the roles and 2 the names. Returns false when there is no such clip or its title
// cannot be rewritten.
bool ApplyCreditsSample() {
    Movie* movie = Movie::GetCurrent();
    ClipList* list = movie ? movie->GetClipList() : nullptr;
    Clip* clip = list ? list->FindFirstClip(track::kAll, asset_type::kGraphic, selection::kSelected) : nullptr;
    if (!clip)
        return false;
    TitleModifier modifier;
    if (!modifier.Initialize(clip))
        return false;
    const struct {
        const char* text;
        int line;
    } lines[] = {{"My Music Video", 0}, {"Starring", 1},    {"Mira Lenz", 2}, {"Produced By", 1},
                 {"Paul Okoro", 2},     {"Directed By", 1}, {"Ines Varga", 2}};
    for (const auto& line : lines)
        modifier.AddLine(std::string(line.text), line.line);
    return modifier.Commit();
}

}  // namespace fw
