#pragma once

#include <cstdint>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "resources/dialog_ids.h"

namespace fw {

// The dialog that starts every capture: the name of the capture file and the longest capture,
// with how much fits on the drive. It protects files that the album of captured scenes or the open
// movie still uses.
class CaptureDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCapture;
    static constexpr UINT kFileTitle = 1993, kBrowse = 2199, kMinutes = 2054, kSeconds = 2055,
                          kLimitNote = 2056;

    CaptureDlg(CWnd* parent, const std::string& path);

    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    const std::string& GetPath() const { return _path; }
    // The chosen length, never more than the drive still records.
    int GetMaxSeconds() const;
    // The current capturer is the card capturer that saves through the card's own driver.
    static bool IsVrVfwCapturer();
    // The seconds the drive of `path` still records in the current capture format.
    static int64_t RecordableSeconds(const std::string& path);
    // The typed name as a file name: blanks cut at both ends, the characters no file name takes
    // replaced one for one.
    static std::string CleanFileName(const std::string& typed);

    void OnBrowse();
    // Whether `new_path` may be captured into; asks about files in use and files that are there.
    bool CheckOverwrite(const std::string& new_path);

    // Set by tests and callers before DoModal when the fields are not typed.
    void SetLength(int minutes, int seconds) {
        _minutes = minutes;
        _seconds = seconds;
    }

private:
    std::string _path;
    DibButton _browse_button;
    std::string _file_title;
    DibButton _ok_button, _cancel_button;
    int _minutes = 0;
    int _seconds = 0;
};

// The name offered for the next capture into the folder of `path` (or `path` itself when it is a
// folder, made when missing): the default tape name with the next free number after its own and the
// capturer's extension. It always carries a number.
std::string NextCaptureFilePath(const std::string& path);

}  // namespace fw
