/*
 * Turns tagged variants into plain numbers and back, and cuts names and paths out of plug-in
 * descriptions. The number functions switch on the same three tags and hold no state, so they can
 * be mixed freely on one value. The text functions know two forms: a description whose first
 * character is '<' is searched for tags, and one without it is split at ';'. Nothing here reports
 * an error: unusable input gives a fallback such as zero or an empty text, or leaves the value as
 * it was.
 */
#include "app/effects/effect_control_values.h"

#include <cmath>
#include <cstdio>

namespace fw {

int ControlValueToInt(const VARIANT& value) {
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R4:
        // The cast cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The value has to lie within
        // the range of int.
        return int(value.fltVal);
    case VT_R8:
        return int(value.dblVal);
    default:
        return 0;
    }
}

double ControlValueToDouble(const VARIANT& value) {
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R4:
        return value.fltVal;
    case VT_R8:
        return value.dblVal;
    default:
        return 0.0;
    }
}

double ControlStepToDouble(const VARIANT& value) {
    // A numeric step of 0 still comes back as 0; the 1.0 is for other tags.
    return IsNumericControlValue(value) ? ControlValueToDouble(value) : 1.0;
}

void SetControlValueFromInt(VARIANT& value, int n) {
    switch (value.vt) {
    case VT_I4:
        value.lVal = n;
        break;
    case VT_R4:
        value.fltVal = float(n);
        break;
    case VT_R8:
        value.dblVal = double(n);
        break;
    default:
        break;
    }
}

void SetControlValueFromDouble(VARIANT& value, double x) {
    switch (value.vt) {
    case VT_I4:
        value.lVal = LONG(std::trunc(x));
        break;
    case VT_R4:
        value.fltVal = float(x);
        break;
    case VT_R8:
        value.dblVal = x;
        break;
    default:
        break;
    }
}

std::string DescribeControlValue(const VARIANT& value) {
    // Zeroed, so that an unknown tag returns an empty text. A very large double is cut at 63
    // characters.
    char text[64] = {};
    switch (value.vt) {
    case VT_I4:
        std::snprintf(text, sizeof text, "VT_I4 %d", int(value.lVal));
        break;
    case VT_R4:
        std::snprintf(text, sizeof text, "VT_R4 %0.4f", double(value.fltVal));
        break;
    case VT_R8:
        std::snprintf(text, sizeof text, "VT_R8 %0.4f", value.dblVal);
        break;
    default:
        break;
    }
    return text;
}

bool IsNumericControlValue(const VARIANT& value) {
    return value.vt == VT_I4 || value.vt == VT_R4 || value.vt == VT_R8;
}

std::string DescriptionTag(const std::string& description, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const size_t at = description.find(open);
    if (at == std::string::npos)
        return {};
    const size_t from = at + open.size();
    // "<Name>Blur</Name>" with the tag "Name" has from = 6 and the next '<' at 10, which gives
    // "Blur". Without a further '<' the length is still larger than the rest, so substr takes all
    // of it.
    return description.substr(from, description.find('<', from) - from);
}

std::vector<std::string> DropDownEntries(const std::string& description, int count) {
    std::vector<std::string> entries;
    if (count <= 0)
        return entries;
    if (!description.empty() && description[0] == '<') {
        const std::string open = "<Name>";
        // Tagged names are not repeated, so the result can be shorter than `count`.
        for (size_t at = description.find(open); at != std::string::npos && int(entries.size()) < count;
             at = description.find(open, at + 1)) {
            const size_t from = at + open.size();
            entries.push_back(description.substr(from, description.find('<', from) - from));
        }
        return entries;
    }
    std::vector<std::string> plain;
    size_t from = 0;
    for (;;) {
        const size_t end = description.find(';', from);
        std::string entry = description.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!entry.empty())
            plain.push_back(entry);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    // The remainder below would divide by zero without an entry.
    if (plain.empty())
        return entries;
    // "Off;Low;;High" with a count of 5 gives Off, Low, High, Off, Low.
    for (int i = 0; i < count; ++i)
        entries.push_back(plain[size_t(i) % plain.size()]);
    return entries;
}

namespace {

bool Tagged(const std::string& description) { return !description.empty() && description[0] == '<'; }

std::vector<std::string> TagValues(const std::string& description, const std::string& tag) {
    std::vector<std::string> values;
    const std::string open = "<" + tag + ">";
    for (size_t at = description.find(open); at != std::string::npos; at = description.find(open, at + 1)) {
        const size_t from = at + open.size();
        values.push_back(description.substr(from, description.find('<', from) - from));
    }
    return values;
}

}  // namespace

std::string IconStripFile(const std::string& description) {
    if (Tagged(description))
        return DescriptionTag(description, "IconPath");
    return description.substr(0, description.find(';'));
}

std::vector<std::string> IconNames(const std::string& description) {
    if (Tagged(description))
        return TagValues(description, "Name");
    std::vector<std::string> names;
    size_t from = 0;
    // "a;b;c;d;e" gives d and e; fewer than three separators give no names. Empty names are kept
    // here, so a name's position stays its place in the text.
    for (int separators = 0; separators < 3; ++separators) {
        from = description.find(';', from);
        if (from == std::string::npos)
            return names;
        ++from;
    }
    for (;;) {
        const size_t end = description.find(';', from);
        names.push_back(description.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return names;
}

std::string ResolveIconPath(const std::string& path, const std::string& help_file) {
    if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return path;
    std::string base = help_file;
    // "C:/App/Help/fx.chm" becomes "C:/App/Help", then "C:/App". Only '/' is looked for, so the
    // help file's path has to use forward slashes.
    for (int level = 0; level < 2; ++level) {
        const size_t slash = base.find_last_of('/');
        base = slash == std::string::npos ? std::string() : base.substr(0, slash);
    }
    std::string relative = path;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return base + "/Plugins/Ovix/XML/" + relative;
}

int32_t PackKnobChange(int16_t index, float value) {
    // Index 2 and value 0.5 give 131072 + 50 = 131122; digits beyond the second decimal are cut
    // off, not rounded.
    return int32_t(index) * 65536 + int32_t(std::trunc(double(value) * 100.0));
}

}  // namespace fw
