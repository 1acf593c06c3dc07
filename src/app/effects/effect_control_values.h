#pragma once

// How the effect panels and the effect editor turn parameter values into control positions and
// back, the record in which a panel keeps one parameter's description, and the small texts the
// plug-ins' descriptions carry.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object/variant.h"

namespace fw {

// Numbers travel as VT_I4, VT_R4 or VT_R8; any other tag reads as 0 (a step as 1.0).
int ControlValueToInt(const VARIANT& value);
double ControlValueToDouble(const VARIANT& value);
double ControlStepToDouble(const VARIANT& value);
// Keep the tag; another tag is left unchanged.
void SetControlValueFromInt(VARIANT& value, int n);
void SetControlValueFromDouble(VARIANT& value, double x);
// "VT_I4 %d", "VT_R4 %0.4f", "VT_R8 %0.4f", or empty.
std::string DescribeControlValue(const VARIANT& value);

// One parameter: its minimum, maximum, default, step and current value, 16 bytes each, in this
// order; the stored form of a panel's table is these records one after another.
struct ControlDataRecord {
    VARIANT minimum;
    VARIANT maximum;
    VARIANT fallback;
    VARIANT step;
    VARIANT current;
};
static_assert(sizeof(VARIANT) == 16 && sizeof(ControlDataRecord) == 80, "the stored table is 80 bytes a record");

// The record's values as the stored form keeps them: numbers only. A tag other than a number
// (a string or a reference from a stored table) is refused.
bool IsNumericControlValue(const VARIANT& value);

// A change for the preview: a value and the parameter index (the low 8 bits within the use).
struct ParamChange {
    VARIANT value;
    int32_t index;
};

// The text between `<tag>` and the next '<' of a description, or empty.
std::string DescriptionTag(const std::string& description, const std::string& tag);
// The entries of a drop-down list of `count` items: the "<Name>" values of a tagged description,
// or the ';'-separated entries of a plain one, skipping empty ones and starting over at the end.
std::vector<std::string> DropDownEntries(const std::string& description, int count);
// An icon tray's strip and names: the "<IconPath>" value and the "<Name>" values of a tagged
// description; of a plain one the text before the first ';' and the ';'-separated items after the
// third.
std::string IconStripFile(const std::string& description);
std::vector<std::string> IconNames(const std::string& description);
// Where a strip file lies: an absolute path as it is; a relative one below the plug-ins' picture
// folder, which lies two levels above the help file.
std::string ResolveIconPath(const std::string& path, const std::string& help_file);
// The knob's change as the editor receives it: index × 65536 + value × 100.
int32_t PackKnobChange(int16_t index, float value);

}  // namespace fw
