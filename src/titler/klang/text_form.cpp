#include "titler/klang/text_form.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "titler/klang/action.h"
#include "titler/klang/kobj.h"
#include "titler/klang/lexer.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

ActionTextWriter g_action_writer = nullptr;

std::string Printf(const char* format, double value) {
    // snprintf follows LC_NUMERIC, which the program keeps at "C".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The text of a variable reference: the symbol's name and "[%d]" for each array level.
std::string PathName(VAR* variable) {
    std::string subscripts;
    KNODE* at = variable;
    while (auto* element = dynamic_cast<VAR*>(at)) {
        KNODE* parent = element->Parent();
        if (!dynamic_cast<VAR*>(parent))
            break;
        std::string level = "[";
        level.append(std::to_string(element->index)).append("]").append(subscripts);
        subscripts = std::move(level);
        at = parent;
    }
    auto* symbol = at ? dynamic_cast<KSYM*>(at->Parent()) : nullptr;
    return symbol ? symbol->name + subscripts : std::string();
}

}  // namespace

void SetActionTextWriter(ActionTextWriter writer) { g_action_writer = writer; }

void IntToString(std::string& text, std::int32_t value) { text = std::to_string(value); }

void FormatReal(std::string& text, double value) {
    const double m = std::fabs(value);
    if (m > 1 && m < 10000000) {
        text = Printf("%.6f", value);
    } else if (m >= 0.0001 && m <= 1) {
        text = Printf(m >= 0.1 ? "%.6f" : m >= 0.01 ? "%.7f" : m >= 0.001 ? "%.8f" : "%.9f", value);
    } else if (m <= 1e-6) {
        text = "0.";
    } else {
        text = Printf("%.9g", value);
        if (text.find_first_of("Ee") == std::string::npos && text.find('.') == std::string::npos)
            text += ".";
        return;
    }
    TrimReal(text);
}

void TrimReal(std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return;
    if (text.size() > 2 && point == 1 && text[0] == '0')
        text.erase(0, 1);
    else if (text.size() > 3 && point == 2 && text[0] == '-' && text[1] == '0')
        text.erase(1, 1);
    const std::size_t at = text.find('.');
    if (text.find_first_of("eE", at) != std::string::npos)
        return;
    while (text.size() > at + 1 && text.back() == '0')
        text.pop_back();
}

std::string ObjectText(KOBJ* object, int flags) {
    std::string text = ObjectTextKeepSeparators(object, flags);
    ShowSeparators(text);
    return text;
}

std::string ObjectTextKeepSeparators(KOBJ* object, int flags) {
    if (!object || dynamic_cast<ACTION*>(object) || !g_action_writer)
        return {};
    KPTR<ACTION> action(object->MakeAction());
    if (!action)
        return {};
    return g_action_writer(action.get(), flags);
}

std::string ObjectName(KOBJ* object, bool allow_sysvars) {
    if (!object)
        return {};
    if (VAR* variable = var_of_object(object)) {
        std::string name = PathName(variable);
        if (!name.empty())
            return name;
    }
    if (!allow_sysvars)
        return {};
    SYSVAR* record = sysvar_of_object(object);
    if (!record || (record->type & 7) != kTypeObject)
        return {};
    // The variable must still hold this very object.
    KVAL current;
    k_get_sysvar(record, &current);
    if (current.kind != kObject || current.u.object != object)
        return {};
    std::string name = std::string("@") + record->name;
    if (record->current != 0 && record->current != kAllSubscripts)
        name.append("[").append(std::to_string(record->current)).append("]");
    return name;
}

std::string ObjectArgumentText(KOBJ* object, bool allow_sysvars) {
    std::string name = ObjectName(object, allow_sysvars);
    if (!name.empty())
        return name;
    std::string text = "(";
    text.append(ObjectText(object)).append(")");
    return text;
}

void ShowSeparators(std::string& text) {
    for (char& c : text) {
        if (c == kSepBlank)
            c = ' ';
        else if (c == kSepTab)
            c = '\t';
    }
}

void WrapText(std::string& text, int width) {
    if (width <= 0)
        width = kWrapWidth;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int column = 0;
    std::size_t break_at = std::string::npos;  // position in `out` just after the break character
    int break_column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kSepTab) {
            out += '\t';
            column += 4;
            break_at = out.size();
            break_column = column;
        } else if (c == kSepBlank) {
            out += ' ';
            column += 1;
            break_at = out.size();
            break_column = column;
        } else if (c == '\n') {
            out += c;
            column = 0;
            break_at = std::string::npos;
            continue;
        } else if (c == '\r') {
            out += c;
            continue;
        } else {
            out += c;
            column += 1;
        }
        if (column > width) {
            if (break_at != std::string::npos && break_column != 0) {
                // Whatever followed the break point moves to the next line.
                const std::string moved = out.substr(break_at);
                out.resize(break_at);
                out += "\\\r\n\t";
                out += moved;
                // Copying resumes after the break point with the count started afresh.
                column = 0;
                for (char m : moved)
                    column += m == '\t' ? 4 : 1;
            } else {
                out += "\\\r\n";
                column = 0;
            }
            break_at = std::string::npos;
        }
    }
    text = out;
}

void QuoteText(std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    text = quoted;
}

bool NeedsQuotes(const std::string& text) {
    if (text.empty())
        return true;
    const auto first = static_cast<unsigned char>(text[0]);
    if (text.size() > 1 && first == '0')
        return true;
    const bool slash_name = first == '/' && text.size() > 1 && k_is_name_start(static_cast<unsigned char>(text[1]));
    if (!k_is_name_char(first) && !slash_name)
        return true;
    if (text.size() > 1 && std::isdigit(first) && text[1] != ':' && text.find('/') != std::string::npos)
        return true;
    KVAL token;
    const char* end = text.c_str() + text.size();
    if (k_next_token(text.c_str(), text.c_str(), false, &token) != end)
        return true;
    return text.find('.') != std::string::npos && k_scan_number(text.c_str(), text.c_str(), nullptr) == end;
}

void AppendSetting(std::string& text, const char* name, const std::string& value, const std::string& reference) {
    if (value == reference)
        return;
    std::string shown = value;
    if (NeedsQuotes(shown))
        QuoteText(shown);
    char separator[2] = {kSepBlank, '\0'};
    text += std::string(name) + "=" + shown + separator;
}

}  // namespace fw::titler
