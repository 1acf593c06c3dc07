/*
 * Reads back what windows show by having their Qt widgets render themselves or answer a tool tip
 * request. The functions that take a handle go through the window's record to its widget, while
 * the modal one asks Qt for the active dialog. As they work on widgets, they belong on the GUI
 * thread.
 */
#include "platform/ui/snapshot.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPixmap>
#include <QToolTip>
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

Picture PictureOfModalDialog(const std::string& part) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return {};
    QWidget* shown = part.empty() ? dialog : dialog->findChild<QWidget*>(QString::fromStdString(part));
    if (!shown) return {};
    // Format_ARGB32 stores each pixel as one 32-bit word, which lets the loop below copy whole
    // rows as uint32_t.
    const QImage image = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Picture picture{image.width(), image.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        picture.pixels.insert(picture.pixels.end(), row, row + image.width());
    }
    return picture;
}

std::string ToolTipAt(HWND hwnd, POINT point) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return {};
    // The event goes where the toolkit would send it: the innermost widget under the point.
    const QPoint local(point.x, point.y);
    QWidget* target = record->widget->childAt(local);
    if (!target) target = record->widget;
    // The event needs the target's own coordinates: for a child at (100, 40), the point (110, 45)
    // becomes (10, 5).
    const QPoint at = target->mapFrom(record->widget, local);
    QToolTip::hideText();
    // The result is read from this property after the event, so an old value must be cleared or it
    // would be returned as the new tip.
    target->setProperty("fw_tooltip_shown", QVariant());
    QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return target->property("fw_tooltip_shown").toString().toStdString();
}

std::string ShownToolTip() { return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string(); }

}  // namespace fw::ui
