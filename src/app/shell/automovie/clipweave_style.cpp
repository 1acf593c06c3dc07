/*
 * Reads a movie style from an INI text, draws random choices from it and stores it in archives.
 * Load opens the file, plain or enciphered, parses it into maps with lower-case names, then reads
 * the style's own keys and its numbered sections, with a default for whatever is missing. The
 * Random methods share one generator, so SeedRandom has to run before them, and the order of the
 * draws decides the outcome. Storing is split in two: Serialize leaves out some fields and resets
 * them on loading, and SerializeExtras, called afterwards on the same style, brings them back.
 */
#include "app/shell/automovie/clipweave_style.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/stream_encryption.h"
#include "platform/object/trace.h"
#include "platform/system/crypto.h"
#include "platform/system/paths.h"

namespace fw {

// ---- The generator -------------------------------------------------------------------------------

namespace clipweave_random {
namespace {
// One state serves all draws, so adding, dropping or reordering a draw changes the later choices
// of a seeded run.
uint32_t g_state = 1;
}  // namespace

void Seed(uint32_t seed) { g_state = seed; }

// A linear congruential step with the constants of the Microsoft C runtime's rand: the unsigned
// arithmetic wraps at 32 bits, and bits 16 to 30 give a number from 0 to 32767. From seed 1 the
// state becomes 2745024, and the first number is 41.
int Next() {
    g_state = g_state * 214013u + 2531011u;
    return int((g_state >> 16) & 0x7FFF);
}

// Both ends can come up: 0 gives 0 and 32767 gives about 1, so a caller that makes an offset of
// the fraction has to allow for the top value.
long double Fraction() {
    constexpr float kStep = 1.0f / 32767.0f;
    return static_cast<long double>(Next()) * static_cast<long double>(kStep);
}
}  // namespace clipweave_random

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    return text.substr(from, to - from);
}

// The fallback counts just when the key is missing. A key with an empty value goes through strtod
// as 0 seconds, where GetInt would take its fallback.
Timecode Seconds(const ClipweaveIni& ini, const std::string& section, const char* key, const char* fallback) {
    const std::string text = ini.GetString(section, key, fallback);
    return Timecode::FromSecondsAtVideoRate(std::strtod(text.c_str(), nullptr));
}

float Factor(const ClipweaveIni& ini, const std::string& section, const char* key, const char* fallback) {
    return float(std::strtod(ini.GetString(section, key, fallback).c_str(), nullptr));
}

std::string Numbered(const char* pattern, int n) {
    char key[64];
    std::snprintf(key, sizeof key, pattern, n);
    return key;
}

std::string g_test_path;

// The style file's key is made from the export key material and two pieces of the style file's
// own, which an installation may set; none of them is ever written back.
constexpr char kKeyNumberSetting[] = "Clip weave key number";
constexpr char kKeyTextSetting[] = "Clip weave key text";
constexpr int32_t kDefaultKeyNumber = 0x0F1E2D3C;
constexpr char kDefaultKeyText[] = "Clip weave";
constexpr char kEncryptedSetting[] = "Clip Weave Ini File Encrypted";

// Hashes three slices of the key material with the number and the text between them, and takes the
// cipher key from the digest. The slices, their order and the byte order of the number must stay
// as they are, or existing enciphered style files can no longer be read.
std::unique_ptr<Rc4> StyleFileKey() {
    Settings* settings = GetSettings();
    const std::string material = StreamKeyMaterial(settings);
    int32_t number = kDefaultKeyNumber;
    std::string text = kDefaultKeyText;
    if (settings) {
        number = settings->GetInt(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), kKeyNumberSetting,
                                  kDefaultKeyNumber, false);
        text = settings->GetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), kKeyTextSetting,
                                   kDefaultKeyText, false);
    }
    // substr throws when it starts beyond the end, so short material gives an empty slice here.
    // With 10 characters, piece(4, 8) gives the last 6 and piece(12, 6) gives none.
    const auto piece = [&material](size_t from, size_t length) {
        return from < material.size() ? std::string_view(material).substr(from, length) : std::string_view();
    };
    Md5 hash;
    hash.Update(piece(0, 4));
    const std::array<uint8_t, 4> bytes = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                                          uint8_t(number >> 24)};
    hash.Update(std::span<const uint8_t>(bytes));
    hash.Update(piece(4, 8));
    hash.Update(std::string_view(text).substr(0, 10));
    hash.Update(piece(12, 6));
    const Md5::Digest digest = hash.Final();
    // A 40-bit key: five bytes of the digest, then eleven zero bytes.
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < 5; ++i) key[i] = digest[i];
    return std::make_unique<Rc4>(std::span<const uint8_t>(key));
}

}  // namespace

// ---- The file's text -----------------------------------------------------------------------------

void ClipweaveIni::Parse(const std::string& text) {
    _sections.clear();
    std::istringstream in(text);
    std::string line;
    // Points at the map of the open section; std::map does not move its elements, so the pointer
    // holds while sections are added. Keys before the first header have no section and are
    // skipped.
    std::map<std::string, std::string>* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            // A header that comes twice goes on filling the same map. In "[ Rock ]" the closing
            // bracket is at 7, so the 6 characters from 1 on are taken and become "rock"; without
            // a closing bracket the rest of the line is the name.
            current = &_sections[Lower(Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)))];
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (!current || equals == std::string::npos) continue;
        std::string value = Trim(trimmed.substr(equals + 1));
        // The quotes come off after the trimming, which lets a quoted value keep spaces at its
        // ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // emplace leaves an existing key alone, so the first of two equal keys wins.
        current->emplace(Lower(Trim(trimmed.substr(0, equals))), value);
    }
}

// A header without keys counts as missing, so it also ends the run of numbered sections in Load.
bool ClipweaveIni::HasSection(const std::string& section) const {
    const auto found = _sections.find(Lower(section));
    return found != _sections.end() && !found->second.empty();
}

// Values and fallbacks alike are cut to 511 characters.
std::string ClipweaveIni::GetString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    const auto found = _sections.find(Lower(section));
    if (found == _sections.end()) return fallback.substr(0, 511);
    const auto value = found->second.find(Lower(key));
    return (value == found->second.end() ? fallback : value->second).substr(0, 511);
}

int32_t ClipweaveIni::GetInt(const std::string& section, const std::string& key, int32_t fallback) const {
    const std::string text = GetString(section, key, std::string());
    size_t i = 0;
    bool negative = false;
    // Takes the leading number and ignores what follows: "-12 s" gives -12, while "s12", a lone
    // sign and a missing key give the fallback.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return fallback;
    int64_t value = 0;
    // The bound ends the loop long before the 64-bit value could overflow, however many digits the
    // text has.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < (int64_t(1) << 32))
        value = value * 10 + (text[i++] - '0');
    return int32_t(negative ? -value : value);
}

// ---- The style file ------------------------------------------------------------------------------

std::string ClipweaveIniFile::DefaultPath() {
    if (!g_test_path.empty()) return g_test_path;
    return (std::filesystem::path(ModuleFolder()) / "Clipweave.ini").string();
}

void ClipweaveIniFile::SetPathForTesting(const std::string& path) { g_test_path = path; }

ClipweaveIniFile::ClipweaveIniFile() {
    // A failure on the way clears _path and leaves _ini empty, so a style read from it gets the
    // defaults and no error is raised.
    _path = DefaultPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(_path, error)) {
        _path.clear();
        return;
    }
    Settings* settings = GetSettings();
    // The shipped style file is plain text; an installation may ship an enciphered one and say so.
    const bool encrypted =
        settings && settings->GetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), kEncryptedSetting, 0, false);
    std::string text;
    if (encrypted) {
        const int result = DecryptFile(_path, text);
        if (result != kDecrypted) {
            TracePrintf("ClipweaveIniFile - the style file cannot be deciphered (%d)\n", result);
            _path.clear();
            return;
        }
    } else {
        std::ifstream in(_path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        if (!in) {
            _path.clear();
            return;
        }
        text = all.str();
    }
    _ini.Parse(text);
}

ClipweaveIniFile::~ClipweaveIniFile() = default;

int ClipweaveIniFile::DecryptFile(const std::string& source, std::string& text) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return kCannotOpen;
    // RC4 keeps its place in the key stream from one Crypt call to the next, so one key object has
    // to take the blocks in file order.
    std::unique_ptr<Rc4> key = StyleFileKey();
    if (!key) return kCryptoFailed;
    text.clear();
    std::array<char, 1000> buffer{};
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // A short last read sets the fail flag as well, so the byte count decides and not the
        // stream state. For 2300 bytes the loop gets 1000, 1000 and 300.
        const std::streamsize got = in.gcount();
        if (in.bad()) return kReadError;
        if (got <= 0) break;
        key->Crypt(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer.data()), size_t(got)));
        text.append(buffer.data(), size_t(got));
    }
    return kDecrypted;
}

// RC4 combines the text with a key stream by exclusive or, so the same call enciphers and
// deciphers. The output may hold any byte value and has to be written in binary mode.
bool ClipweaveIniFile::EncryptText(const std::string& text, std::string& out) {
    std::unique_ptr<Rc4> key = StyleFileKey();
    if (!key) return false;
    out = text;
    key->Crypt(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    return true;
}

void ClipweaveIniFile::CreateFolders(const std::string& file_path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file_path).parent_path(), error);
}

// ---- A section -----------------------------------------------------------------------------------

ClipweaveStyleSection::ClipweaveStyleSection() = default;
ClipweaveStyleSection::ClipweaveStyleSection(const ClipweaveStyleSection& other) = default;
ClipweaveStyleSection& ClipweaveStyleSection::operator=(const ClipweaveStyleSection& other) = default;
ClipweaveStyleSection::~ClipweaveStyleSection() = default;

// A missing section reads like an empty one and gets the defaults below, which Load relies on for
// its first section.
void ClipweaveStyleSection::Read(const ClipweaveIni& ini, const std::string& section) {
    _scene_minimum_duration = Seconds(ini, section, "Scene Minimum Duration", "3");
    _scene_maximum_duration = Seconds(ini, section, "Scene Maximum Duration", "9");
    _scene_average_duration = Seconds(ini, section, "Scene Average Duration", "6");
    _scene_break_duration = Seconds(ini, section, "Scene Break Duration", "3");
    _sequential = ini.GetInt(section, "Sequential", 0) != 0 ? 1 : 0;
    _algorithm = ini.GetInt(section, "Algorithm", 0);
    _duration_percent = ini.GetInt(section, "Duration Percent", 100);
    _maximum_duration = Seconds(ini, section, "Maximum Duration", "0");
    _transition_percent = ini.GetInt(section, "Transition Percent", 0);
    _transition_minimum_duration = Seconds(ini, section, "Transition Minimum Duration", "1");
    _transition_maximum_duration = Seconds(ini, section, "Transition Maximum Duration", "3");
    _transition_types.clear();
    // The numbered lists start at 1 and end at the first number that is missing, so with
    // Transition 1, 2 and 4 in the file the last is not read. A type of 0 ends this list as well.
    for (int n = 1;; ++n) {
        const int32_t type = ini.GetInt(section, Numbered("Transition %d", n), 0);
        if (type == 0) break;
        _transition_types.push_back(type);
    }
    _transition_effects.clear();
    for (int n = 1;; ++n) {
        std::string name = ini.GetString(section, Numbered("QFX Transition %d", n), "");
        if (name.empty()) break;
        _transition_effects.push_back(std::move(name));
    }
    _filter_percent = ini.GetInt(section, "Filter Percent", 0);
    _video_filters.clear();
    for (int n = 1;; ++n) {
        std::string name = ini.GetString(section, Numbered("Video filter %d", n), "");
        if (name.empty()) break;
        _video_filters.push_back(std::move(name));
    }
    _speed_percent = ini.GetInt(section, "Speed Percent", 0);
    // With both limits at their default of 0, RandomSpeed finds no span and answers normal speed.
    _speed_minimum = Factor(ini, section, "Speed Minimum Value", "0");
    _speed_maximum = Factor(ini, section, "Speed Maximum Value", "0");
    _opening_credits_title = ini.GetString(section, "Opening Credits Title", "");
    _closing_credits_title = ini.GetString(section, "Closing Credits Title", "");
    _seed = ini.GetInt(section, "Seed", 0);
}

void ClipweaveStyleSection::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order of the fields is the archive format, so loading has to follow it exactly.
        ar << _algorithm << _seed << _duration_percent << _maximum_duration << _scene_minimum_duration
           << _scene_maximum_duration << _scene_average_duration << _scene_break_duration << _sequential
           << _speed_percent << _speed_minimum << _speed_maximum << _transition_percent
           << _transition_minimum_duration << _transition_maximum_duration << _opening_credits_title
           << _closing_credits_title;
    } else {
        ar >> _algorithm >> _seed >> _duration_percent >> _maximum_duration >> _scene_minimum_duration >>
            _scene_maximum_duration >> _scene_average_duration >> _scene_break_duration >> _sequential >>
            _speed_percent >> _speed_minimum >> _speed_maximum >> _transition_percent >>
            _transition_minimum_duration >> _transition_maximum_duration >> _opening_credits_title >>
            _closing_credits_title;
        // Neither the types nor the filter percentage is in this form; resetting them keeps a
        // reused section from holding old ones until SerializeExtras reads them.
        _transition_types.clear();
        _filter_percent = 0;
    }
    SerializeStringArray(ar, _transition_effects);
    SerializeStringArray(ar, _video_filters);
}

void ClipweaveStyleSection::SerializeExtras(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << _filter_percent << int32_t(_transition_types.size());
        for (int32_t type : _transition_types) ar << type;
        return;
    }
    int32_t count = 0;
    ar >> _filter_percent >> count;
    // The count comes from the archive, so it is checked before it sizes the vector.
    if (count < 0 || count > 100000) CArchiveException::Throw(CArchiveException::badIndex);
    _transition_types.assign(size_t(count), 0);
    for (int32_t& type : _transition_types) ar >> type;
}

// A seed other than 0 repeats the same draws on each run; 0 takes the clock in whole seconds, so
// two runs within one second draw alike.
void ClipweaveStyleSection::SeedRandom() const {
    clipweave_random::Seed(_seed != 0 ? uint32_t(_seed) : uint32_t(std::time(nullptr)));
}

// Limits of 0.5 and 2 with a fraction of 0.5 give 1.25. The percentage is no chance drawn here: at
// 0 or less it switches the change off. Equal or reversed limits give normal speed too, and none
// of these cases uses up a draw.
float ClipweaveStyleSection::RandomSpeed() const {
    const long double span = static_cast<long double>(_speed_maximum) - static_cast<long double>(_speed_minimum);
    if (_speed_percent <= 0 || span <= 0) return 1.0f;
    return float(static_cast<long double>(_speed_minimum) + clipweave_random::Fraction() * span);
}

Timecode ClipweaveStyleSection::RandomTransitionDuration() const {
    // With limits of 30 and 90 the span is 60: a fraction of 0.5 gives 60, and a draw that reaches
    // the span wraps round to 30, so 90 itself does not come up. A maximum of 0 means no duration,
    // whatever the minimum is.
    const int32_t minimum = _transition_minimum_duration.GetValue();
    const int32_t maximum = _transition_maximum_duration.GetValue();
    if (maximum == 0) return 0;
    const int32_t span = maximum - minimum;
    // Equal bounds leave nothing to choose: that one duration.
    if (span == 0) return minimum;
    const auto drawn = static_cast<int32_t>(clipweave_random::Fraction() * span);
    return minimum + drawn % span;
}

// The empty list has to be caught first, as a remainder by 0 is undefined. The answer 0 cannot be
// taken for a type from the file, since Read ends its list at 0.
int32_t ClipweaveStyleSection::RandomTransitionType() const {
    if (_transition_types.empty()) return 0;
    return _transition_types[size_t(clipweave_random::Next()) % _transition_types.size()];
}

std::string ClipweaveStyleSection::RandomTransitionEffect() const {
    if (_transition_effects.empty()) return {};
    return _transition_effects[size_t(clipweave_random::Next()) % _transition_effects.size()];
}

std::string ClipweaveStyleSection::RandomFilter() const {
    if (_video_filters.empty()) return {};
    return _video_filters[size_t(clipweave_random::Next()) % _video_filters.size()];
}

// Fills in at most one of the two outputs and leaves the other at 0 or empty, which tells the
// caller the kind that was chosen. With both lists empty, both stay unset.
void ClipweaveStyleSection::ChooseTransition(int32_t& type, std::string& effect) const {
    type = 0;
    effect.clear();
    const size_t c = _transition_types.size(), e = _transition_effects.size();
    if (c == 0) {
        effect = RandomTransitionEffect();
        return;
    }
    if (e == 0) {
        type = RandomTransitionType();
        return;
    }
    const double x = double(size_t(clipweave_random::Next()) % (c + e)) / double(c + e);
    const bool by_name = e < c ? x > double(e) / double(c) : x <= double(c) / double(e);
    if (by_name)
        effect = RandomTransitionEffect();
    else
        type = RandomTransitionType();
}

// ---- A style -------------------------------------------------------------------------------------

ClipweaveStyle::ClipweaveStyle() = default;
ClipweaveStyle::ClipweaveStyle(const std::string& name) { Load(name); }
ClipweaveStyle::ClipweaveStyle(const ClipweaveStyle& other) = default;
ClipweaveStyle& ClipweaveStyle::operator=(const ClipweaveStyle& other) = default;
ClipweaveStyle::~ClipweaveStyle() = default;

// A style that has a name refuses to load until Clear takes the name away. True does not mean that
// the name was found: an unknown style or a missing file gives a style of defaults.
bool ClipweaveStyle::Load(const std::string& name) {
    if (!_name.empty()) return false;
    _name = name;
    ClipweaveIniFile file;
    const ClipweaveIni& ini = file.GetIni();
    ReadKeys(ini);
    // Sections are numbered by one character from "1" on, by its code: after "9" comes ":".
    char number = '1';
    // The test comes after the first pass, so loading gives at least one section, made of defaults
    // if the file has none. For "Rock" the names are "Rock Section 1", "Rock Section 2" and so on,
    // up to the first that is missing or has no keys.
    do {
        ClipweaveStyleSection section;
        section.Read(ini, _name + " Section " + number);
        _sections.push_back(section);
        ++number;
    } while (ini.HasSection(_name + " Section " + number));
    _section_count = int32_t(_sections.size());
    return true;
}

// The defaults apply key by key: a style that sets just a title still gets 4 seconds for it and a
// relative volume of 50.
void ClipweaveStyle::ReadKeys(const ClipweaveIni& ini) {
    const std::string& s = _name;
    _description = ini.GetString(s, "Description", "");
    _video_opening_transition = ini.GetInt(s, "Video Opening Transition", 0);
    _video_closing_transition = ini.GetInt(s, "Video Closing Transition", 0);
    _video_opening_transition_duration = Seconds(ini, s, "Video Opening Transition Duration", "2");
    _video_closing_transition_duration = Seconds(ini, s, "Video Closing Transition Duration", "2");
    _opening_credits_opening_transition = ini.GetInt(s, "Opening Credits Opening Transition", 0);
    _opening_credits_closing_transition = ini.GetInt(s, "Opening Credits Closing Transition", 0);
    _closing_credits_opening_transition = ini.GetInt(s, "Closing Credits Opening Transition", 0);
    _closing_credits_closing_transition = ini.GetInt(s, "Closing Credits Closing Transition", 0);
    _opening_credits_opening_transition_duration = Seconds(ini, s, "Opening Credits Opening Transition Duration", "2");
    _opening_credits_closing_transition_duration = Seconds(ini, s, "Opening Credits Closing Transition Duration", "2");
    _closing_credits_opening_transition_duration = Seconds(ini, s, "Closing Credits Opening Transition Duration", "2");
    _closing_credits_closing_transition_duration = Seconds(ini, s, "Closing Credits Closing Transition Duration", "2");
    _opening_credits_title = ini.GetString(s, "Opening Credits Title", "");
    _closing_credits_title = ini.GetString(s, "Closing Credits Title", "");
    _alternate_opening_credits_title = ini.GetString(s, "Alternate Opening Credits Title", "");
    _alternate_closing_credits_title = ini.GetString(s, "Alternate Closing Credits Title", "");
    _opening_credits_title_duration = Seconds(ini, s, "Opening Credits Title Duration", "4");
    _closing_credits_title_duration = Seconds(ini, s, "Closing Credits Title Duration", "4");
    _opening_action = ini.GetInt(s, "Opening Action", 0);
    _closing_action = ini.GetInt(s, "Closing Action", 0);
    _random_scene_ordering = ini.GetInt(s, "Random Scene Ordering", 0);
    _relative_volume = ini.GetInt(s, "Relative Volume", 50);
    _relative_volume_enabled = ini.GetInt(s, "Relative Volume Enabled", 1);
}

void ClipweaveStyle::Clear() { *this = ClipweaveStyle(); }

namespace {
// An empty answer stands for no title set as well as for a file that is not there. Without
// settings the path is relative to the current directory.
std::string TitlePath(const std::string& name) {
    if (name.empty()) return {};
    Settings* settings = GetSettings();
    const std::string folder = settings ? settings->GetInstallFolder() : std::string();
    const std::string path = (std::filesystem::path(folder) / "Textures" / name).string();
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}
}  // namespace

std::string ClipweaveStyle::GetOpeningTitlePath() const { return TitlePath(_opening_credits_title); }
std::string ClipweaveStyle::GetClosingTitlePath() const { return TitlePath(_closing_credits_title); }

void ClipweaveStyle::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // _section_count has to precede the sections, because loading reads as many of them as it
        // says.
        ar << _name << _description << _opening_credits_title << _closing_credits_title
           << _opening_credits_title_duration << _closing_credits_title_duration << _alternate_opening_credits_title
           << _alternate_closing_credits_title << _video_opening_transition << _video_closing_transition
           << _opening_credits_opening_transition << _opening_credits_closing_transition
           << _closing_credits_opening_transition << _closing_credits_closing_transition
           << _opening_credits_opening_transition_duration << _opening_credits_closing_transition_duration
           << _closing_credits_opening_transition_duration << _closing_credits_closing_transition_duration
           << _section_count << _opening_action << _closing_action << _random_scene_ordering << _relative_volume
           << _relative_volume_enabled;
        for (int32_t i = 0; i < _section_count && size_t(i) < _sections.size(); ++i) _sections[size_t(i)].Serialize(ar);
        return;
    }
    ar >> _name >> _description >> _opening_credits_title >> _closing_credits_title >>
        _opening_credits_title_duration >> _closing_credits_title_duration >> _alternate_opening_credits_title >>
        _alternate_closing_credits_title >> _video_opening_transition >> _video_closing_transition >>
        _opening_credits_opening_transition >> _opening_credits_closing_transition >>
        _closing_credits_opening_transition >> _closing_credits_closing_transition >>
        _opening_credits_opening_transition_duration >> _opening_credits_closing_transition_duration >>
        _closing_credits_opening_transition_duration >> _closing_credits_closing_transition_duration >>
        _section_count >> _opening_action >> _closing_action >> _random_scene_ordering >> _relative_volume >>
        _relative_volume_enabled;
    // These two are not in the stored form, so they stay 0 until SerializeExtras reads them.
    _video_opening_transition_duration = 0;
    _video_closing_transition_duration = 0;
    // Stops a damaged archive before its count can drive the loop.
    if (_section_count < 0 || _section_count > 4096) CArchiveException::Throw(CArchiveException::badIndex);
    for (int32_t i = 0; i < _section_count; ++i) {
        ClipweaveStyleSection section;
        section.Serialize(ar);
        _sections.push_back(section);
    }
}

// Needs Serialize to have run on the same style: on loading, the sections made there decide how
// many parts are read here. Other data may lie between the two, as in ClipweaveCommand, if storing
// and loading agree on it.
void ClipweaveStyle::SerializeExtras(CArchive& ar) {
    if (ar.IsStoring())
        ar << _video_opening_transition_duration << _video_closing_transition_duration;
    else
        ar >> _video_opening_transition_duration >> _video_closing_transition_duration;
    for (ClipweaveStyleSection& section : _sections) section.SerializeExtras(ar);
}

}  // namespace fw
