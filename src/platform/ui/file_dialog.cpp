/*
 * Puts each file or folder request to an installed answerer first and builds a QFileDialog only
 * when that gives no answer. CFileDialog::DoModal creates the window of the extra controls before
 * asking, so that the request can carry its handle, and later lays that window into the toolkit's
 * dialog. While that dialog is open, _answer carries Enter and Escape from the extra controls to
 * it. _path changes only when a file was chosen, and the name getters all derive from it.
 * BrowseForFolder takes the same route without extra controls.
 */
#include "platform/ui/file_dialog.h"

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStringList>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_record.h"

namespace {

// Guards the swapping and copying of g_answerer, not the calls made through it.
std::mutex g_lock;
std::function<std::optional<fw::FileDialogAnswer>(const fw::FileDialogRequest&)> g_answerer;

// Copies the answerer under the lock and calls the copy after releasing it, so an answerer may
// itself open a dialog or replace the answerer without deadlocking on the non-recursive mutex.
// Nothing comes back when none is installed or when it declines, and the caller then shows the
// real dialog.
std::optional<fw::FileDialogAnswer> Answer(const fw::FileDialogRequest& request) {
    std::function<std::optional<fw::FileDialogAnswer>(const fw::FileDialogRequest&)> answerer;
    {
        std::lock_guard guard(g_lock);
        answerer = g_answerer;
    }
    return answerer ? answerer(request) : std::nullopt;
}

// Empty parts between bars are kept, so that names and patterns stay in pairs; only an empty
// remainder after the last bar is dropped. "A|*.a||" gives "A", "*.a" and "".
std::vector<std::string> Split(const std::string& filter) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// "Movies (*.fwm)|*.fwm;*.avi" becomes the toolkit's "Movies (*.fwm *.avi)" entries: the toolkit
// reads the patterns from the name's last brackets, so patterns in brackets that the name already
// ends with give way to these rather than showing twice.
QStringList NameFilters(const std::string& filter) {
    QStringList out;
    const auto parts = Split(filter);
    // The i + 1 bound skips a last part that has no partner, such as the empty one left by a
    // closing "||".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // An empty name ends the list, so in "A|*.a||B|*.b" the pair after the double bar is not
        // offered.
        if (parts[i].empty()) break;
        QString name = QString::fromStdString(parts[i]).trimmed();
        // The brackets go only if a name stands before them and they hold a "*": "Movies (old)"
        // with "*.fwm" stays whole and becomes "Movies (old) (*.fwm)".
        if (const qsizetype open = name.lastIndexOf('('); open > 0 && name.endsWith(')') && name.indexOf('*', open) > 0)
            name = name.left(open).trimmed();
        QString patterns = QString::fromStdString(parts[i + 1]).replace(';', ' ');
        out << name + " (" + patterns + ")";
    }
    return out;
}

// Null for no parent, for one whose window does not exist and for one without a record; the
// toolkit's dialog then opens without a parent.
QWidget* ParentWidget(CWnd* parent) {
    if (!parent || !parent->m_hWnd) return nullptr;
    auto record = fw::ui::Find(parent->m_hWnd);
    return record ? record->widget.data() : nullptr;
}

// Glyphs of the look's icon font for the places and files the dialog lists. The icons are drawn
// once, on the interface thread: the toolkit may ask for them from the thread that reads folders.
class GlyphIconProvider : public QAbstractFileIconProvider {
public:
    GlyphIconProvider()
        : _computer(Glyph(0xE30A)), _desktop(Glyph(0xE30C)), _trash(Glyph(0xE872)), _network(Glyph(0xE2BD)),
          _drive(Glyph(0xE1DB)), _folder(Glyph(0xE2C7)), _home(Glyph(0xE88A)), _file(Glyph(0xE24D)) {}
    QIcon icon(IconType type) const override {
        switch (type) {
            case Computer: return _computer;
            case Desktop: return _desktop;
            case Trashcan: return _trash;
            case Network: return _network;
            case Drive: return _drive;
            case Folder: return _folder;
            case File: return _file;
        }
        // Reached only by a value outside the enumerators above.
        return _file;
    }
    QIcon icon(const QFileInfo& info) const override {
        // Asked before isDir, because a root is a directory too and would otherwise get the folder
        // icon.
        if (info.isRoot()) return _drive;
        if (info.isDir()) return info.absoluteFilePath() == QDir::homePath() ? _home : _folder;
        return _file;
    }

private:
    static QIcon Glyph(char16_t glyph) { return fw::ui::ThemeGlyphIcon(glyph, "secondary"); }
    // computer, desktop_windows, delete, cloud, storage, folder, home, insert_drive_file
    QIcon _computer, _desktop, _trash, _network, _drive, _folder, _home, _file;
};

// The toolkit's file dialog in the look: its tool buttons and lists carry the icon font's glyphs,
// each tool button is wide enough for its glyph, and the detail view's columns are as wide as what
// they show, the name taking the rest.
void Dress(QFileDialog& dialog) {
    struct ToolGlyph {
        const char* button;  // the toolkit's name for it
        char16_t glyph;
    };
    static constexpr ToolGlyph kToolGlyphs[] = {
        {"backButton", 0xE5C4},       {"forwardButton", 0xE5C8},    {"toParentButton", 0xE5D8},
        {"newFolderButton", 0xE2CC},  {"listModeButton", 0xE8F0},   {"detailModeButton", 0xE8EF},
    };
    for (const ToolGlyph& tool : kToolGlyphs) {
        auto* button = dialog.findChild<QToolButton*>(QString::fromLatin1(tool.button));
        // The children are looked up by the toolkit's internal object names; one that is not found
        // is passed over and the rest are still dressed.
        if (!button) continue;
        button->setIcon(fw::ui::ThemeGlyphIcon(tool.glyph));
        button->setIconSize(QSize(18, 18));
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 0; }"));
        button->setFixedSize(30, 26);
    }
    // The answer buttons say what they do, as in the program's own dialogs.
    if (auto* answers = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* button : answers->buttons()) button->setIcon(QIcon());
    }
    // Two sizes fit only a splitter of two panes. They add up to 760, the dialog width asked for
    // below.
    if (auto* places = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); places && places->count() == 2) {
        places->setSizes({150, 610});
    }
    // Never destroyed: its pictures would otherwise go after the toolkit's application object.
    static GlyphIconProvider* const icons = new GlyphIconProvider;
    dialog.setIconProvider(icons);
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        // The last column must not stretch as well, or it would share the spare width meant for
        // the name in column 0.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Room for names, sizes, types and dates side by side, where the screen has it.
    QSize size(760, 500);
    // The screen limits the size first and the dialog's minimum is applied after it, so the
    // minimum wins: with 700 x 480 available and a minimum of 720 x 300 the result is 720 x 480.
    if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

}  // namespace

namespace fw {
// Uses the same conversion as DoModal, so the names match the dialog's entries to the letter and
// in order.
std::vector<std::string> FileDialogTypeNames(const std::string& filter) {
    std::vector<std::string> names;
    for (const QString& name : NameFilters(filter)) names.push_back(name.toStdString());
    return names;
}

// A call already under way keeps running on its own copy of the old answerer, so whatever that one
// refers to must outlive the call.
void SetFileDialogAnswerer(std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)> answerer) {
    std::lock_guard guard(g_lock);
    g_answerer = std::move(answerer);
}
}  // namespace fw

// Null texts become empty ones, which DoModal takes as not given. No window is made here, so m_ofn
// and the public texts can still be changed until DoModal reads them.
CFileDialog::CFileDialog(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                         CWnd* parent)
    : _open(open != FALSE), _filter(filter ? filter : "") {
    _parent = parent;
    m_ofn.Flags = flags;
    if (default_ext) m_ofn.lpstrDefExt = default_ext;
    if (file_name) m_file_name = file_name;
}

CFileDialog::~CFileDialog() { DestroyExtraControls(); }

// False when no template is asked for, when it is not found and when its window cannot be made;
// DoModal then goes on with the plain dialog.
bool CFileDialog::CreateExtraControls() {
    if (!(m_ofn.Flags & OFN_ENABLETEMPLATE) || !m_ofn.lpTemplateName) return false;
    const fw::DialogTemplate* found = fw::FindDialogTemplate(static_cast<int>(m_ofn.lpTemplateName));
    if (!found) {
        fw::TracePrintf("CFileDialog - no template %u for the extra controls\n", m_ofn.lpTemplateName);
        return false;
    }
    // A borderless window of its own until the toolkit's dialog takes it in.
    fw::DialogTemplate extra = *found;
    // Works on a copy, so the registered template keeps its style. Without WS_VISIBLE the window
    // stays hidden until DoModal has placed it.
    extra.style = (extra.style & ~(WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_POPUP;
    extra.caption.clear();
    // The window is created with a null parent, but DoModal still needs the caller's window as
    // parent of the toolkit's dialog, so _parent is put back afterwards.
    CWnd* const owner = _parent;
    const bool made = CreateIndirect(extra, nullptr) != FALSE;
    _parent = owner;
    return made;
}

// The base class is not called: the extra controls have no modal loop of their own to end. Without
// an open toolkit dialog _answer is empty and nothing happens.
void CFileDialog::OnOK() {
    if (_answer) _answer(true);
}

void CFileDialog::OnCancel() {
    if (_answer) _answer(false);
}

// Returns at once without a window, so it can be called whether or not extra controls were made.
void CFileDialog::DestroyExtraControls() {
    if (!m_hWnd) return;
    if (auto record = fw::ui::Find(m_hWnd); record && record->widget) record->widget->setParent(nullptr);
    DestroyWindow();
}

INT_PTR CFileDialog::DoModal() {
    const bool extra = CreateExtraControls();
    // Runs on every return below, after OnFileChosen, which can therefore still read the extra
    // controls.
    struct Cleanup {
        CFileDialog* dialog;
        ~Cleanup() { dialog->DestroyExtraControls(); }
    } cleanup{this};
    fw::FileDialogRequest request;
    request.open = _open;
    request.title = m_ofn.lpstrTitle;
    request.folder_path = m_ofn.lpstrInitialDir;
    request.file_name = m_file_name;
    request.filter = _filter;
    request.filter_index = m_ofn.nFilterIndex;
    request.ok_text = m_ok_text;
    request.cancel_text = m_cancel_text;
    request.extra_controls = extra ? m_hWnd : nullptr;
    if (auto answer = Answer(request)) {
        // A cancelled answer leaves _path and the filter index as they were.
        if (answer->path.empty()) return IDCANCEL;
        _path = answer->path;
        m_ofn.nFilterIndex = answer->filter_index;
        OnFileChosen();
        return IDOK;
    }
    QFileDialog dialog(ParentWidget(_parent));
    // Dress and the grid lookup below need the child widgets and layout of the toolkit's own
    // dialog; a native one would not offer them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Existence and overwrite questions are the caller's to ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Only an open dialog with OFN_FILEMUSTEXIST insists on an existing file; otherwise a new name
    // may be typed.
    dialog.setFileMode(_open && (m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_ofn.lpstrTitle.empty()) dialog.setWindowTitle(QString::fromStdString(m_ofn.lpstrTitle));
    if (!m_ok_text.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(m_ok_text));
    if (!m_cancel_text.empty()) dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(m_cancel_text));
    if (!m_ofn.lpstrInitialDir.empty()) dialog.setDirectory(QString::fromStdString(m_ofn.lpstrInitialDir));
    if (!m_file_name.empty()) dialog.selectFile(QString::fromStdString(m_file_name));
    Dress(dialog);
    const QStringList filters = NameFilters(_filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // From 1-based to 0-based: 2 selects filters[1], while 0 becomes -1 and leaves the
        // toolkit's own choice.
        const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    if (extra) {
        auto record = fw::ui::Find(m_hWnd);
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        if (record && record->widget && grid) {
            QWidget* controls = record->widget.data();
            // Qt::Widget turns the popup into an embedded child. Changing the parent hides a
            // widget, which is why ShowWindow comes last.
            controls->setParent(&dialog, Qt::Widget);
            controls->setMinimumSize(controls->size());
            // rowCount() is the first free row, so the controls land below everything else and
            // span the full width.
            grid->addWidget(controls, grid->rowCount(), 0, 1, grid->columnCount());
            ShowWindow(SW_SHOW);
        }
    }
    // Our own loop, so that the extra controls' messages run while the dialog is open.
    dialog.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&finished](int) { finished = true; });
    // Invoked by name because QFileDialog keeps accept protected; the direct connection runs it
    // before OnOK or OnCancel returns.
    _answer = [&dialog](bool accept) {
        // The toolkit's accept checks the name typed as its own button would.
        QMetaObject::invokeMethod(&dialog, accept ? "accept" : "reject", Qt::DirectConnection);
    };
    dialog.show();
    fw::RunLoopUntil([&finished] { return finished; });
    // The function refers to the local dialog and must not outlive it.
    _answer = nullptr;
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    _path = dialog.selectedFiles().front().toStdString();
    // indexOf counts from 0 and gives -1 when nothing matches: the third filter is stored as 3,
    // and no match gives 0, which the next line turns into 1.
    m_ofn.nFilterIndex = static_cast<DWORD>(filters.indexOf(dialog.selectedNameFilter()) + 1);
    if (m_ofn.nFilterIndex == 0) m_ofn.nFilterIndex = 1;
    OnFileChosen();
    return IDOK;
}

std::string CFileDialog::GetFileName() const { return std::filesystem::path(_path).filename().string(); }

// The last extension without its dot: "gz" for "clip.tar.gz", whose title is then "clip.tar".
// Empty for a name without one.
std::string CFileDialog::GetFileExt() const {
    const std::string ext = std::filesystem::path(_path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

std::string CFileDialog::GetFileTitle() const { return std::filesystem::path(_path).stem().string(); }

std::string CFileDialog::GetFolderPath() const { return std::filesystem::path(_path).parent_path().string(); }

// An answerer tells this request from a file request by its folder flag. An empty answered path
// means cancelled, as in DoModal.
std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title, const std::string& initial) {
    fw::FileDialogRequest request;
    request.folder = true;
    request.title = title;
    request.folder_path = initial;
    if (auto answer = Answer(request)) {
        if (answer->path.empty()) return std::nullopt;
        return answer->path;
    }
    QFileDialog dialog(ParentWidget(owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    Dress(dialog);
    if (!title.empty()) dialog.setWindowTitle(QString::fromStdString(title));
    if (!initial.empty()) dialog.setDirectory(QString::fromStdString(initial));
    // The toolkit's own exec is enough here, as no extra controls have to be served meanwhile.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}
