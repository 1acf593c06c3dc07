#pragma once

// The base of every document of the title editor. It writes and reads the header of a title
// image ("kiro", the header schema, the document class, the version text and build, the frame
// format, the unit height, the name and the picture directory) and keeps the objects the
// archive readers and writers met during one load or store.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/ui/docview.h"
#include "titler/klang/kobj.h"
#include "titler/model/load_report.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

class PIXARR;

inline constexpr std::uint32_t kBuildNumber = 640;
// The version text of this build, written into every header.
const std::string& ControlVersionText();

class FOLIO_DOC : public CDocument {
    DECLARE_DYNCREATE(FOLIO_DOC)
public:
    FOLIO_DOC();
    ~FOLIO_DOC() override;

    // The header; subclasses call it first from their own.
    void Serialize(CArchive& ar) override;

    // Clipboard items by kind (1 text, 2 graphic, 3 style, 4 font, 5 look, 6 tab stops, 12 a
    // file name). The base document gives and takes nothing.
    virtual int CanCopyKind(int) { return 0; }
    virtual int CanPasteKind(int) { return 0; }
    // The first kind of the clipboard table that the document can copy, or paste from what the
    // clipboard holds; 0 when none.
    virtual int GetCopyKind();
    virtual int GetCutKind() { return GetCopyKind(); }
    virtual int GetPasteKind();
    // The editor's Cut, Copy and Paste commands (37002, 37003, 37004): each runs its K command
    // for the kind at hand; the update handlers name the kind in the menu text and enable the
    // entry when there is something to cut, copy or paste.
    virtual void OnCut();
    virtual void OnCopy();
    virtual void OnPaste();
    virtual void OnUpdateCut(CCmdUI* ui);
    virtual void OnUpdateCopy(CCmdUI* ui);
    virtual void OnUpdatePaste(CCmdUI* ui);
    // Writes the item into the archive and its text form; 0 when there is nothing to give.
    virtual int CopyKind(int, bool, CArchive&, std::string*) { return 0; }
    virtual int PasteKind(int, CArchive&) { return 0; }
    virtual int PasteText(const std::string&) { return 0; }
    void DeleteContents() override;
    BOOL OnOpenDocument(const std::string& path) override { return LoadFromFile(path, false); }
    BOOL OnSaveDocument(const std::string&) override { return FALSE; }

    // After every body, stored or loaded: frame box back to the screen box, load scale 1.
    virtual void AfterSerialize();
    virtual std::uint32_t GetPictureCount(std::uint32_t* pages, std::uint32_t* extra);
    // An object appended after the body of a file, or none.
    virtual CObject* GetExtraObject() { return nullptr; }
    // After the body of a real file: appends the extra object and enters its offset in the header.
    virtual void WriteAfterBody(CFile* file);
    // Writes the document to `path` (its own path when empty) aside and renames it over; false
    // after reporting (unless `silent`) with the old file kept.
    virtual bool SaveToFile(const std::string& path, bool silent);
    // Reads the document from `path`, which becomes its path; false after reporting (unless
    // `silent`) with the contents emptied.
    virtual bool LoadFromFile(const std::string& path, bool silent);
    // Reads only the header from `file` (rewound), or from `path` (the document's path when
    // empty); false on any failure.
    bool ReadHeader(const std::string& path, CFile* file = nullptr);
    // Directory entry 0 becomes `offset`, in the document and in the file's header.
    void SetFirstPictureOffset(CFile* file, std::uint32_t offset);
    // The picture record at `offset` of the title file `path`, read with this document's frame
    // format; none for an empty path, a 0 offset or a file that cannot be opened, and none after
    // reporting when the record cannot be read.
    KPTR<PIXARR> ReadPicture(const std::string& path, std::uint32_t offset);
    // The picture of directory entry `index`: none past the directory, for an entry of 0 or
    // while the document has no path.
    KPTR<PIXARR> ReadPictureAt(std::size_t index);
    // The rendered picture stored for page `page` in the document's file, as the header read
    // last lists it; a page below 0 is refused with std::invalid_argument.
    KPTR<PIXARR> ReadPagePicture(int page);
    virtual std::uint32_t GetSchema4Value() { return 0; }
    // The name of the document's kind, with ".N" for a window number above 1.
    virtual std::string GetTypeName() const;
    // The file name that the path shows, or empty.
    virtual std::string GetDisplayName() const;
    virtual std::string GetDefaultName() const { return "Untitled"; }
    // Sets the modified flag and refreshes the title when it changed.
    virtual void SetModified(bool modified);
    // Name, "*" when modified, " - " and the type name.
    virtual void UpdateTitle();
    // The pending redraw: 0 none, 1 the current node, 2 the whole graphic, 3 also its lists.
    // Lower levels never replace higher ones; 0 and 3 are always taken.
    void RequestRedraw(int level);
    // The kind, except for graphics: -5 (a preview document, window number above 1) or -6 (the
    // program document).
    int TitleKind() const;
    // The kind name the type name starts from.
    std::string kind_name = "Document";
    int window_number = 0;
    // How the document was opened (0 for a new one).
    int open_mode = 0;
    // The window number: `wanted` when above 0, else the lowest that no other document of its
    // template has; the title follows.
    void NumberWindow(int wanted);
    int redraw_level = 0;

    // Stores the object (the document itself when none) into `file`; false after reporting.
    friend bool StoreDocumentImage(FOLIO_DOC* document, CFile* file, CObject* object);

    // The objects an archive read or wrote during one load or store, held until it ends
    // (sharing of equal objects looks here).
    std::vector<KPTR<KOBJ>> loaded_objects;
    std::vector<KPTR<KOBJ>> stored_objects;
    std::vector<KPTR<KOBJ>> written_objects;

    std::string version_text;
    std::uint32_t build = kBuildNumber;
    std::string name;
    int kind = -1;
    FRAME_FORMAT frame_format, frame_format_copy;
    DBOX frame_box;
    double frame_aspect = 4.0 / 3.0;
    double load_scale = 1.0;
    std::uint32_t extra_object_offset = 0;
    std::vector<std::uint32_t> directory{0};
    std::uint32_t directory_position = 0;
    std::int32_t cap_size_mode = 0;
    std::uint32_t schema4_value = 0;
    // The last error a store or load reported, for callers that show it.
    std::string last_error;
    // What the last load did not find; emptied with the contents.
    LoadReport load_report;

    bool IsOldFormat() const { return build == 0; }

protected:
    void ReportSaveLoadException(const std::string& path, const std::exception& error, bool saving, unsigned prompt);
};

bool StoreDocumentImage(FOLIO_DOC* document, CFile* file, CObject* object = nullptr);

// Installs the archive hooks that record read objects in the loading document and share equal
// objects while storing. Done once by the model's first document.
void InstallTitleArchiveHooks();

}  // namespace fw::titler
