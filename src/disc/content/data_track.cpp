#include "disc/content/data_track.h"

#include <cstdio>
#include <ctime>

#include "disc/access/disc_object.h"
#include "disc/content/udf_preparer.h"
#include "platform/object/utf.h"

namespace fw::disc::content {

using namespace kalvex;

namespace {

// The same calendar day ten years later (29 February becomes 28 February), same time of day.
TDateTime TenYearsLater(TDateTime date) {
    const double days = date - 25569.0;
    const time_t t = time_t(days * 86400.0);
    std::tm tm{};
    gmtime_r(&t, &tm);
    tm.tm_year += 10;
    if (tm.tm_mon == 1 && tm.tm_mday == 29) tm.tm_mday = 28;
    const time_t later = timegm(&tm);
    return 25569.0 + double(later) / 86400.0 + (days * 86400.0 - double(t)) / 86400.0;
}

}  // namespace

TDataTrack::TDataTrack() : _root(std::make_unique<TFileFolder>(nullptr, this)) {
    CreatedDate = Now();
    ModifiedDate = CreatedDate;
    ExpirationDate = TenYearsLater(CreatedDate);
    EffectiveDate = ExpirationDate;
}

TDataTrack::~TDataTrack() {
    _preparer.reset();
    _boot_entry.reset();
    _root.reset();
}

void TDataTrack::StatusEvent(int32_t code, const std::u16string& parameter) {
    if (OnStatus) OnStatus(code, parameter);
}

void TDataTrack::CompleteParameters(Parameters& p) {
    p.creation_date = LocalDateTimeToFileTime(CreatedDate);
    p.modification_date = LocalDateTimeToFileTime(ModifiedDate);
    p.expiration_date = LocalDateTimeToFileTime(ExpirationDate);
    p.effective_date = LocalDateTimeToFileTime(EffectiveDate);
    MakeAutorunFile();
    p.boot_image = nullptr;
    if (BootEmulation != 0 && BootEnabled != 0) {
        if (!_boot_entry) {
            _boot_entry = std::make_unique<TFolderFile>(_root.get());
            if (!_boot_entry->ReadDiskInformation(Utf16ToUtf8(BootImage)))
                throw EUDFError("The boot image \"" + Utf16ToUtf8(BootImage) + "\" cannot be found.", 0);
            IncreaseSize(-_boot_entry->SectorCount());  // not part of the tree's size
            _boot_entry->GetEntryInfo(_boot_entry->Descriptor);
        }
        p.boot_image = &_boot_entry->Descriptor;
        p.boot_sector_count = uint32_t(_boot_entry->SectorCount());
        p.boot_emulation = BootEmulation == 1 ? 2 : 4;
    }
}

void TDataTrack::MakeAutorunFile() {
    if (!Autorun.Enabled || (Autorun.OpenPath.empty() && Autorun.IconPath.empty())) return;
    int index = 0;
    if (_root->FindFile(u"autorun.inf", &index) || _root->FindFolder(u"autorun.inf", &index)) return;
    auto file = std::make_unique<TMemoryFile>(_root.get());
    file->ExplicitName = u"Autorun.inf";
    file->SourcePath = u"Autorun.inf";
    file->ShortName = "AUTORUN.INF";
    file->Created = file->Modified = file->Accessed = Now();
    file->Temporary = true;
    std::string open = Utf16ToUtf8(Autorun.OpenPath);
    if (open.find(' ') != std::string::npos) open = "\"" + open + "\"";
    const std::string text = "[autorun]\r\nopen=" + open + "\r\nicon=" + Utf16ToUtf8(Autorun.IconPath) + "\r\n";
    file->Memory.Data() = text;
    file->Size = int64_t(text.size());
    _root->InsertFile(std::move(file));
}

void TDataTrack::OpenTrack(int32_t start_position, int32_t capacity, int32_t pass_through, int8_t variant) {
    int index = 0;
    if (_root->FindFolder(u"VIDEO_TS", &index)) FileSystems |= 0x1100;
    _preparer.reset();
    try {
        _preparer = std::make_unique<TUDFPreparer>(this);
        _preparer->Prepare(start_position, nullptr, capacity, pass_through, variant, 0);
    } catch (const EUDFError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        _preparer.reset();
        throw VornException(kBuildFailed, kDefaultEventCode,
                            {TParam{error.ErrorCode, TParam::kInteger, {}}, TParam{0, TParam::kString, error.what()}});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        _preparer.reset();
        throw VornException(kBuildFailed, kDefaultEventCode,
                            {TParam{-1, TParam::kInteger, {}}, TParam{0, TParam::kString, error.what()}});
    }
}

TStream* TDataTrack::Open() {
    if (!_preparer || _preparer->ImageStream() == nullptr) RaiseLayerError(0x2502);
    return _preparer->ImageStream();
}

void TDataTrack::Close() {
    _preparer.reset();
    if (BootEmulation != 0) _boot_entry.reset();
}

void TDataTrack::CloseTrack() {
    Regions.clear();
    _preparer.reset();
    _boot_entry.reset();
}

int32_t TDataTrack::Length() const {
    if (LengthFixed) return FixedLength;
    return _preparer ? int32_t(_preparer->Info().Total) : 0;
}

bool TDataTrack::Calculate(std::vector<TSizeEntry>* table, uint32_t* total) {
    TUDFPreparer preparer(this);
    preparer.Prepare(0, nullptr, 0, 0, -1, TUDFPreparer::kSizeOnly);
    table->clear();
    for (const auto& r : preparer.Info().Regions) table->push_back({r.Start, r.Count, r.Flags & kRegionFileData});
    *total = preparer.Info().Total;
    return !table->empty();
}

}  // namespace fw::disc::content
