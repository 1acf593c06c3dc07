#pragma once

// Puts new text into a title of the movie in the title's own styles. The title is a template: its
// first text lines give the styles of a title line, a role line and a name line. The modifier
// reads the title's description in the titler's command language, keeps everything that is not
// a text line, writes new letters in the styles of the template lines and gives the clip a new
// title file with the result.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/object/ref_ptr.h"

namespace fw {
class Clip;

class TitleModifier {
public:
    TitleModifier();
    ~TitleModifier();

    // True when the clip's title has at least one template line. From here to the commit the
    // modifier holds the titler's lock, so that no other thread loads another title into the
    // control in between.
    bool Initialize(Clip* clip);
    // Appends one line of text in the style of a template line (0 for one out of range).
    bool AddLine(const std::u16string& text, int template_line);
    bool AddLine(const std::string& utf8, int template_line);
    // Gives the clip a new title file with the written lines; false leaves the clip unchanged.
    // Either way the titler's lock is let go.
    bool Commit();

    // Takes a description apart into head, styles, breaks and tail; the output starts as the
    // head. `roll` adds the roll's empty first line.
    void Start(const std::string& description, bool roll);
    // The description written so far and what a commit appends.
    std::string Finish(bool roll);
    const std::vector<std::string>& Styles() const { return _styles; }
    const std::vector<std::string>& Breaks() const { return _breaks; }
    const std::string& Head() const { return _head; }
    const std::string& Tail() const { return _tail; }
    const std::string& Output() const { return _output; }

    // The font line with its font name replaced for a user interface language whose texts need
    // one of its own fonts ("ja", "ko", "zh"); any other line or language as it is.
    static std::string FixFont(const std::string& line, const std::string& language);

private:
    void Parse();
    std::string NextLine();

    RefPtr<Clip> _clip;
    std::string _description;
    std::string _output;
    std::string _head;
    std::string _tail;
    std::vector<std::string> _styles;
    std::vector<std::string> _breaks;
    std::int32_t _current_template_line = 1;
    std::int32_t _read_position = 0;
    std::string _language;
    bool _roll = false;
    std::unique_lock<std::recursive_mutex> _titler_hold;
};

// The view's credits sample: the first selected title of the movie becomes a short credits list.
bool ApplyCreditsSample();

}  // namespace fw
