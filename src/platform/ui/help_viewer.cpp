#include "platform/ui/help_viewer.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <filesystem>

namespace fw::ui {

namespace {

QTextBrowser* g_browser = nullptr;
std::string g_shown;

}  // namespace

bool ShowHelpPage(const std::string& folder, int context) {
    const std::string name = context == 0 ? "index.html" : "topic-" + std::to_string(context) + ".html";
    const std::filesystem::path page = std::filesystem::path(folder) / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) return false;
    if (!g_browser) {
        g_browser = new QTextBrowser();
        g_browser->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(g_browser, &QObject::destroyed, [] {
            g_browser = nullptr;
            g_shown.clear();
        });
        // Links between the pages stay inside the window; nothing is fetched from elsewhere.
        g_browser->setOpenLinks(true);
        g_browser->setOpenExternalLinks(false);
        g_browser->setSearchPaths({QString::fromStdString(folder)});
        g_browser->resize(560, 640);
        g_browser->setWindowTitle(QStringLiteral("Help"));
        // Escape closes it, as it does the program's other windows that stand beside the work.
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), g_browser);
        close->setContext(Qt::WindowShortcut);
        QObject::connect(close, &QShortcut::activated, g_browser, &QWidget::close);
        // It opens centred over the window it was asked from (or the screen), inside the screen.
        const QWidget* over = QApplication::activeWindow();
        const QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect room = screen->availableGeometry();
            QRect place(QPoint(0, 0), g_browser->size().boundedTo(room.size()));
            place.moveCenter(over ? over->frameGeometry().center() : room.center());
            place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
            place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
            g_browser->setGeometry(place);
        }
    }
    g_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    g_browser->show();
    g_browser->raise();
    // The keys go to the page the user now reads, not to the window it was asked from.
    g_browser->activateWindow();
    g_shown = page.string();
    return true;
}

std::string ShownHelpPage() { return g_shown; }

RECT ShownHelpWindowRect() {
    if (!g_browser || !g_browser->isVisible()) return RECT{};
    const QRect r = g_browser->frameGeometry();
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace fw::ui
