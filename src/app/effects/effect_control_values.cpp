#include "app/effects/effect_control_values.h"

#include <cmath>
#include <cstdio>

namespace fw {

int ControlValueToInt(const VARIANT& value) {
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R4:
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
    return description.substr(from, description.find('<', from) - from);
}

std::vector<std::string> DropDownEntries(const std::string& description, int count) {
    std::vector<std::string> entries;
    if (count <= 0)
        return entries;
    if (!description.empty() && description[0] == '<') {
        const std::string open = "<Name>";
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
    if (plain.empty())
        return entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(plain[size_t(i) % plain.size()]);
    return entries;
}

int32_t PackKnobChange(int16_t index, float value) {
    return int32_t(index) * 65536 + int32_t(std::trunc(double(value) * 100.0));
}

}  // namespace fw
