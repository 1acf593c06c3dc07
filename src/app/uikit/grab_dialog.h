#pragma once

#include <array>

#include "app/uikit/file_dialogs.h"
#include "resources/dialog_ids.h"

namespace fw {

// The save dialog of a grabbed video frame: the program's file dialog with a choice of the
// picture's size below it (a size of the table, the frame's own, or one typed in). The choice
// is kept in the settings.
class TGrabDlg : public TFileDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogFrameGrabSize;
    static constexpr int kSizeCombo = 2559, kWidthEdit = 2526, kHeightEdit = 2560, kSizeLabel = 2561;
    static constexpr int kCustom = -1, kSourceSize = 5;
    struct TableSize {
        int id, width, height;
    };
    static constexpr std::array<TableSize, 5> kSizes{
        {{0, 320, 240}, {1, 640, 480}, {2, 800, 600}, {3, 1024, 768}, {4, 1280, 720}}};

    TGrabDlg(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter, CWnd* parent);

    void SetSourceSize(int width, int height) { _source_width = width, _source_height = height; }
    // Stores the choice in the settings and gives the size it stands for.
    void GetGrabSize(int& width, int& height);
    int ChosenId() const { return _chosen; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnFileChosen() override { ReadValues(); }

private:
    void ShowSizeFields();
    void ReadValues();
    void ShowValues();
    void LoadValuesFor(int id);

    int _width = 0, _height = 0;
    int _chosen = kSourceSize;
    int _source_width = 0, _source_height = 0;
    CBrush* _edit_brush = nullptr;
    CBrush* _hollow = nullptr;
    CBrush* _pattern = nullptr;
};

}  // namespace fw
