#include "app/model/transitions/picture_wipes.h"

#include <cstring>

#include "app/foundation/settings.h"
#include "app/model/transitions/enhanced_metafile.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib_scale.h"
#include "common/xml/xml_node.h"
#include "components/imaging/file_dib.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"

namespace fw {

IMPLEMENT_SERIAL(BitmapWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(BitmapWipe, "BitmapWipe")
IMPLEMENT_SERIAL(PatternWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(PatternWipe, "PatternWipe")

namespace {

constexpr int kScaleFast = 0;

// The two built-in shapes, in logical units of a 1024 x 768 reference device (y grows downward).
constexpr POINT kHeartPoints[] = {
    {-1, 147},   {-61, 108},  {-107, 69},  {-142, 30},  {-166, -6},  {-180, -41}, {-186, -74},
    {-184, -103}, {-175, -128}, {-161, -149}, {-143, -164}, {-121, -174}, {-97, -177}, {-72, -173},
    {-47, -162}, {-23, -142}, {-1, -113},  {21, -141},  {45, -160},  {70, -171},  {95, -174},
    {119, -171}, {141, -161}, {159, -145}, {173, -125}, {182, -100}, {184, -71},  {178, -39},
    {164, -4},   {140, 33},   {105, 70},   {59, 109},   {-1, 147},
};
constexpr RECT kHeartFrame{-4926, -4681, 4843, 3905};
constexpr RECT kHeartBounds{-186, -177, 184, 147};
constexpr POINT kStarPoints[] = {
    {5, -254}, {-62, -55}, {-273, -55}, {-101, 70}, {-167, 271}, {5, 146},
    {176, 271}, {110, 70},  {282, -55},  {70, -56},  {5, -254},
};
constexpr RECT kStarFrame{-7212, -6714, 7443, 7179};
constexpr RECT kStarBounds{-274, -255, 283, 272};

std::string TranslatedString(int id) {
    AString text;
    if (id > 0) text.LoadString(static_cast<UINT>(id));
    return text;
}

bool IsCovered(const Dib& dib) {
    const BYTE first = dib.RowAddress(0)[0];
    for (int y = 0; y < dib.Height(); ++y) {
        const BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < dib.Width(); ++x) {
            if (row[x] != first) return false;
        }
    }
    return true;
}

void Clear(Dib& dib) {
    std::memset(dib.Bits(), 0, dib.ImageSize());
}

// Both picture wipes take their picture from a file or a resource, and store them alike.
void SerializePictureSource(CArchive& ar, std::string& file, int32_t& resource_id) {
    if (ar.IsStoring()) {
        ar << file << LONG(resource_id);
    } else {
        LONG id = 0;
        ar >> file >> id;
        resource_id = id;
    }
}

void WritePictureSource(XmlNode* element, int name_id, int32_t resource_id, const std::string& file) {
    element->SetAttribute("ThumbnailId", name_id);
    if (resource_id != 0) element->AppendChild("ResourceId", static_cast<int>(resource_id));
    if (!file.empty()) element->AppendChild("File", file);
}

// The resource and file of a stored wipe; the thumbnail id is each wipe's own to read.
void ReadPictureSource(XmlNode* element, int32_t& resource_id, std::string& file) {
    int value = 0;
    if (element->GetChildInt("ResourceId", value)) resource_id = value;
    std::string stored;
    if (element->GetChildText("File", stored)) file = ResolveStoredPath(stored);
}

}  // namespace

// ---- Bitmap wipe -------------------------------------------------------------------------------

BitmapWipe::BitmapWipe(const std::string& file) : BitmapWipe(0, 0.55, 0.7, file, 0) {}

BitmapWipe::BitmapWipe(int name_id, double range_start, double range_end, const std::string& file, int resource_id)
    : Wipe(name_id, range_start, range_end), _file(file), _resource_id(resource_id) {
    _picon_id = 0;
}

std::string BitmapWipe::PictureFolder() {
    Settings* settings = GetSettings();
    return JoinPath(settings ? settings->GetInstallFolder() : std::string(), "Oriscade");
}

void BitmapWipe::Serialize(CArchive& ar) {
    Wipe::Serialize(ar);
    SerializePictureSource(ar, _file, _resource_id);
}

bool BitmapWipe::IsEqual(const Asset* other) const {
    if (!Wipe::IsEqual(other)) return false;
    const auto* wipe = dynamic_cast<const BitmapWipe*>(other);
    return wipe && wipe->_file == _file && wipe->_resource_id == _resource_id;
}

bool BitmapWipe::WriteToXml(XmlNode* element) {
    if (!Wipe::WriteToXml(element)) return false;
    WritePictureSource(element, static_cast<int>(_name_id), _resource_id, _file);
    return true;
}

bool BitmapWipe::ReadFromXml(XmlNode* element) {
    if (!Wipe::ReadFromXml(element)) return false;
    int value = 0;
    if (element->GetAttribute("ThumbnailId", value)) _name_id = value;
    ReadPictureSource(element, _resource_id, _file);
    _picon_id = 0;
    return true;
}

std::string BitmapWipe::GetDisplayName(const Clip*) const {
    std::string name = TranslatedString(_name_id);
    if (!name.empty()) return name;
    std::string title = FileTitleOf(_file);
    const size_t underscore = title.find('_');
    if (underscore != std::string::npos) title = title.substr(underscore + 1);
    AString text(title);
    text.Translate();
    return text;
}

int BitmapWipe::CreateAlphaDib(Dib* dib) {
    RefPtr<imaging::FileDib> picture(new imaging::FileDib);
    bool from_file = false;
    if (_resource_id != 0) {
        if (!picture->LoadResource(static_cast<UINT>(_resource_id))) {
            TracePrintf("BitmapWipe::Can't load resource %d\n", static_cast<int>(_resource_id));
            return 0;
        }
    } else {
        from_file = true;
        if (!picture->LoadDib(_file)) {
            const std::string again = JoinPath(PictureFolder(), FileNameOf(_file));
            if (again == _file || !picture->LoadDib(again)) {
                TracePrintf("BitmapWipe::Can't load file %s\n", _file.c_str());
                return 0;
            }
            _file = again;
        }
    }
    Dib grey;
    const Dib* source = picture.Get();
    if (picture->BitCount() != 8 || !picture->IsGreyPalette()) {
        if (picture->BitCount() == 32) picture->ConvertTo(24);
        if (!grey.MapToGreyScale(picture.Get())) return 0;
        source = &grey;
    }
    DibScale(dib, source, kScaleFast);
    if (from_file) {
        for (int y = 0; y < dib->Height(); ++y) {
            BYTE* row = dib->RowAddress(y);
            for (int x = 0; x < dib->Width(); ++x) row[x] = static_cast<BYTE>(255 - row[x]);
        }
    }
    return 1;
}

// ---- Pattern wipe ------------------------------------------------------------------------------

PatternWipe::PatternWipe(int name_id, double range_start, double range_end, const std::string& file,
                         int resource_id)
    : Wipe(name_id, range_start, range_end), _file(file), _resource_id(resource_id) {
    FixNames();
}

void PatternWipe::FixNames() {
    if (_resource_id == kHeart) {
        _name_id = 6342;
        _picon_id = 0xFFFF41;
    } else if (_resource_id == kStar) {
        _name_id = 6336;
        _picon_id = 0xFFFF42;
    }
}

void PatternWipe::Serialize(CArchive& ar) {
    Wipe::Serialize(ar);
    SerializePictureSource(ar, _file, _resource_id);
}

bool PatternWipe::IsEqual(const Asset* other) const {
    if (!Wipe::IsEqual(other)) return false;
    const auto* wipe = dynamic_cast<const PatternWipe*>(other);
    return wipe && wipe->_file == _file && wipe->_resource_id == _resource_id;
}

bool PatternWipe::WriteToXml(XmlNode* element) {
    if (!Wipe::WriteToXml(element)) return false;
    WritePictureSource(element, static_cast<int>(_name_id), _resource_id, _file);
    return true;
}

bool PatternWipe::ReadFromXml(XmlNode* element) {
    if (!Wipe::ReadFromXml(element)) return false;
    int value = 0;
    if (element->GetAttribute("ThumbnailId", value)) {
        _name_id = value;
        _picon_id = GetPiconIdForName(value);
    }
    ReadPictureSource(element, _resource_id, _file);
    FixNames();
    return true;
}

std::string PatternWipe::GetDisplayName(const Clip*) const {
    const std::string name = TranslatedString(_name_id);
    return name.empty() ? _file : name;
}

std::vector<uint8_t> PatternWipe::ShapeResource(int id) {
    if (id == kHeart) return EnhancedMetafile::MakeShape(kHeartPoints, kHeartFrame, kHeartBounds);
    if (id == kStar) return EnhancedMetafile::MakeShape(kStarPoints, kStarFrame, kStarBounds);
    return {};
}

RECT PatternWipe::CenteredRect(int width, int height, double s) const {
    const int w = static_cast<int>(width * s);
    const int f = (w - width) / 2;
    const int h = static_cast<int>(_pattern_aspect * s / 65536.0 * width);
    const int g = (h - height) / 2;
    return RECT{-f, -g, width + f, height + g};
}

double PatternWipe::FindCoverScale(Dib& section, const EnhancedMetafile& shape) const {
    const int W = section.Width(), H = section.Height();
    double s = 1, lower = 1, upper = 2;
    do {
        lower = s;
        upper = 2 * s;
        Clear(section);
        shape.Play(section, CenteredRect(W, H, upper), 255);
        s = upper;
    } while (!IsCovered(section) && s < 20);
    double c = (s + lower) / 2;
    while (lower / c < 0.99) {
        Clear(section);
        shape.Play(section, CenteredRect(W, H, c), 255);
        if (IsCovered(section))
            upper = c;
        else
            lower = c;
        c = (upper + lower) / 2;
    }
    return c;
}

int PatternWipe::CreateAlphaDib(Dib* dib) {
    EnhancedMetafile shape;
    std::string error;
    if (_resource_id != 0) {
        const std::vector<uint8_t> bytes = ShapeResource(_resource_id);
        if (bytes.empty()) {
            TracePrintf("Can't find emf resource\n");
            return 0;
        }
        if (!shape.Parse(bytes, &error)) return 0;
    } else if (!shape.LoadFile(_file, &error)) {
        TracePrintf("PatternWipe::CreateAlphaDib - %s\n", error.c_str());
        return 0;
    }
    const int W = dib->Width(), H = dib->Height();
    Dib section(W, H, 8);
    if (!section.IsValid()) return 0;
    section.SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
    const double S = FindCoverScale(section, shape);
    Clear(section);
    RECT previous{0, 0, 0, 0};
    bool drawn = false;
    for (int i = _gamma ? 1 : 0; i <= 255; ++i) {
        const double scale = S + (4.0 / W - S) * i / 255;
        const RECT rect = CenteredRect(W, H, scale);
        const bool differs = !drawn || rect.left != previous.left || rect.top != previous.top ||
                             rect.right != previous.right || rect.bottom != previous.bottom;
        if (differs || i == 255) {
            if (!shape.Play(section, rect, static_cast<uint8_t>(i))) TracePrintf("EnumEnhMetaFile failed\n");
            previous = rect;
            drawn = true;
        }
    }
    for (int y = 0; y < H; ++y) std::memcpy(dib->RowAddress(y), section.RowAddress(y), static_cast<size_t>(W));
    return 1;
}

}  // namespace fw
