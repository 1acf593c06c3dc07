#include "platform/ui/snapshot.h"

#include <QPixmap>
#include <QWidget>

#include "platform/ui/window_record.h"

namespace fw::ui {

bool SaveWindowPicture(HWND hwnd, const std::string& png_path) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return false;
    const QPixmap picture = record->widget->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(png_path), "PNG");
}

}  // namespace fw::ui
