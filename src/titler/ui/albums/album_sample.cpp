#include "titler/ui/albums/album_sample.h"

#include <cstring>

#include "common/bitmap/dib.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

// Position argument of inserting the field under the root: after everything there.
constexpr int kInsertLast = kAttachLastChild;

}  // namespace

AlbumSampleBuilder::AlbumSampleBuilder() = default;
AlbumSampleBuilder::~AlbumSampleBuilder() = default;

void AlbumSampleBuilder::Free() {
    _field = nullptr;
    _document.reset();
}

FIELD* AlbumSampleBuilder::Build(Dib* bitmap, bool integer_halves, FONT* field_font, LOOK* field_look,
                                 const std::string& field_text, int horizontal, int vertical) {
    _bitmap = bitmap;
    if (!_document) {
        _document = std::make_unique<KGEN_DOC>();
        _document->OnNewDocument();
    }
    _document->SetRoot(nullptr);
    const int w = bitmap ? bitmap->Width() : 0, h = bitmap ? bitmap->Height() : 0;
    const double half_w = integer_halves ? double(w / 2) : w / 2.0;
    const double half_h = integer_halves ? double(h / 2) : h / 2.0;
    auto* field = new FIELD;
    field->SetFbox(KPTR<FBOX>(new FBOX(-half_w, half_h, half_w, -half_h)).get());
    if (field_look)
        field->SetLookSilently(field_look);
    field->SetFont(field_font);
    field->horizontal = std::uint8_t(horizontal);
    field->vertical = std::uint8_t(vertical);
    field->text = field_text;
    field->FillFromText(field_text);
    _field = field;
    return field;
}

void AlbumSampleBuilder::Finish(FIELD* field) {
    _document->GetRoot()->Attach(field, kInsertLast);
    field->Reformat();
}

int AlbumSampleBuilder::BuildLetterSample(Dib* bitmap, const std::string& sample_text, FONT* sample_font,
                                          LOOK* sample_look, FONT* font_override,
                                          const std::u16string& sample_characters) {
    FONT* field_font = font_override ? font_override : sample_font;
    FIELD* field = Build(bitmap, false, field_font, sample_look, sample_text, kJustifyLeft, kJustifyCenter);
    if (!sample_characters.empty()) {
        field->Attach(new LETTER(32, field_font, sample_look, 0, 0), kAttachLastChild);
        for (char16_t c : sample_characters)
            field->Attach(new LETTER(std::uint16_t(c), sample_font, sample_look, 0, 0), kAttachLastChild);
    }
    Finish(field);
    return 1;
}

int AlbumSampleBuilder::BuildTextSample(Dib* bitmap, const std::string& sample_text, FONT* sample_font,
                                        LOOK* sample_look) {
    Finish(Build(bitmap, false, sample_font, sample_look, sample_text, kJustifyCenter, kJustifyCenter));
    return 1;
}

int AlbumSampleBuilder::BuildOwnSample() {
    Finish(Build(_bitmap, true, font.get(), look.get(), text, kJustifyOff, kJustifyOff));
    return 1;
}

bool PreviewRecord::SetUp(const std::string& text, FONT* font, LOOK* look, Dib* picture,
                          const std::u16string& sample_characters, FONT* name_font) {
    if (!picture || !font || !look)
        return false;
    target = picture;
    if (text.empty()) {
        // Only the sample letters, centred: they make the text.
        std::string letters;
        for (char16_t c : sample_characters) {
            if (c < 0x80) {
                letters += char(c);
            } else if (c < 0x800) {
                letters += char(0xC0 | (c >> 6));
                letters += char(0x80 | (c & 0x3F));
            } else {
                letters += char(0xE0 | (c >> 12));
                letters += char(0x80 | ((c >> 6) & 0x3F));
                letters += char(0x80 | (c & 0x3F));
            }
        }
        return sample.BuildTextSample(picture, letters, font, look) == 1;
    }
    if (sample_characters.empty() && !name_font)
        return sample.BuildTextSample(picture, text, font, look) == 1;
    return sample.BuildLetterSample(picture, text, font, look, name_font, sample_characters) == 1;
}

int RenderPreview(PreviewRecord& record, double scale) {
    Dib* target = record.target;
    KGEN_DOC* document = record.sample.Document();
    if (!target || !target->IsValid() || !document || (target->BitCount() != 32 && target->BitCount() != 24))
        return 0;
    const int w = target->Width(), h = target->Height();
    if (w <= 0 || h <= 0)
        return 0;
    MAT4 view;
    view.SetScale(scale, -scale, scale);
    view.AddTranslate(w / 2.0, h / 2.0, 0);
    const RECT area{0, 0, w, h};
    KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(document, nullptr, area, view, area, kClientThumbnail,
                                                     kRenderFull);
    renderer->background_colour = record.option;
    renderer->AddDirtyBox(area);
    renderer->RenderToCompletion(false);
    FBUF* buffer = renderer->Target();
    if (!buffer)
        return 0;
    const int bytes = target->BitCount() / 8;
    for (int y = 0; y < h && y < buffer->Height(); ++y) {
        BYTE* row = target->RowAddress(y);
        const std::uint32_t* pixels = buffer->Row(y);
        for (int x = 0; x < w && x < buffer->Width(); ++x) {
            const std::uint32_t p = pixels[x];
            BYTE* out = row + std::size_t(x) * bytes;
            out[0] = BYTE(p), out[1] = BYTE(p >> 8), out[2] = BYTE(p >> 16);
            if (bytes == 4)
                out[3] = BYTE(p >> 24);
        }
    }
    if (bytes == 4)
        target->SetHasAlpha(true);
    return 1;
}

std::u16string FontSampleCharacters(FONT* font) {
    // By the primary language of the font's keyboard layout: a capital and a small letter, or
    // two letters of a script without cases.
    struct Sample {
        std::uint32_t language;
        const char16_t* letters;
    };
    static constexpr Sample kSamples[] = {
        {0x01, u"\u0627\u0628"}, {0x08, u"\u0391\u03B1"}, {0x0D, u"\u05D0\u05D1"}, {0x11, u"\u3042\u30A2"},
        {0x12, u"\uAC00\uB098"}, {0x19, u"\u0410\u0430"}, {0x1E, u"\u0E01\u0E02"}, {0x04, u"\u6587\u5B57"},
    };
    const std::uint32_t language = font ? (font->keyboard_layout & 0x3FF) : 0;
    for (const Sample& sample : kSamples)
        if (sample.language == language)
            return sample.letters;
    return u"Aa";
}

}  // namespace fw::titler
