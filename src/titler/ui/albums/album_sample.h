#pragma once

// The small rendered samples of the albums. A sample is a real title: a private graphic
// document holding one text field sized to the thumbnail, in the entry's font and look. The
// builder keeps its document for the next entry; the preview record renders it into a picture.

#include <memory>
#include <string>

#include "titler/klang/kobj.h"
#include "titler/model/font.h"
#include "titler/model/look.h"

namespace fw {
class Dib;
}

namespace fw::titler {

class KGEN_DOC;
class FIELD;

class AlbumSampleBuilder {
public:
    AlbumSampleBuilder();
    ~AlbumSampleBuilder();
    AlbumSampleBuilder(const AlbumSampleBuilder&) = delete;
    AlbumSampleBuilder& operator=(const AlbumSampleBuilder&) = delete;

    // The text in `font_override` (or `font`), then a space and each sample character in `font`
    // itself; centred left and right, centred up and down.
    int BuildLetterSample(Dib* bitmap, const std::string& text, FONT* font, LOOK* look, FONT* font_override,
                          const std::u16string& sample_characters);
    // The text alone, centred both ways.
    int BuildTextSample(Dib* bitmap, const std::string& text, FONT* font, LOOK* look);
    // The builder's own text, look and font, unjustified.
    int BuildOwnSample();

    KGEN_DOC* Document() const { return _document.get(); }
    // Drops the sample document; the next build makes a new one.
    void Free();
    FIELD* Field() const { return _field; }
    Dib* Bitmap() const { return _bitmap; }

    std::string text;
    KPTR<LOOK> look;
    KPTR<FONT> font;

private:
    FIELD* Build(Dib* bitmap, bool integer_halves, FONT* field_font, LOOK* field_look, const std::string& field_text,
                 int horizontal, int vertical);
    void Finish(FIELD* field);

    Dib* _bitmap = nullptr;
    std::unique_ptr<KGEN_DOC> _document;
    FIELD* _field = nullptr;
};

// The record with which a title graphic is rendered into a picture: the target, the sample that
// is rendered and the option value handed to the renderer (its background colour).
struct PreviewRecord {
    Dib* target = nullptr;
    AlbumSampleBuilder sample;
    std::uint32_t option = 0;

    // The sample of a text in a font and look, with sample letters after it when given.
    bool SetUp(const std::string& text, FONT* font, LOOK* look, Dib* picture,
               const std::u16string& sample_characters = {}, FONT* name_font = nullptr);
};

// Renders the record's sample into its target at `scale` (document units to pixels), centred.
// The target must be a 24- or 32-bit picture; 1 on success.
int RenderPreview(PreviewRecord& record, double scale);

// The two sample characters a font proposes for previews: its keyboard layout's, else "Aa".
std::u16string FontSampleCharacters(FONT* font);

}  // namespace fw::titler
