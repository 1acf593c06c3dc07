// The compressor list's choices put into combo boxes, for the output panels and option pages.
#include "app/model/render/compressor_list.h"

#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace fw {
namespace {

// The box is emptied first, so filling it again replaces the rows instead of doubling them.
// `selected` counts places in `texts`, which match the box's rows only while the box does not sort
// its strings. With the default of -1 nothing is selected here, and the caller has to make the
// choice.
void Fill(CComboBox& box, const std::vector<std::string>& texts, int selected = -1) {
    box.ResetContent();
    for (const std::string& text : texts) box.AddString(text);
    if (selected >= 0) box.SetCurSel(selected);
}

}  // namespace

void CompressorList::FillLayer2BitRateCombo(CComboBox& box) { Fill(box, Layer2BitRateChoices()); }

void CompressorList::FillMpegAudioBitRateCombo(CComboBox& box) { Fill(box, MpegAudioBitRateChoices()); }

void CompressorList::FillCompressorCombo(CComboBox& box, int mode, bool show_all) {
    Fill(box, CompressorChoices(mode, show_all));
}

// Unlike the other fillers this one also selects a row: the choices carry an index along with
// their texts, and a negative index leaves the box unselected.
void CompressorList::FillAudioCompressionCombo(CComboBox& box, int output_kind) {
    const Choices choices = AudioCompressionChoices(output_kind);
    Fill(box, choices.texts, choices.selected);
}

void CompressorList::FillFrameRateCombo(CComboBox& box, bool standard_only, bool ntsc, bool with_half) {
    Fill(box, FrameRateChoices(standard_only, ntsc, with_half));
}

void CompressorList::FillChannelsCombo(CComboBox& box, bool no_sizes, bool only_16_bit) {
    Fill(box, ChannelsChoices(no_sizes, only_16_bit));
}

void CompressorList::FillSampleRateCombo(CComboBox& box, bool high_only, bool restricted) {
    Fill(box, SampleRateChoices(high_only, restricted));
}

}  // namespace fw
