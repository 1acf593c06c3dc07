#include "platform/ui/help_viewer.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace fw::ui {

namespace {

// The window: the page and, under it, a row with the button that closes it, so that it can be
// closed where the desktop draws no title bar of its own.
QWidget* g_window = nullptr;
QTextBrowser* g_browser = nullptr;
std::string g_shown;

void CreateHelpWindow(const std::string& folder) {
    g_window = new QWidget();
    g_window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(g_window, &QObject::destroyed, [] {
        g_window = nullptr;
        g_browser = nullptr;
        g_shown.clear();
    });
    g_window->setWindowTitle(QStringLiteral("Help"));
    auto* column = new QVBoxLayout(g_window);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    g_browser = new QTextBrowser(g_window);
    // Links between the pages stay inside the window; nothing is fetched from elsewhere.
    g_browser->setOpenLinks(true);
    g_browser->setOpenExternalLinks(false);
    g_browser->setSearchPaths({QString::fromStdString(folder)});
    column->addWidget(g_browser, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close_button = new QPushButton(QStringLiteral("Close"), g_window);
    close_button->setMinimumHeight(26);
    QObject::connect(close_button, &QPushButton::clicked, g_window, &QWidget::close);
    row->addWidget(close_button);
    column->addLayout(row);
    g_window->resize(560, 640);
    // Escape closes it, as it does the program's other windows that stand beside the work.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), g_window);
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, g_window, &QWidget::close);
    // It opens centred over the window it was asked from (or the screen), inside the screen.
    const QWidget* over = QApplication::activeWindow();
    const QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        QRect place(QPoint(0, 0), g_window->size().boundedTo(room.size()));
        place.moveCenter(over ? over->frameGeometry().center() : room.center());
        place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
        place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
        g_window->setGeometry(place);
    }
}

}  // namespace

bool ShowHelpPage(const std::string& folder, int context) {
    const std::string name = context == 0 ? "index.html" : "topic-" + std::to_string(context) + ".html";
    const std::filesystem::path page = std::filesystem::path(folder) / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) return false;
    if (!g_window) CreateHelpWindow(folder);
    g_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    g_window->show();
    g_window->raise();
    // The keys go to the page the user now reads, not to the window it was asked from.
    g_window->activateWindow();
    g_browser->setFocus();
    g_shown = page.string();
    return true;
}

std::string ShownHelpPage() { return g_shown; }

RECT ShownHelpWindowRect() {
    if (!g_window || !g_window->isVisible()) return RECT{};
    const QRect r = g_window->frameGeometry();
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

std::vector<std::string> ShownHelpButtons() {
    std::vector<std::string> texts;
    if (!g_window || !g_window->isVisible()) return texts;
    for (const QPushButton* button : g_window->findChildren<QPushButton*>())
        if (button->isVisible()) texts.push_back(button->text().toStdString());
    return texts;
}

bool PressHelpButton(const std::string& text) {
    if (!g_window || !g_window->isVisible()) return false;
    for (QPushButton* button : g_window->findChildren<QPushButton*>())
        if (button->isVisible() && button->isEnabled() && button->text().toStdString() == text) {
            button->click();
            return true;
        }
    return false;
}

}  // namespace fw::ui
