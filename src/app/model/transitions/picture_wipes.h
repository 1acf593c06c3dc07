#pragma once

#include <string>

#include "app/model/transitions/wipe.h"

namespace fw {

class EnhancedMetafile;

// A wipe whose pattern is a greyscale picture, from a file (dark parts change first) or from a
// bitmap resource (used as it is). A file that moved is looked for by name in the picture-wipe
// folder, and the new path is kept.
class BitmapWipe : public Wipe {
    DECLARE_SERIAL(BitmapWipe)
    FW_DECLARE_MEMCLASS()

public:
    BitmapWipe() = default;
    explicit BitmapWipe(const std::string& file);
    BitmapWipe(int name_id, double range_start, double range_end, const std::string& file, int resource_id);
    BitmapWipe(const BitmapWipe& other) = default;

    RefObject* Clone() const override { return new BitmapWipe(*this); }
    // The wipe part, then the file as a string and the resource id.
    void Serialize(CArchive& ar) override;
    bool IsEqual(const Asset* other) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;
    // The name id's string, or the file title after its first "_".
    std::string GetDisplayName(const Clip* clip) const override;
    std::string GetTypeName() const override { return "Bitmap Wipe"; }
    int GetPiconIdForName(int) const override { return 0; }
    int CreateAlphaDib(Dib* dib) override;

    const std::string& GetFile() const { return _file; }
    int GetResourceId() const { return _resource_id; }
    // The folder where picture wipes are found again by name.
    static std::string PictureFolder();

private:
    std::string _file;
    int32_t _resource_id = 0;
};

// A wipe whose pattern is a vector shape drawn again and again at shrinking sizes, so that it grows
// out of the centre of the frame. The two built-in shapes are a heart (135) and a star (136).
class PatternWipe : public Wipe {
    DECLARE_SERIAL(PatternWipe)
    FW_DECLARE_MEMCLASS()

public:
    static constexpr int kHeart = 135;
    static constexpr int kStar = 136;

    PatternWipe() = default;
    PatternWipe(int name_id, double range_start, double range_end, const std::string& file, int resource_id);
    PatternWipe(const PatternWipe& other) = default;

    RefObject* Clone() const override { return new PatternWipe(*this); }
    void Serialize(CArchive& ar) override;
    bool IsEqual(const Asset* other) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;
    std::string GetDisplayName(const Clip* clip) const override;
    std::string GetTypeName() const override { return "Pattern Wipe"; }
    int GetPiconIdForName(int name_id) const override { return name_id == 6342 ? 0xFFFF41 : 0xFFFF42; }
    int CreateAlphaDib(Dib* dib) override;

    // The rectangle of scale `s`, centred on a frame of that size; its height follows the width
    // and the pattern's pixel aspect.
    RECT CenteredRect(int width, int height, double s) const;
    // The smallest scale at which the shape covers the whole picture.
    double FindCoverScale(Dib& section, const EnhancedMetafile& shape) const;
    // The built-in shape of a resource id, or empty.
    static std::vector<uint8_t> ShapeResource(int id);

private:
    void FixNames();

    std::string _file;
    int32_t _resource_id = 0;
};

}  // namespace fw
