#include "platform/ui/snapshot.h"

#include <QPixmap>
#include <QWidget>

#include "platform/ui/window_record.h"
#include "platform/ui/wnd.h"

namespace fw::ui {

bool SaveWindowPicture(HWND hwnd, const std::string& png_path) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return false;
    // Painting that is due is done first, so the picture shows what the windows hold.
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const QPixmap picture = record->widget->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(png_path), "PNG");
}

}  // namespace fw::ui
