/*
 * Keeps the choices for making a disc consistent with each other and with the recorder, and shows
 * what rate and playing time they lead to. The fields hold the state: a control's message changes
 * a field, and Refresh then runs the data exchange, where Normalise first settles conflicts
 * between fields and the controls are set from the outcome. Lists that depend on the disc type or
 * the recorder have to be refilled before that Refresh, because the exchange selects entries in
 * them. StoreOptions writes the fields on OK, though the recorder's name and index go to the
 * settings as soon as the recorder list is filled.
 */
#include "app/shell/options/options_make_disc_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/export/disc_conformer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/movie.h"
#include "app/shell/player/player.h"
#include "app/uikit/small_dialogs.h"
#include "common/graph/device_lookup.h"
#include "disc/producer/disc_recorder.h"
#include "platform/object/trace.h"
#include "platform/graph/uuids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Gives the callers a settings object even when the application has none, so they need no null
// check. The fallback is static because a reference to it leaves the function.
Settings& Values() {
    static Settings fallback;
    Settings* settings = GetSettings();
    return settings ? *settings : fallback;
}

constexpr int kDvd = DiscConformer::kDvd;

// The media codes in the list's order, with the recorder kinds that count as each.
struct MediaEntry {
    int code;
    const char* text;
    int kinds[2];
};
// The text leads from a list entry back to its code in MediaCodeOfText, so each has to be
// different. The code is what _media and the settings hold; the two kinds serve only to ask the
// recorder what it supports.
constexpr MediaEntry kDvdMedia[] = {{3, "DVD-R/-RW", {4, 5}},
                                    {5, "DVD+R/+RW", {9, 6}},
                                    {7, "DVD-R/-RW DL", {15, 14}},
                                    {6, "DVD+R/+RW DL", {17, 16}}};

}  // namespace

OptionsMakeDiscPage::OptionsMakeDiscPage()
    : OptionsPage(kTemplate, kTitle), _panel(std::make_unique<DiscConformer>()) {}

// Defined where DiscConformer is a complete type, which a unique_ptr needs to delete it.
OptionsMakeDiscPage::~OptionsMakeDiscPage() = default;

// Fetched at first use and then kept. A null result is not remembered, so the next call asks
// again, and callers have to allow for null.
DiscRecorder* OptionsMakeDiscPage::Recorder() {
    if (!_recorder)
        _recorder = DiscRecorder::GetDiscRecorder();
    return _recorder;
}

void OptionsMakeDiscPage::LoadOptions() {
    Settings& s = Values();
    _name = s.GetBurnerDevice();
    _index = s.GetBurnerDeviceIndex();
    // The settings count the types from 1 and the radio buttons from 0. A stored 0 is raised to 1
    // and gives button 0; a stored 5 is lowered to 3 and gives button 2.
    _type_radio = std::clamp(s.GetDiscType(), 1, 3) - 1;
    _media = s.GetDiscMediaType();
    _copies = s.GetDiscNumberOfCopies();
    _quality = s.GetDiscQuality();
    _burn = s.GetDiscBurnOption();
    _speed = s.GetBurnerSpeed();
    _rate = s.GetDiscDataRate();
    _filter = s.GetDiscVideoFilter();
    _draft = s.GetDiscDraftMode();
    // Runs before the mode is read, so that the page loads whatever mode this call leaves in the
    // settings.
    _panel->ChooseAudioMode();
    _audio_mode = s.GetDiscAudioMode();
    _mei = s.GetMeiCompatible();
    _reencode = s.GetDiscAlwaysReencode();
    ClipList* clips = Movie::GetCurrentClipList();
    if (DiscType() == kDvd && clips && !clips->IsEmpty()) {
        // Until the frame format has been changed in the advanced dialog it follows the clips: a
        // predominant aspect of 0 gives progressive, any other gives not. OnAdvanced sets the flag
        // that ends this.
        if (!s.GetDiscUserFrameFormat())
            s.SetDiscEncodeProgressive(clips->GetPredominantAspect() == 0 ? 1 : 0);
        _progressive = s.GetDiscEncodeProgressive();
    } else if (DiscType() != kDvd) {
        _progressive = 1;
    }
    _cbr = s.GetDiscCbr();
    _eject = s.GetEjectDisc();
    _capacity = s.GetDiscCapacity();
    // The working folder of this project's disc: its own folder, where its images are made.
    _folder = _panel->GetProjectFolder();
    // Drops final separators but keeps a lone "/".
    while (_folder.size() > 1 && _folder.back() == '/')
        _folder.pop_back();
    DiscRecorder* recorder = Recorder();
    // Entry 0 is not a recorder. Recorders are numbered from 1, so a count of 3 means two of them
    // and a count of 1 means none.
    _count = recorder ? recorder->GetNumberOfBurners() : 0;
    // Which AC-3 entries the audio list offers depends on the encoders found here, so both flags
    // have to be set before FillAudioList runs.
    DeviceLookup devices(CLSID_AudioCompressorCategory);
    _has_surround = devices.FindByName("Talverne AC3 Encoder (5.1 Channels)");
    _has_stereo = devices.FindByName("Talverne AC3 Encoder (2 Channels)");
    FillAudioList();
}

void OptionsMakeDiscPage::StoreOptions(int result) {
    // 1 is IDOK; with any other result the fields are not stored.
    if (result != 1)
        return;
    Settings& s = Values();
    // Read before SetDiscType replaces it, since the comparison below needs the old type.
    const int before = s.GetDiscType();
    s.SetBurnerDevice(_name);
    s.SetDiscType(DiscType());
    s.SetDiscMediaType(_media);
    s.SetDiscNumberOfCopies(_copies);
    s.SetDiscQuality(_quality);
    s.SetDiscBurnOption(_burn);
    s.SetBurnerSpeed(_speed);
    s.SetDiscDataRate(_rate);
    s.SetDiscCapacity(_capacity);
    s.SetBurnerDeviceIndex(_index);
    s.SetDiscVideoFilter(_filter);
    s.SetDiscDraftMode(_draft);
    s.SetDiscAudioMode(_audio_mode);
    s.SetMeiCompatible(_mei);
    s.SetDiscAlwaysReencode(_reencode);
    s.SetDiscEncodeProgressive(_progressive);
    s.SetEjectDisc(_eject);
    s.SetDiscCbr(_cbr);
    if (before == DiscType())
        return;
    // The menus show their buttons as the new disc type numbers them.
    if (ClipList* clips = Movie::GetCurrentClipList()) {
        // The cast gives null for a clip whose asset is not a disc menu, so only the menus are
        // updated.
        for (const RefPtr<Clip>& clip : clips->Clips())
            if (dynamic_cast<DiscMenu*>(clip->GetAsset()))
                clip->Update();
    }
    if (Player* player = Player::GetCurrent()) {
        player->RequestUpdate(false);
        if (player->GetSafeHwnd())
            player->PostMessage(3052, 0, 0);
    }
}

// ---- The audio list -----------------------------------------------------------------------------

void OptionsMakeDiscPage::FillAudioList() {
    // The two vectors run in parallel, and a list index means the mode at the same position. With
    // both encoders the modes are 0, 1, 2, 3; with only the surround encoder they are 0, 1, 3, so
    // index 2 stands for mode 3.
    _audio_texts.clear();
    _audio_modes.clear();
    // The other disc types have a single choice, mode 1, the same one Normalise forces on them.
    if (DiscType() != kDvd) {
        _audio_texts = {Text(ids::kDiscAudioMpeg)};
        _audio_modes = {1};
        return;
    }
    _audio_texts = {Text(ids::kDiscAudioPcm), Text(ids::kDiscAudioMpeg)};
    _audio_modes = {0, 1};
    if (_has_stereo) {
        _audio_texts.push_back(Text(ids::kDiscAudioAc3Stereo));
        _audio_modes.push_back(2);
    }
    // Each entry keeps its own mode: 5.1 stays 5.1 when it is the only AC-3 entry.
    if (_has_surround) {
        _audio_texts.push_back(Text(ids::kDiscAudioAc3Surround));
        _audio_modes.push_back(3);
    }
}

int OptionsMakeDiscPage::PageAudioIndex() const {
    for (size_t i = 0; i < _audio_modes.size(); ++i)
        if (_audio_modes[i] == _audio_mode)
            return int(i);
    // A mode that is not offered, such as 3 without its encoder, shows as entry 1, or as entry 0
    // when the list has just one. _audio_mode itself is not changed here.
    return std::min<int>(1, int(_audio_modes.size()) - 1);
}

void OptionsMakeDiscPage::OnAudioChosen(int index) {
    if (DiscType() != kDvd) {
        // An index outside the list, such as -1 for no selection, keeps the mode on a DVD; other
        // types get mode 1 whatever the index.
        _audio_mode = 1;
    } else if (index >= 0 && index < int(_audio_modes.size())) {
        _audio_mode = _audio_modes[size_t(index)];
    }
    Refresh();
}

void OptionsMakeDiscPage::OnDiscType(int radio) {
    // A new type resets sound, rate mode and filter to that type's defaults instead of carrying
    // over the earlier choices. Both lists are refilled before Refresh selects in them.
    _type_radio = std::clamp(radio, 0, 2);
    FillAudioList();
    if (DiscType() == kDvd) {
        // Prefers AC-3 stereo when its encoder is present. Otherwise the video standard decides:
        // MPEG sound when it is not 0, PCM when it is 0.
        _audio_mode = _has_stereo ? 2 : Values().GetVideoStandard() != 0 ? 1 : 0;
        _cbr = 0;
        _filter = 0;
    } else {
        _audio_mode = 1;
        _filter = 1;
        // The rate mode is left alone for a VCD here, as Normalise sets it to 1 in the Refresh
        // below.
        if (DiscType() == DiscConformer::kSvcd)
            _cbr = 0;
    }
    FillMediaList();
    Refresh();
}

// ---- Normalising --------------------------------------------------------------------------------

void OptionsMakeDiscPage::MediaCheck() {
    // With choice 1 the list holds capacities instead of media, so _capacity has to survive and
    // _media does not matter.
    if (_burn == 1)
        return;
    if (_media == -1 || _media == 0) {
        _capacity = 0;
    } else {
        // The page's own disc type decides: a choice made here before OK is not cleared.
        const bool cd = _media == 1 || _media == 2 || _media == 4;
        // True when medium and disc type do not go together. A DVD with CD code 4 compares true
        // with true and is reset; a DVD with code 3 compares true with false and stays; a CD type
        // with code 3 compares false with false and is reset.
        if ((DiscType() == kDvd) == cd) {
            _media = 0;
            _capacity = 0;
        }
    }
    DiscRecorder* recorder = Recorder();
    // A disc found in a ready recorder overrides the chosen medium, provided its type maps to a
    // code above 0.
    if (recorder && _index > 0 && recorder->IsBurnerReady(_index, 0)) {
        const int code = _panel->MapMediaType(recorder->GetDiscInfo(_index));
        if (code > 0)
            _media = code;
    }
}

// Makes the fields agree before they are shown, and the order matters. The VCD rule sets _cbr, on
// which the highest rate depends, so it precedes the rate clamp; _burn has to be final before
// MediaCheck looks at it.
void OptionsMakeDiscPage::Normalise() {
    if (DiscType() != kDvd)
        _audio_mode = 1;
    if (DiscType() == DiscConformer::kVcd) {
        _quality = 0;
        _cbr = 1;
    }
    // Choice 2 needs an image folder for this disc type and falls back to 0 without one. The next
    // test then has the last word: with no recorder the choice is always 1.
    if (_burn == 2 && !_panel->HasImageFolder(DiscType()))
        _burn = 0;
    if (_count <= 1)
        _burn = 1;
    if (_quality == 1)
        _draft = 0;
    MediaCheck();
    _rate = std::clamp(_rate, DiscConformer::GetMinimumVideoRate(DiscType()),
                       DiscConformer::GetMaximumVideoRate(DiscType(), _cbr != 0));
    // Typed text that is no number arrives as 0 and becomes 1. The list offers up to 99 copies,
    // but up to 999 can be typed.
    _copies = std::clamp(_copies, 1, 999);
}

// ---- Lists --------------------------------------------------------------------------------------

std::vector<std::string> OptionsMakeDiscPage::RateList() const {
    // The list is in thousands. With limits of 1500 and 8000 and the DVD step of 1000, the first
    // round value is (1 + 1) * 1000, so it reads 1500, 2000, 3000 and so on to 7000, then 8000.
    // Equal limits give a single entry.
    const int minimum = DiscConformer::GetMinimumVideoRate(DiscType()) / 1000;
    const int maximum = DiscConformer::GetMaximumVideoRate(DiscType(), _cbr != 0) / 1000;
    const int step = DiscType() == kDvd ? 1000 : 100;
    std::vector<std::string> rates{std::to_string(minimum)};
    for (int rate = (minimum / step + 1) * step; rate < maximum; rate += step)
        rates.push_back(std::to_string(rate));
    if (maximum != minimum)
        rates.push_back(std::to_string(maximum));
    return rates;
}

// Besides building the list this sets _capacity to one of the listed sizes, which FillMediaList
// relies on to find the entry to select.
std::vector<std::pair<std::string, int>> OptionsMakeDiscPage::CapacityList() {
    const std::vector<int> candidates =
        DiscType() == kDvd ? std::vector<int>{4173824, 2295104, 713936} : std::vector<int>{358400, 332800};
    std::vector<std::pair<std::string, int>> list;
    // An image of no stored capacity is made for the disc type's usual disc.
    if (_capacity == 0)
        _capacity = int(DiscConformer::GetCapacityForMediaType(0, DiscType()));
    int chosen = candidates.front();
    int best = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int sectors = candidates[i];
        // A sector holds 2048 bytes, so 2295104 sectors are 4700372992 bytes.
        list.emplace_back(DiscConformer::FormatSize(DiscType(), double(sectors) * 2048), sectors);
        TracePrintf("capacity %d = %d, current capacity = %d\n", int(i), sectors, _capacity);
        const int distance = std::abs(sectors - _capacity);
        // A size counts only when the current capacity lies within a tenth of it, and the nearest
        // such size wins. 2300000 is 4896 away from 2295104 and picks it; 3000000 is near none of
        // the DVD sizes, so the first, 4173824, is taken.
        if (distance < sectors / 10 && (best < 0 || distance < best)) {
            best = distance;
            chosen = sectors;
        }
    }
    _capacity = chosen;
    return list;
}

std::vector<std::string> OptionsMakeDiscPage::MediaList() const {
    std::vector<std::string> list{Text(ids::kDiscAnyMedia)};
    // Recorder() may store the pointer it fetches, hence the cast in this const method.
    DiscRecorder* recorder = const_cast<OptionsMakeDiscPage*>(this)->Recorder();
    if (DiscType() != kDvd) {
        list.push_back("CD-R/-RW");
        return list;
    }
    for (const MediaEntry& entry : kDvdMedia) {
        // Without a recorder to ask, each medium is offered. Otherwise supporting either of the
        // entry's two kinds is enough.
        const bool supported = !recorder || _index <= 0 ||
                               recorder->IsMediaTypeSupported(_index, entry.kinds[0]) ||
                               recorder->IsMediaTypeSupported(_index, entry.kinds[1]);
        if (supported)
            list.push_back(entry.text);
    }
    return list;
}

int OptionsMakeDiscPage::MediaCodeOfText(const std::string& text) {
    for (const MediaEntry& entry : kDvdMedia)
        if (text == entry.text)
            return entry.code;
    // rfind from position 0 tests only the start of the text, so "CD-R/-RW" gives 4. The entry for
    // any medium matches nothing and gives 0.
    return text.rfind("CD-R", 0) == 0 ? 4 : 0;
}

// Speeds from 1 up are multiples, so 8 becomes "8X". Three negative values have words of their
// own, and the rest, 0 among them, share one text.
std::string OptionsMakeDiscPage::SpeedText(int speed) {
    if (speed >= 1)
        return std::to_string(speed) + "X";
    switch (speed) {
        case -100:
            return Text(ids::kDiscSpeedSlow);
        case -50:
            return Text(ids::kDiscSpeedMedium);
        case -10:
            return Text(ids::kDiscSpeedMax);
        default:
            return Text(ids::kDiscSpeedOther);
    }
}

double OptionsMakeDiscPage::CapacityBytes() const {
    // Choice 1 uses the capacity picked in the list. The product is formed as a double because
    // 4173824 sectors of 2048 bytes are more than an int can hold.
    if (_burn == 1)
        return double(_capacity) * 2048;
    // With no particular medium chosen, the size is that of code 3 for a DVD and of code 4 for the
    // other types.
    const int code = _media == -1 || _media == 0 ? (DiscType() == kDvd ? 3 : 4) : _media;
    return double(DiscConformer::GetCapacityForMediaType(code, DiscType())) * 2048;
}

void OptionsMakeDiscPage::ShowRate() {
    // Quality 3 leaves the rate to the user. For the others it is worked out from the capacity and
    // the sound mode, so it changes along with them.
    if (_quality != 3)
        _rate = _panel->SelectVideoRate(DiscType(), CapacityBytes(), _quality, _rate, _audio_mode, _cbr != 0);
}

std::string OptionsMakeDiscPage::EstimateText() {
    // Uses _rate, so ShowRate has to run first. Quality 0 is estimated as quality 2.
    const int seconds = _panel->GetFittingSeconds(DiscType(), CapacityBytes(), _quality == 0 ? 2 : _quality,
                                                  _rate, _filter != 0, _draft != 0, _audio_mode, _cbr != 0);
    char duration[128];
    if (seconds <= 50) {
        // The resource text is the format itself and has to take exactly one int; the minutes text
        // below does too, and the estimate text takes one string.
        std::snprintf(duration, sizeof duration, Text(ids::kDurationSeconds).c_str(), seconds);
    } else if (seconds <= 89) {
        std::snprintf(duration, sizeof duration, "%s", Text(ids::kDurationAboutAMinute).c_str());
    } else {
        int minutes = seconds / 60;
        // Rounds to the nearest minute: 149 seconds leave 29 over and stay at 2, while 150 leave
        // 30 and become 3. From 90 to 119 seconds the result is 2.
        if (seconds % 60 > 29 || minutes == 1)
            ++minutes;
        std::snprintf(duration, sizeof duration, Text(ids::kDurationMinutes).c_str(), minutes);
    }
    char text[256];
    std::snprintf(text, sizeof text, Text(ids::kDiscEstimate).c_str(), duration);
    return text;
}

// ---- Window -------------------------------------------------------------------------------------

BOOL OptionsMakeDiscPage::OnInitDialog() {
    DiscRecorder* recorder = Recorder();
    _count = recorder ? recorder->GetNumberOfBurners() : 0;
    // The fields are filled before the base class sets up the dialog, so an exchange started from
    // there finds loaded values.
    LoadOptions();
    OptionsPage::OnInitDialog();
    _media_box.SubclassDlgItem(kMedia, this);
    _recorder_box.SubclassDlgItem(kRecorder, this);
    _rate_box.SubclassDlgItem(kRate, this);
    _copies_box.SubclassDlgItem(kCopies, this);
    _speed_box.SubclassDlgItem(kSpeed, this);
    _audio_box.SubclassDlgItem(kAudio, this);
    if (CWnd* browse = GetDlgItem(kBrowse))
        browse->ShowWindow(SW_HIDE);
    SetDlgItemText(kFolder, _folder);
    // Comes before the media and speed lists, because it settles _index, the recorder those two
    // ask about.
    SetDiscRecorder();
    FillMediaList();
    FillSpeedList();
    if (_copies_box.m_hWnd)
        for (int n = 1; n <= 99; ++n)
            _copies_box.AddString(std::to_string(n));
    Refresh();
    return TRUE;
}

void OptionsMakeDiscPage::SetDiscRecorder() {
    if (!_recorder_box.m_hWnd)
        return;
    _recorder_box.ResetContent();
    DiscRecorder* recorder = Recorder();
    if (!recorder) {
        TracePrintf("OptionsMakeDiscPage::SetDiscRecorder(): GetDiscRecorder() returned NULL!!!\n");
        return;
    }
    recorder->SetBurnerMode(DiscType() == kDvd ? BURNER_MODE_DVD : BURNER_MODE_CD);
    // Counted again after the mode is set, as the earlier count was taken without choosing between
    // DVD and CD.
    _count = recorder->GetNumberOfBurners();
    for (int id : {kRecorder, kSpeed, kCopies})
        Enable(id, _count > 1);
    // Without a recorder the list gets one entry that says so, and index 0 tells the other methods
    // there is none to ask.
    if (_count <= 1) {
        _recorder_box.AddString(Text(ids::kDiscNoRecorderEntry));
        _recorder_box.SetCurSel(0);
        _index = 0;
        return;
    }
    // With a count of 3 the valid indexes are 1 and 2; a stored 0 or 3 becomes 1.
    if (_index < 1 || _index >= _count)
        _index = 1;
    for (int i = 1; i < _count; ++i) {
        char name[80] = {};
        recorder->GetBurnerName(i, name, sizeof name);
        _recorder_box.AddString(name);
    }
    // The list starts at position 0 but the recorders at 1.
    _recorder_box.SetCurSel(_index - 1);
    char name[80] = {};
    recorder->GetBurnerName(_index, name, sizeof name);
    _name = name;
    // Stored at once, without waiting for OK.
    Values().SetBurnerDevice(_name);
    Values().SetBurnerDeviceIndex(_index);
}

void OptionsMakeDiscPage::FillMediaList() {
    if (!_media_box.m_hWnd)
        return;
    _media_box.ResetContent();
    // The same list shows disc sizes for choice 1 and media otherwise, so it has to be refilled
    // whenever the choice moves to or from 1.
    if (_burn == 1) {
        // The call also adjusts _capacity, so it has to finish before the loop compares sizes with
        // it.
        const auto list = CapacityList();
        for (const auto& [text, sectors] : list) {
            const int item = _media_box.AddString(text);
            _media_box.SetItemData(item, DWORD_PTR(sectors));
            if (sectors == _capacity)
                _media_box.SetCurSel(item);
        }
        return;
    }
    for (const std::string& text : MediaList())
        _media_box.AddString(text);
    // Selects the entry for any medium for now; the next exchange moves to the one that fits
    // _media and leaves this if none does.
    _media_box.SetCurSel(0);
}

void OptionsMakeDiscPage::FillSpeedList() {
    if (!_speed_box.m_hWnd)
        return;
    _speed_box.ResetContent();
    DiscRecorder* recorder = Recorder();
    int divisor = 0;
    const int count = recorder && _index > 0 ? recorder->GetNumberOfBurnSpeeds(_index, divisor) : 0;
    int remembered = 0, largest = 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        int speed = recorder->GetBurnSpeed(_index, i);
        // The divisor, filled in by the count call above, turns raw speeds into multiples: 11080
        // with a divisor of 1385 becomes 8. A divisor of 0 leaves the speed as it is.
        if (divisor > 0)
            speed /= divisor;
        const int item = _speed_box.AddString(SpeedText(speed));
        _speed_box.SetItemData(item, DWORD_PTR(speed));
        if (speed == _speed) {
            remembered = speed;
            found = true;
        }
        largest = std::max(largest, speed);
    }
    if (count == 0)
        _speed_box.SetItemData(_speed_box.AddString(SpeedText(0)), 0);
    // Keeps the earlier speed if this recorder offers it and otherwise takes the highest: with 4,
    // 8 and 16 on offer, 12 becomes 16.
    _speed = found ? remembered : largest;
    for (int i = 0; i < _speed_box.GetCount(); ++i)
        if (int(_speed_box.GetItemData(i)) == _speed)
            _speed_box.SetCurSel(i);
}

void OptionsMakeDiscPage::Enable(int id, bool on) {
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

void OptionsMakeDiscPage::Refresh() {
    if (!m_hWnd)
        return;
    // Filling the controls can send notifications back to OnCommand. While this flag is set they
    // go to the base class and cannot change the fields being shown.
    _exchanging = true;
    UpdateData(FALSE);
    _exchanging = false;
    Invalidate();
}

void OptionsMakeDiscPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd)
        return;
    // Normalising happens only on the way to the controls, so what was just read is settled by the
    // next Refresh.
    if (!dx->m_bSaveAndValidate)
        Normalise();
    // The buttons are read before the audio list. OnAudioChosen ends in a Refresh that writes the
    // fields back to the controls, so a button read after it would already have lost its new
    // state.
    DDX_Radio(dx, kTypeFirst, _type_radio);
    DDX_Radio(dx, kBurnFirst, _burn);
    DDX_Radio(dx, kQualityFirst, _quality);
    DDX_Check(dx, kEject, _eject);
    if (dx->m_bSaveAndValidate) {
        if (_audio_box.m_hWnd && _audio_box.GetCurSel() >= 0)
            OnAudioChosen(_audio_box.GetCurSel());
        return;
    }
    // The controls as the fields say.
    const bool cd = DiscType() == DiscConformer::kVcd;
    // Choice 2 works from an image folder that already exists, so type, quality, rate and sound
    // are locked along with it.
    for (int id = kQualityFirst; id < kQualityFirst + 4; ++id)
        Enable(id, !cd && _burn != 2);
    for (int id = kTypeFirst; id < kTypeFirst + 3; ++id)
        Enable(id, _burn != 2);
    Enable(kRate, _quality == 3 && _burn != 2);
    Enable(kAudio, DiscType() == kDvd && _burn != 2);
    // These follow the rules in Normalise: choice 1 is open even without a recorder, because that
    // is what it falls back to.
    Enable(kBurnFirst, _count > 1);
    Enable(kBurnFirst + 1, true);
    Enable(kBurnFirst + 2, _count > 1 && _panel->HasImageFolder(DiscType()));
    Enable(kEject, _burn != 1);
    // Refilled before the rate text is set, since resetting a combo box also clears its edit
    // field.
    if (_rate_box.m_hWnd) {
        _rate_box.ResetContent();
        for (const std::string& rate : RateList())
            _rate_box.AddString(rate);
    }
    // Settles the rate first; both the rate text and the estimate below depend on it.
    ShowRate();
    SetDlgItemText(kRate, std::to_string(_rate / 1000));
    SetDlgItemText(kEstimate, EstimateText());
    SetDlgItemText(kCopies, std::to_string(_copies));
    if (_audio_box.m_hWnd) {
        _audio_box.ResetContent();
        for (const std::string& text : _audio_texts)
            _audio_box.AddString(text);
        _audio_box.SetCurSel(PageAudioIndex());
    }
    if (_media_box.m_hWnd && _burn != 1) {
        // A medium of no or unknown code looks for the entry for any medium, and the CD codes 1, 2
        // and 4 look for a text starting with "CD-R". The rest leave the text empty and are found
        // by code: for 5 the loop stops at "DVD+R/+RW".
        const std::string want = _media == 0 || _media < -1 || _media > 7 ? Text(ids::kDiscAnyMedia)
                                 : _media == -1                           ? Text(ids::kDiscAnyMedia)
                                 : _media <= 2 || _media == 4             ? std::string("CD-R")
                                                                          : std::string();
        for (int i = 0; i < _media_box.GetCount(); ++i) {
            const std::string text = _media_box.GetLBText(i);
            if ((!want.empty() && text.rfind(want, 0) == 0) ||
                (want.empty() && MediaCodeOfText(text) == _media)) {
                _media_box.SetCurSel(i);
                break;
            }
        }
    }
}

void OptionsMakeDiscPage::OnAdvanced() {
    MakeDiscAdvancedDlg dialog(this);
    dialog.SetBitrateMode(_cbr);
    dialog.SetDraftMode(_draft);
    dialog.SetVideoFilter(_filter);
    dialog.SetAlwaysReencode(_reencode);
    dialog.SetMeiCompatible(_mei);
    dialog.SetProgressive(_progressive);
    // The locks match what the page fixes itself: progressive is 1 for types other than DVD when
    // options load, and Normalise sets the rate mode for a VCD.
    dialog.LockProgressive(DiscType() != kDvd);
    dialog.LockBitrateMode(DiscType() == DiscConformer::kVcd);
    if (dialog.DoModal() != IDOK)
        return;
    _cbr = dialog.GetBitrateMode();
    _draft = dialog.GetDraftMode();
    _filter = dialog.GetVideoFilter();
    _reencode = dialog.GetAlwaysReencode();
    _mei = dialog.GetMeiCompatible();
    if (dialog.GetProgressive() != _progressive) {
        // Marks the frame format as the user's own, so LoadOptions stops deriving it from the
        // clips. Confirming the dialog with the format unchanged does not set the mark.
        Values().SetDiscUserFrameFormat(1);
        _progressive = dialog.GetProgressive();
    }
    // A new rate mode moves the upper limit of the rate, so the list, the rate and the estimate
    // have to be worked out again.
    Refresh();
}

BOOL OptionsMakeDiscPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (_exchanging)
        return OptionsPage::OnCommand(wparam, lparam);
    if (code == BN_CLICKED) {
        if (id >= kTypeFirst && id < kTypeFirst + 3) {
            OnDiscType(id - kTypeFirst);
            return TRUE;
        }
        if (id >= kBurnFirst && id < kBurnFirst + 3) {
            const int before = _burn;
            _burn = id - kBurnFirst;
            // Only a move to or from choice 1 changes the kind of entries in the media list, so
            // the other moves keep it as it is.
            if (before == 1 || _burn == 1)
                FillMediaList();
            Refresh();
            return TRUE;
        }
        if (id >= kQualityFirst && id < kQualityFirst + 4) {
            _quality = id - kQualityFirst;
            Refresh();
            return TRUE;
        }
        if (id == kEject) {
            // Taken over by a read of the page, unlike the radio buttons, whose new value follows
            // from the id.
            UpdateData(TRUE);
            Refresh();
            return TRUE;
        }
        if (id == kAdvanced) {
            OnAdvanced();
            return TRUE;
        }
    }
    if (code == CBN_SELCHANGE || code == CBN_SELENDOK) {
        switch (id) {
            case kMedia:
                if (_media_box.GetCurSel() >= 0) {
                    if (_burn == 1) {
                        // The entries for choice 1 carry their sectors as item data; the media
                        // entries carry none and are told by their text.
                        _capacity = int(_media_box.GetItemData(_media_box.GetCurSel()));
                    } else {
                        _media = MediaCodeOfText(_media_box.GetLBText(_media_box.GetCurSel()));
                        _capacity = int(DiscConformer::GetCapacityForMediaType(_media, DiscType()));
                    }
                }
                Refresh();
                return TRUE;
            case kRecorder:
                if (_recorder_box.GetCurSel() >= 0 && Recorder()) {
                    _name = _recorder_box.GetLBText(_recorder_box.GetCurSel());
                    _index = Recorder()->GetBurnerIndexFromName(_name);
                    // Supported media and speeds belong to the recorder, so both lists follow the
                    // new _index.
                    FillMediaList();
                    FillSpeedList();
                }
                Refresh();
                return TRUE;
            case kRate:
                // The list shows thousands while the field holds the full number: "6000" gives
                // 6000000.
                if (_rate_box.GetCurSel() >= 0)
                    _rate = std::atoi(_rate_box.GetLBText(_rate_box.GetCurSel()).c_str()) * 1000;
                Refresh();
                return TRUE;
            case kCopies:
                if (_copies_box.GetCurSel() >= 0)
                    _copies = std::atoi(_copies_box.GetLBText(_copies_box.GetCurSel()).c_str());
                Refresh();
                return TRUE;
            case kSpeed:
                if (_speed_box.GetCurSel() >= 0)
                    _speed = int(_speed_box.GetItemData(_speed_box.GetCurSel()));
                Refresh();
                return TRUE;
            case kAudio:
                OnAudioChosen(_audio_box.GetCurSel());
                return TRUE;
            default:
                break;
        }
    }
    // A typed rate or number of copies counts once its field loses the focus. Text that is no
    // number reads as 0, which Normalise raises to the lowest allowed value during Refresh.
    if (code == EN_KILLFOCUS || code == CBN_KILLFOCUS) {
        if (id == kRate) {
            _rate = std::atoi(GetDlgItemText(kRate).c_str()) * 1000;
            Refresh();
            return TRUE;
        }
        if (id == kCopies) {
            _copies = std::atoi(GetDlgItemText(kCopies).c_str());
            Refresh();
            return TRUE;
        }
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

}  // namespace fw
