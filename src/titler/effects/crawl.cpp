#include <algorithm>
#include <cmath>

#include "titler/effects/effect.h"
#include "titler/effects/effect_thread.h"
#include "titler/effects/sequence.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(CRAWL, "crwl")
IMPLEMENT_SERIAL(CRAWL, EFFECT, 0)

namespace {

constexpr double kSecondsPerPage[10] = {1.0, 4.0, 3.0, 2.5, 2.0, 1.5, 1.0, 0.75, 0.5, 0.25};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Whether the letters from `first` up to (not including) `end` are all blank.
bool AllBlank(LETTER* first, LETTER* end) {
    for (LETTER* l = first; l && l != end; l = l->NextLetter())
        if (!l->IsBlank() && !l->EndsRow() && !l->IsTabLike())
            return false;
    return true;
}

}  // namespace

CRAWLROW::CRAWLROW(CRAWL* crawl, KGEN_DOC* document, LETTER* first_letter, LETTER* last_letter, double value,
                   int unit, bool fractional)
    : first(first_letter), last(last_letter), speed_value(value), speed_unit(unit), fractional_speed(fractional),
      _crawl(crawl), _document(document) {
    FIELD* field = first ? first->GetField() : nullptr;
    left_to_right = !field || field->GetDirection() != 2;
    for (LETTER* l = first; l; l = l->NextLetter()) {
        if (!l->IsBlank() && !l->EndsRow())
            text_extent.Union(LetterWorldBox(l));
        if (l == last)
            break;
    }
    const DBOX screen = ScreenUnitBox();
    const RECT& frame = crawl->frame;
    if (text_extent.IsEmpty())
        return;
    if (left_to_right)
        text_extent.left = screen.left;
    else
        text_extent.right = screen.right;
    const DBOX px = text_extent.Transform(MatrixBoxToRect(screen, RECT{0, 0, Width(frame), Height(frame)}));
    RECT r{LONG(std::floor(std::min(px.left, px.right))), LONG(std::floor(std::min(px.top, px.bottom))) - 1,
           LONG(std::ceil(std::max(px.left, px.right))), LONG(std::ceil(std::max(px.top, px.bottom))) + 1};
    length = Width(frame) + Width(r);
    r.top = std::max<LONG>(r.top, 0);
    r.bottom = std::min<LONG>(r.bottom, Height(frame));
    if (r.bottom <= r.top) {
        length = 0;
        return;
    }
    absolute = RECT{0, r.top, Width(frame), r.bottom};
    rect = RECT{0, 0, Width(frame), r.bottom - r.top};
    // The empty start page: the text enters from the side.
    KPTR<EFFECT_RENDERING> start =
        new EFFECT_RENDERING(nullptr, frame, kRenderingWhole, "CRAWLROW::CRAWLROW", "empty buffer for start of crawl");
    start->Update();
    crawl->renderings.Add(start.get());
    pages.push_back(start);
    page_window = screen;
}

bool CRAWLROW::AddAnotherTextRendering(int row_number) {
    if (all_pages_added || length == 0)
        return false;
    const RECT& frame = _crawl->frame;
    KPTR<EFFECT_RENDERING> page =
        new EFFECT_RENDERING(_document, frame, kRenderingLayers, "CRAWLROW::AddAnotherTextRendering",
                             "row rendering for row " + std::to_string(row_number));
    page->SetTransform(MatrixBoxToRect(page_window, RECT{0, 0, Width(frame), Height(frame)}));
    // A page shows the row's own letters only: other rows and layers may share its lines.
    page->Restrict(first ? first->GetField() : nullptr, first, last);
    _crawl->renderings.Add(page.get());
    pages.push_back(page);
    const double wf = page_window.Width();
    const DBOX before = page_window;
    if (left_to_right) {
        if (page_window.left < text_extent.right) {
            page_window.left = std::min(page_window.left + wf, text_extent.right);
            page_window.right = page_window.left + wf;
        }
    } else if (page_window.right > text_extent.left) {
        page_window.right = std::max(page_window.right - wf, text_extent.left);
        page_window.left = page_window.right - wf;
    }
    if (page_window == before)
        all_pages_added = true;
    return true;
}

double CRAWLROW::GetSpeed() const {
    const double v = speed_value;
    if (v == 0)
        return 0;
    const double w = Width(_crawl->frame), r = FieldsPerSecond();
    double s;
    if (speed_unit == kUnitPagesPerSecond)
        s = w / (r / v);
    else if (speed_unit == kUnitSeconds)
        s = length / (v * r);
    else
        s = length / (2 * v);
    if (!fractional_speed && s < 24) {
        s = std::trunc(s + 0.5);
        if (s == 0)
            s = 1;
    }
    return s;
}

KPTR<FBUF> CRAWLROW::ComposeFrame(int field) {
    const int w = Width(_crawl->frame), h = Height(_crawl->frame);
    if (w <= 0 || pages.empty())
        return nullptr;
    position = std::clamp(GetSpeed() * field, 0.0, double(length));
    const std::size_t a = std::size_t(std::trunc(position / w));
    const std::size_t b = std::size_t(std::trunc((position + w - 1) / w));
    if (a >= pages.size() || b >= pages.size())
        return nullptr;
    EFFECT_RENDERING* page_a = pages[a].get();
    EFFECT_RENDERING* page_b = pages[b].get();
    page_a->Update();
    page_b->Update();
    // Only the two pages in view keep their pictures.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (i != a && i != b && pages[i]->HasPicture() && pages[i]->Document())
            pages[i]->Restart();
    const double t = std::fmod(position, w);
    const int c = int(std::trunc(t));
    const double f = t - c;
    KPTR<FBUF> out = new FBUF(w, h);
    out->Fill(0);
    const LONG top = absolute.top, bottom = absolute.bottom;
    // Left to right: page A's columns c..w at the left, page B's 0..c after them; right to left
    // the mirror image, the text moving right.
    const RECT part_a = left_to_right ? RECT{0, top, w - c, bottom} : RECT{c, top, w, bottom};
    const RECT part_b = left_to_right ? RECT{w - c, top, w, bottom} : RECT{0, top, c, bottom};
    if (f == 0) {
        const POINT sa = left_to_right ? POINT{c, top} : POINT{0, top};
        const POINT sb = left_to_right ? POINT{0, top} : POINT{w - c, top};
        if (page_a->picture)
            out->Copy(*page_a->picture, &part_a, &sa);
        if (page_b->picture && c > 0)
            out->Copy(*page_b->picture, &part_b, &sb);
    } else if (left_to_right) {
        if (page_a->picture)
            out->CopyShifted(*page_a->picture, &part_a, t, top);
        if (page_b->picture)
            out->CopyShifted(*page_b->picture, &part_b, f, top);
    } else {
        if (page_a->picture)
            out->CopyShifted(*page_a->picture, &part_a, -f, top);
        if (page_b->picture)
            out->CopyShifted(*page_b->picture, &part_b, w - t, top);
    }
    if (_crawl->static_rendering && _crawl->static_rendering->picture)
        out->CompositeUnder(*_crawl->static_rendering->picture);
    return out;
}

CRAWL::CRAWL() : EFFECT(&registration) {
    scope = kScopeLayers;
    Validate();
}

CRAWL::CRAWL(const EFFECT& other) : EFFECT(&registration, other) { Validate(); }

CRAWL::~CRAWL() { ResetRun(); }

void CRAWL::Serialize(CArchive& ar) {
    EFFECT::Serialize(ar);
    if (ar.IsStoring()) {
        const bool rows = row_speed_units[1] != kUnitNone || row_speed_units[2] != kUnitNone ||
                          row_speed_units[3] != kUnitNone;
        SerializeSchema(ar, this, rows ? 2 : 1);
        if (rows)
            for (int i = 1; i < 4; ++i)
                ar << row_speed_values[i] << LONG(row_speed_units[i] == kUnitNone ? -1 : row_speed_units[i]);
        return;
    }
    if (SerializeSchema(ar, this, 2) >= 2)
        for (int i = 1; i < 4; ++i) {
            LONG unit = 0;
            ar >> row_speed_values[i] >> unit;
            row_speed_units[i] = unit == -1 ? kUnitNone : int(unit);
        }
    Validate();
}

double CRAWL::PresetSpeed(int preset) const {
    return preset >= 0 && preset < 10 ? 1.0 / kSecondsPerPage[preset] : 0.0;
}

void CRAWL::Validate() {
    EFFECT::Validate();
    if (!IsUnitAllowed(speed_unit))
        speed_unit = kUnitPagesPerSecond;
    if (!IsScopeAllowed(scope))
        scope = kScopeLayers;
}

void CRAWL::SetUpRenderings() {
    if (preview_rendering && !rows.empty())
        return;
    DropRenderings();
    rows.clear();
    const char* owner = "CRAWL::InitRows";
    if (preview_doc && preview_doc->GetBackgroundMode() == 0) {
        EFFECT* previous = PreviousEffect();
        static_rendering = LinkedOrNew(previous && SameBackgrounds() ? previous->static_rendering.get() : nullptr,
                                       kRenderingBackground, preview_doc, kRenderingBackground, owner,
                                       "'EFstatic_rendering' (bgd only)");
        AddRendering(static_rendering.get());
    }
    preview_rendering = new EFFECT_RENDERING(preview_doc, frame, kRenderingWhole, owner,
                                             "'EFpvw_rendering' (entire graphic)");
    AddRendering(preview_rendering.get());
    if (!preview_doc)
        return;
    // The rows come from a private copy, laid out without justification or word wrap.
    _working = std::make_unique<KGEN_DOC>();
    _working->OnNewDocument();
    if (!CopyGraphicDocument(_working.get(), preview_doc))
        return;
    _working->SetRoll(false);
    const bool crawl_rows = (preview_doc->RollFlags() & kCrawlFlag) != 0;
    const double value = EffectiveSpeedValue();
    const int unit = EffectiveSpeedUnit();
    for (KNODE* at = _working->GetRoot(); at; at = KNODE::NextInOrder(at, false)) {
        auto* field = dynamic_cast<FIELD*>(at);
        if (!field)
            continue;
        if (crawl_rows) {
            field->horizontal = kJustifyOff;
            field->wordwrap = 0;
        }
        field->Reformat();
    }
    if (crawl_rows) {
        for (KNODE* at = _working->GetRoot(); at && rows.size() < 4; at = KNODE::NextInOrder(at, false)) {
            auto* field = dynamic_cast<FIELD*>(at);
            if (!field)
                continue;
            for (LETTER* l = field->FirstLetter(); l && rows.size() < 4;) {
                LETTER* end = l->RowEnd();
                if (!end)
                    end = field->LastLetter();
                if (!(AllBlank(l, end) && end->EndsRow())) {
                    const std::size_t n = rows.size();
                    const bool own = row_speed_units[n] != kUnitNone;
                    rows.push_back(std::make_unique<CRAWLROW>(this, _working.get(), l, end,
                                                              own ? row_speed_values[n] : value,
                                                              own ? row_speed_units[n] : unit, true));
                }
                l = end->NextLetter();
            }
        }
        DBOX before;
        for (auto& row : rows) {
            DBOX overlap;
            if (!before.IsEmpty() && overlap.IntersectOf(row->text_extent, before) && !overlap.IsEmpty()) {
                for (auto& r : rows)
                    r->fractional_speed = false;
                break;
            }
            before.Union(row->text_extent);
        }
    } else if (FIELD* field = _working->GetTextField(); field && field->FirstLetter()) {
        LETTER* last = nullptr;
        for (KNODE* at = _working->GetRoot(); at; at = KNODE::NextInOrder(at, false))
            if (auto* f = dynamic_cast<FIELD*>(at); f && f->LastLetter())
                last = f->LastLetter();
        rows.push_back(std::make_unique<CRAWLROW>(this, _working.get(), field->FirstLetter(), last, value, unit, true));
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r->length == 0; }), rows.end());
    for (bool added = true; added;) {
        added = false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            added |= rows[i]->AddAnotherTextRendering(int(i));
    }
}

KPTR<FBUF> CRAWL::RenderField(int field) {
    if (rows.empty())
        SetUpRenderings();
    if (rows.empty())
        return nullptr;
    CRAWLROW& row = *rows.front();
    row.speed_value = EffectiveSpeedValue();
    row.speed_unit = EffectiveSpeedUnit();
    KPTR<FBUF> out = row.ComposeFrame(field);
    if (out) {
        position = row.position;
        position_b = row.length;
    }
    return out;
}

int CRAWL::StepRenderings() {
    int answer = 0;
    if (!StepPages(answer))
        return 0;
    switch (answer) {
    case 1:
    case 2:
        return 1;
    case 3:
        // A failed page is no error for a crawl: it goes on with what could be rendered.
        renderings.Restart();
        return 1;
    default:
        // The crawl never shows the whole graphic.
        if (preview_rendering)
            preview_rendering->Restart();
        if (prepare_only)
            _working.reset();
        return 0;
    }
}

int CRAWL::StartRun() {
    _run_state = 0;
    row_speed_values[0] = EffectiveSpeedValue();
    row_speed_units[0] = EffectiveSpeedUnit();
    for (auto& row : rows)
        row->Reset();
    ProgressHook(0, rows.empty() ? 0 : rows.front()->length);
    SubmitWork(EffectThread(), _task, [this] { WorkRoutine(); });
    return 0;
}

void CRAWL::WorkRoutine() {
    EFFECT_THREAD* thread = EffectThread();
    FieldClock clock;
    clock.NewFieldDue();
    const double value = EffectiveSpeedValue();
    const int unit = EffectiveSpeedUnit();
    if (value != row_speed_values[0] || unit != row_speed_units[0]) {
        for (int i = 0; i < 4; ++i)
            row_speed_values[i] = value, row_speed_units[i] = unit;
        for (auto& row : rows)
            row->speed_value = value, row->speed_unit = unit;
    }
    // The rows move field by field until every one has left the frame; the first row's
    // position is the progress.
    std::vector<double> speeds, lengths;
    for (auto& row : rows) {
        speeds.push_back(row->GetSpeed());
        lengths.push_back(row->length);
    }
    std::vector<double> at(rows.size(), 0.0);
    for (int finishing = 0; finishing < 2 && !rows.empty();) {
        const bool due = clock.NewFieldDue();
        if (thread && thread->EndRequested())
            break;
        if (!due)
            continue;
        bool moving = false;
        for (std::size_t i = 0; i < at.size(); ++i) {
            at[i] = std::min(at[i] + speeds[i], lengths[i]);
            moving = moving || (at[i] < lengths[i] && speeds[i] > 0);
        }
        ProgressHook(at.front(), lengths.front());
        if (!moving)
            ++finishing;
    }
    EndHook();
}

int CRAWL::IsRunning() {
    EFFECT_THREAD* thread = EffectThread();
    if (thread)
        thread->ResumeWorker();
    return CheckThreadRun(_run_state, thread);
}

void CRAWL::ResetRun() {
    const bool ran = _task != nullptr;
    EndWork(EFFECT_THREAD::Shared(), _task);
    if (rows.empty())
        return;
    FinishRenderings();
    if (ran && Played() && program_doc && preview_doc) {
        // The program keeps the crawl's background once the crawl has been on air; the still
        // background was never drawn into its view, so all of it is drawn again.
        TakeBackground(program_doc);
        if (sequence)
            sequence->RefreshView(program_doc);
        if (static_rendering)
            program_doc->InvalidateBox(ScreenUnitBox());
    }
    rows.clear();
    ReleaseRenderings();
    _working.reset();
}

void CRAWL::TakeBackground(KGEN_DOC* document) const {
    if (!preview_doc || document == preview_doc)
        return;
    SHADER* background = preview_doc->GetBackgroundShader();
    KPTR<KOBJ> copy = background ? KOBJ::Dup(background) : nullptr;
    document->SetBackgroundShader(dynamic_cast<SHADER*>(copy.get()), preview_doc->GetBackgroundMode());
}

void CRAWL::UpdateDocumentView(KGEN_DOC* document) {
    if (document && document == program_doc)
        TakeBackground(document);
}

}  // namespace fw::titler
