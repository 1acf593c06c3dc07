#pragma once

// The automatic movie's styles. They lie in the style file "Clipweave.ini" beside the program: the
// section "Music Video Styles" lists them ("Style 1", "Style 2", ...); a style's own keys lie in the
// section of its name and its sections in "NAME Section 1", "NAME Section 2" and so on. A section
// describes one stretch of the music: its share, how long its scenes are and how often they get a
// transition, a video filter or another speed, and makes those random choices from one generator.
// UI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/timecode.h"
#include "platform/archive/archive.h"
#include "platform/archive/object.h"

namespace fw {

// The C library's generator of numbers from 0 to 32767, which every random choice of the automatic
// movie draws from; a seed gives the same sequence every time.
namespace clipweave_random {
void Seed(uint32_t seed);
int Next();
// Next() times the float nearest to 1/32767, in extended precision: from 0 up to just below 1.
long double Fraction();
}  // namespace clipweave_random

// The text of a style file, read as the private-profile readers of the old system read one:
// section and key names without regard to case, the first of two equal keys holding.
class ClipweaveIni {
public:
    void Parse(const std::string& text);
    bool HasSection(const std::string& section) const;
    // A missing key gives the fallback; text at most 511 characters.
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Decimal, its leading digits only; a missing key or one without digits gives the fallback.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t fallback) const;

private:
    std::map<std::string, std::map<std::string, std::string>> _sections;
};

// One reading of the style file: found beside the program and, when the settings say it is
// enciphered, deciphered in memory (never into a file).
class ClipweaveIniFile {
public:
    // Results of DecryptFile.
    enum Result { kDecrypted = 0, kCannotOpen = 3, kCannotWrite = 4, kCryptoFailed = 5, kReadError = 6,
                  kWriteError = 7, kNoBuffer = 8 };

    ClipweaveIniFile();
    ~ClipweaveIniFile();

    const std::string& GetPath() const { return _path; }
    bool IsValid() const { return !_path.empty(); }
    const ClipweaveIni& GetIni() const { return _ini; }

    // Deciphers the style file at `source` into `text`.
    static int DecryptFile(const std::string& source, std::string& text);
    // Enciphers `text` with the same key: how an enciphered style file is made.
    static bool EncryptText(const std::string& text, std::string& out);
    // Creates every folder on the path of a file; failures are ignored.
    static void CreateFolders(const std::string& file_path);

    // Where the style file is looked for: the program's folder, unless a test names another.
    static std::string DefaultPath();
    static void SetPathForTesting(const std::string& path);

private:
    std::string _path;
    ClipweaveIni _ini;
};

// One section of a style.
class ClipweaveStyleSection : public CObject {
public:
    ClipweaveStyleSection();
    ClipweaveStyleSection(const ClipweaveStyleSection& other);
    ClipweaveStyleSection& operator=(const ClipweaveStyleSection& other);
    ~ClipweaveStyleSection() override;

    void Read(const ClipweaveIni& ini, const std::string& section);
    void Serialize(CArchive& ar) override;
    // The parts of the section that its stored form leaves out.
    void SerializeExtras(CArchive& ar);

    void SeedRandom() const;
    float RandomSpeed() const;
    Timecode RandomTransitionDuration() const;
    int32_t RandomTransitionType() const;
    std::string RandomTransitionEffect() const;
    std::string RandomFilter() const;
    // Exactly one of the two is set unless both lists are empty.
    void ChooseTransition(int32_t& type, std::string& effect) const;

    Timecode _scene_minimum_duration = 0;
    Timecode _scene_maximum_duration = 0;
    Timecode _scene_average_duration = 0;
    Timecode _scene_break_duration = 0;
    int32_t _sequential = 0;
    int32_t _algorithm = 0;
    int32_t _duration_percent = 0;
    Timecode _maximum_duration = 0;
    int32_t _transition_percent = 0;
    Timecode _transition_minimum_duration = 0;
    Timecode _transition_maximum_duration = 0;
    std::vector<int32_t> _transition_types;
    std::vector<std::string> _transition_effects;
    int32_t _filter_percent = 0;
    std::vector<std::string> _video_filters;
    int32_t _speed_percent = 0;
    float _speed_minimum = 0;
    float _speed_maximum = 0;
    std::string _opening_credits_title;
    std::string _closing_credits_title;
    int32_t _seed = 0;
};

// An automatic movie style, read by name from the style file.
class ClipweaveStyle : public CObject {
public:
    ClipweaveStyle();
    explicit ClipweaveStyle(const std::string& name);
    ClipweaveStyle(const ClipweaveStyle& other);
    ClipweaveStyle& operator=(const ClipweaveStyle& other);
    ~ClipweaveStyle() override;

    // Only an unnamed style loads: true when it did.
    bool Load(const std::string& name);
    void ReadKeys(const ClipweaveIni& ini);
    void Clear();
    const std::string& GetName() const { return _name; }
    std::string GetOpeningTitlePath() const;
    std::string GetClosingTitlePath() const;
    // The stored form: it leaves out the video transition durations and, of each section, its
    // transition types and filter percent.
    void Serialize(CArchive& ar) override;
    // What the stored form leaves out, so that a style can be carried whole.
    void SerializeExtras(CArchive& ar);

    std::string _name;
    std::string _description;
    int32_t _video_opening_transition = 0;
    int32_t _video_closing_transition = 0;
    Timecode _video_opening_transition_duration = 0;
    Timecode _video_closing_transition_duration = 0;
    int32_t _opening_credits_opening_transition = 0;
    int32_t _opening_credits_closing_transition = 0;
    int32_t _closing_credits_opening_transition = 0;
    int32_t _closing_credits_closing_transition = 0;
    Timecode _opening_credits_opening_transition_duration = 0;
    Timecode _opening_credits_closing_transition_duration = 0;
    Timecode _closing_credits_opening_transition_duration = 0;
    Timecode _closing_credits_closing_transition_duration = 0;
    std::string _opening_credits_title;
    std::string _closing_credits_title;
    std::string _alternate_opening_credits_title;
    std::string _alternate_closing_credits_title;
    Timecode _opening_credits_title_duration = 0;
    Timecode _closing_credits_title_duration = 0;
    int32_t _section_count = 0;
    int32_t _opening_action = 0;
    int32_t _closing_action = 0;
    int32_t _random_scene_ordering = 0;
    int32_t _relative_volume = 0;
    int32_t _relative_volume_enabled = 0;
    std::vector<ClipweaveStyleSection> _sections;
};

}  // namespace fw
