#pragma once

// Small text, path and number routines of the titler, and point arrays of outline paths.
// Paths follow the stored form (drive letters and backslashes) so that names read from titles and
// styles split the same way everywhere.

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

namespace fw::titler {

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LoadStringRes(std::string& text, unsigned id);
std::string LoadFormattedString(unsigned id, ...);
std::string SystemErrorText();
// A message box; the type and help id are the editor's.
void ShowMessage(const std::string& text, unsigned type = 0, unsigned help_id = 0);
void ShowStatusString(const std::string& text);
// The message service: the status line or a box, as the running frame reports.
void ShowMessageText(const std::string& text);
// The class library's string form; on loading, a string of the single character 0 becomes empty.
void ArchiveString(std::string& text, ::CArchive& ar);
inline int IsStillStoreAvailable() { return 0; }
inline void NotifyHook(int code, long value) { (void)code; (void)value; }
bool ShiftDown();
bool ControlDown();
// Where the editor reports the state of the modifier keys.
void SetModifierState(bool shift, bool control);

// Case-sensitive, runs of digits compared by value.
int NaturalCompare(const char* a, const char* b);

int FindNoCase(const std::string& text, const std::string& sought);
void RemoveChar(std::string& text, char character);
void Capitalize(std::string& text);
void TrimBoth(std::string& text);
std::string StringWithCapacity(std::size_t capacity, const std::string& text);
void ReserveString(std::string& text, std::size_t capacity);
// Pairs ended by an empty text.
void MapByPairs(std::string& text, const char* const* pairs, bool reverse);
void SplitList(const std::string& text, std::vector<std::string>& list);
std::int32_t StrictStringToInt(const std::string& text);
double StrictStringToReal(const std::string& text);

std::string ComputerName();
std::string WindowsFolder();

bool IsUncPath(const std::string& path);
bool HasDot(const std::string& path);
bool HasDrive(const std::string& path);
bool IsAbsolutePath(const std::string& path);
bool IsRootPath(const std::string& path);
void SplitPath(const std::string& path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension);
void PathDrive(std::string& path);
void PathBaseName(std::string& path);
void PathExtension(std::string& path);
void PathNameExt(std::string& path);
void PathTitle(std::string& path);
void PathFolder(std::string& path, bool strip);
void PathDirectory(std::string& path, bool strip);
void ReplaceExtension(std::string& path, const std::string& extension);
void SplitDriveFolderName(const std::string& path, std::string& drive, std::string& folder_and_name);
bool SameFolder(const std::string& path, const std::string& folder);
bool CombinePath(std::string& result, const std::string& base, const std::string& path, bool relative);
void MakeRelative(std::string& path, const std::string& base);
void MakeRooted(std::string& path, const std::string& folder);
void IncrementFileNumber(std::string& path);
void DecrementFileNumber(std::string& path);
// No network drives are mapped here: the conversions change nothing.
bool UncOfDrive(std::string& unc, const std::string& drive);
bool DriveOfUnc(std::string& drive, const std::string& path);
bool PathToUnc(std::string& path);
bool PathToDrive(std::string& path);

// The command "filename_util": what 0 folder, 1 drive, 2 name and extension, 3 name, 4 extension.
std::string filename_util(const char* name, int what);

// Path point types.
enum : std::uint8_t { kPtMoveTo = 6, kPtLineTo = 2, kPtBezierTo = 4, kPtCloseFigure = 1 };

struct IntPoint { std::int32_t x, y; };
struct FloatPoint { float x, y; };
struct PointBox { double left, top, right, bottom; };

template <class P>
class BasicPointArray {
public:
    BasicPointArray() = default;
    explicit BasicPointArray(int count) : points(count > 0 ? count : 0, P{}), types(points.size(), 0) {}

    int Count() const { return static_cast<int>(points.size()); }
    bool IsValidPath() const { return Count() <= 100000 && (points.empty() || types[0] == kPtMoveTo); }
    void OffsetPoints(double dx, double dy);
    void ScalePoints(double sx, double sy);
    // a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f.
    void TransformPoints(const double (&matrix)[6]);
    PointBox PointsBounds(bool y_up) const;
    // An index outside the array raises the error of resource 2340.
    void SetPoint(int index, std::uint8_t type, double x, double y);

    std::vector<P> points;
    std::vector<std::uint8_t> types;
};
using PointArray = BasicPointArray<IntPoint>;
using FloatPointArray = BasicPointArray<FloatPoint>;
FloatPointArray ToFloatPoints(const PointArray& outline);

}  // namespace fw::titler
