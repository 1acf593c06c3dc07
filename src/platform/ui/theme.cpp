// The interface theme for the toolkit's own controls: one typeface and the colours of the look.

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cstring>

#include "platform/ui/window_record.h"

namespace {

// One entry of the colour table: the key that callers pass to ThemeColour, and a "#rrggbb" text
// that QColor parses at each lookup.
struct Role {
    const char* name;
    const char* colour;
};

// The one table of the look's colours.
constexpr Role kRoles[] = {
    {"window", "#16181d"},  {"panel", "#20232a"},     {"button", "#2c3039"},   {"hover", "#393e4a"},
    {"line", "#3a3f4b"},    {"text", "#e8eaee"},      {"secondary", "#9aa1ae"}, {"disabled", "#5d6472"},
    {"accent", "#2fc6a8"},  {"on_accent", "#06231d"}, {"error", "#ff6b5e"},    {"warning", "#ffd166"},
};

// Fills the style sheet's numbered places from the colour table. The sheet is a plain string built
// once per call, so a change in the table reaches the controls when ApplyTheme runs again.
QString StyleSheet() {
    // QColor::name() gives the "#rrggbb" form that style sheets accept.
    auto c = [](const char* role) { return fw::ui::ThemeColour(role).name(); };
    // The places follow the order of the arguments at the end: %1 text, %2 button, %3 line, %4
    // hover, %5 accent, %6 on_accent, %7 disabled, %8 window, %9 panel, %10 secondary. Inserting
    // an argument in the middle shifts the later numbers, so a new colour belongs at the end as
    // %11. Qt reads up to two digits after the percent sign, so %10 is the tenth argument and not
    // %1 followed by a zero.
    return QStringLiteral(
               "QPushButton, QToolButton { background: %2; border: 1px solid %3; border-radius: 6px; min-height: 24px; padding: 0 10px; }"
               "QPushButton:hover, QToolButton:hover { background: %4; }"
               "QPushButton:pressed, QToolButton:pressed { background: %3; }"
               "QPushButton:default, QPushButton:checked { background: %5; color: %6; border-color: %5; }"
               "QPushButton:disabled, QToolButton:disabled, QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: %7; }"
               "QPushButton:focus, QToolButton:focus { border-color: %5; }"
               "QLineEdit, QPlainTextEdit, QListWidget, QTreeWidget, QComboBox, QSpinBox { background: %8; border: 1px solid %3;"
               " border-radius: 4px; selection-background-color: %5; selection-color: %6; padding: 2px 4px; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QListWidget:focus, QTreeWidget:focus, QComboBox:focus { border-color: %5; }"
               "QComboBox QAbstractItemView { background: %9; border: 1px solid %3; selection-background-color: %5; }"
               "QGroupBox { border: 1px solid %3; border-radius: 8px; margin-top: 8px; padding-top: 6px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: %10; font-weight: 600; }"
               "QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid %3; background: %8; }"
               "QCheckBox::indicator { border-radius: 3px; } QRadioButton::indicator { border-radius: 7px; }"
               "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %5; border-color: %5; }"
               "QProgressBar { background: %8; border: 1px solid %3; border-radius: 4px; }"
               "QProgressBar::chunk { background: %5; border-radius: 3px; }"
               "QSlider::groove:horizontal { height: 4px; background: %3; border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %5; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %1; width: 14px; margin: -5px 0; border-radius: 7px; }"
               "QSlider::groove:vertical { width: 4px; background: %3; border-radius: 2px; }"
               "QSlider::handle:vertical { background: %1; height: 14px; margin: 0 -5px; border-radius: 7px; }"
               "QTabBar::tab { background: %2; padding: 5px 12px; border: 1px solid %3; border-bottom: none;"
               " border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 2px; }"
               "QTabBar::tab:selected { background: %9; color: %1; border-color: %5; }"
               "QTabBar::tab:!selected { color: %10; }"
               "QHeaderView::section { background: %2; border: none; border-right: 1px solid %3; padding: 4px; }"
               "QScrollBar { background: %8; width: 12px; height: 12px; }"
               "QScrollBar::handle { background: %2; border-radius: 5px; min-height: 20px; min-width: 20px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QMenu { background: %9; border: 1px solid %3; padding: 4px; }"
               "QMenu::item { padding: 5px 20px; border-radius: 4px; } QMenu::item:selected { background: %4; }"
               "QMenu::item:disabled { color: %7; } QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }"
               "QMenuBar { background: %9; } QMenuBar::item:selected { background: %4; }"
               "QToolTip { background: %2; color: %1; border: 1px solid %3; padding: 4px; }")
        .arg(c("text"), c("button"), c("line"), c("hover"), c("accent"), c("on_accent"), c("disabled"), c("window"),
             c("panel"), c("secondary"));
}

}  // namespace

namespace fw::ui {

// Looks the role up by exact, case-sensitive comparison; `role` must not be null, as strcmp reads
// it. "accent" gives #2fc6a8, which is red 47, green 198, blue 168.
QColor ThemeColour(const char* role) {
    for (const Role& r : kRoles) {
        if (std::strcmp(r.name, role) == 0) return QColor(QString::fromLatin1(r.colour));
    }
    // An unknown role gets a colour that is not in the table, so a misspelt name shows on the
    // screen instead of failing.
    return QColor(Qt::magenta);
}

// Draws one character of the icon font in up to three inks and files the pictures under the icon's
// modes, so Qt picks the right one as a control changes state. The colours are fixed in the pixels
// at the time of the call. The glyph is a single UTF-16 unit, so code points above U+FFFF cannot
// be passed.
QIcon ThemeGlyphIcon(char16_t glyph, const char* role) {
    constexpr int kIconSize = 18;
    auto draw = [glyph](const QColor& ink) {
        QPixmap picture(kIconSize, kIconSize);
        // A new pixmap has undefined contents; without the fill there would be noise around the
        // glyph.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Material Icons"));
        // Sized in pixels, not points, so the glyph matches the 18-pixel picture whatever the
        // screen's resolution.
        font.setPixelSize(kIconSize);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(glyph)));
        return picture;
    };
    QIcon icon;
    icon.addPixmap(draw(ThemeColour(role)), QIcon::Normal);
    // The same ink as Normal: without a picture of its own, this mode would be left to Qt to
    // derive from another one.
    icon.addPixmap(draw(ThemeColour(role)), QIcon::Active);
    icon.addPixmap(draw(ThemeColour("disabled")), QIcon::Disabled);
    // A selected item lies on the accent colour, so the glyph takes the ink meant for that ground.
    icon.addPixmap(draw(ThemeColour("on_accent")), QIcon::Selected);
    return icon;
}

// Sets font, palette and style sheet for the whole application. It needs a live QApplication and
// does nothing before one exists or when the program runs on a plain QGuiApplication. The palette
// serves what the style sheet does not name, such as links and placeholder text, so a colour
// change usually has to be made with both in mind.
void ApplyTheme() {
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    if (!app) return;
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    QPalette palette;
    // The names cross over here: the palette's Window, the ground of dialogs, takes "panel", while
    // Base, the ground of entry fields, takes the darker "window".
    palette.setColor(QPalette::Window, ThemeColour("panel"));
    palette.setColor(QPalette::WindowText, ThemeColour("text"));
    palette.setColor(QPalette::Base, ThemeColour("window"));
    palette.setColor(QPalette::AlternateBase, ThemeColour("panel"));
    palette.setColor(QPalette::Text, ThemeColour("text"));
    palette.setColor(QPalette::Button, ThemeColour("button"));
    palette.setColor(QPalette::ButtonText, ThemeColour("text"));
    palette.setColor(QPalette::Highlight, ThemeColour("accent"));
    palette.setColor(QPalette::HighlightedText, ThemeColour("on_accent"));
    palette.setColor(QPalette::ToolTipBase, ThemeColour("button"));
    palette.setColor(QPalette::ToolTipText, ThemeColour("text"));
    palette.setColor(QPalette::PlaceholderText, ThemeColour("secondary"));
    // Links, as in the help pages, in the accent: the toolkit's blue cannot be read on the window.
    palette.setColor(QPalette::Link, ThemeColour("accent"));
    // Visited links look the same as new ones.
    palette.setColor(QPalette::LinkVisited, ThemeColour("accent"));
    // The two-argument setColor above writes all colour groups, the disabled one included. These
    // three lines must therefore come after it, or the faded text would be overwritten with the
    // normal colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, ThemeColour("disabled"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, ThemeColour("disabled"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, ThemeColour("disabled"));
    QApplication::setPalette(palette);
    app->setStyleSheet(StyleSheet());
}

}  // namespace fw::ui

// Repacks a theme colour as a COLORREF, which keeps red in the lowest byte: #2fc6a8 becomes
// 0x00A8C62F, not 0x002FC6A8.
COLORREF GetThemeColor(const char* role) {
    const QColor colour = fw::ui::ThemeColour(role);
    return RGB(colour.red(), colour.green(), colour.blue());
}

// Answers the system colour indexes from the theme, so code that paints with COLOR_ constants
// matches the Qt controls.
COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return GetThemeColor("window");
        case COLOR_WINDOWFRAME: return GetThemeColor("line");
        case COLOR_HIGHLIGHT: return GetThemeColor("accent");
        case COLOR_HIGHLIGHTTEXT: return GetThemeColor("on_accent");
        case COLOR_BTNFACE: return GetThemeColor("button");
        // Shadow is darker than the button face and highlight, below, is lighter, which keeps the
        // raised and sunken look of 3D edges on a dark theme.
        case COLOR_BTNSHADOW: return GetThemeColor("window");
        case COLOR_GRAYTEXT: return GetThemeColor("disabled");
        case COLOR_BTNHIGHLIGHT: return GetThemeColor("hover");
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT: return GetThemeColor("text");
        // There is no failure value: an index not listed above, valid or not, gets the panel
        // colour.
        default: return GetThemeColor("panel");
    }
}
