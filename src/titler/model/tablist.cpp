/*
 * Keeps tab stops in position order and turns them into cursor movement, spacer kinds and script
 * commands. A list is built by the `tablist` handler from a run of kind names and positions, and
 * MakeAction writes the same run back, so the two must agree on names, order and the starting
 * kind. Letters find their stop by counting tab letters from the start of their row, and that
 * count drives both the kind of a tab and the Tab key moves. One current list is shared by the
 * whole editor, while setting it through the system variable gives the text field a duplicate.
 */
#include "titler/model/tablist.h"

#include <algorithm>
#include <string>

#include "platform/object/utf.h"
#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace {

// Read by the TABLIST constructor only, so a change to the preference leaves existing lists with
// the character they already have.
std::uint32_t g_decimal_tab = '.';
// Empty until GetCurrentTablist is first called or a list is set.
KPTR<TABLIST> g_current;

// Upper bound for a stop count read from an archive. Serialize tests it before it sizes the
// vector, so a damaged count cannot ask for an enormous allocation.
constexpr std::uint32_t kMostStops = 100000;

// MakeAction writes these names and KindByName reads them, so the two lists must stay alike. A
// number outside the four kinds comes out as "left".
const char* KindName(std::uint8_t kind) {
    switch (kind) {
    case kTabKindCenter: return "center";
    case kTabKindRight: return "right";
    case kTabKindDecimal: return "decimal";
    default: return "left";
    }
}

// A kind named by its name or any prefix of it (the names begin with different letters).
bool KindByName(const std::string& text, std::uint8_t* kind) {
    static const struct { const char* name; std::uint8_t kind; } kKinds[] = {
        {"left", kTabKindLeft}, {"center", kTabKindCenter}, {"right", kTabKindRight}, {"decimal", kTabKindDecimal}};
    // An empty text is a prefix of every name and would otherwise match "left".
    if (text.empty())
        return false;
    // Compares only as many characters as the text has: "r" gives right and "dec" gives decimal,
    // while "lefty" is longer than "left" and fails. On failure `kind` is left untouched.
    for (const auto& k : kKinds)
        if (std::string(k.name).compare(0, text.size(), text) == 0) {
            *kind = k.kind;
            return true;
        }
    return false;
}

}  // namespace

std::uint32_t DecimalTabPreference() { return g_decimal_tab; }
// Zero stands for no character and puts the full stop back.
void SetDecimalTabPreference(std::uint32_t character) { g_decimal_tab = character ? character : '.'; }

KOBJ_IMPLEMENT_REGISTRATION(TABLIST, "tab ")
IMPLEMENT_SERIAL(TABLIST, KOBJ, 1)

TABLIST::TABLIST() : KOBJ(&TABLIST::registration), _decimal(g_decimal_tab) {}

// The archive holds the schema, the count, the decimal character and then a kind byte and a
// position for each stop. Storing and loading must keep the same order and the same widths, since
// nothing in the stream marks the fields.
void TABLIST::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        SerializeSchema(ar, this, 1);
        ar << static_cast<DWORD>(_stops.size()) << static_cast<DWORD>(_decimal);
        for (const Stop& stop : _stops)
            ar << static_cast<BYTE>(stop.kind) << stop.position;
        return;
    }
    SerializeSchema(ar, this, 1);
    DWORD count = 0, decimal = 0;
    ar >> count >> decimal;
    if (count > kMostStops)
        ThrowStoreError();
    _decimal = decimal;
    // Stops are taken in stored order and are not sorted here. AddStop's binary search depends on
    // that order, so whatever is stored has to be sorted already.
    _stops.assign(count, Stop{});
    for (Stop& stop : _stops) {
        BYTE kind = 0;
        ar >> kind >> stop.position;
        stop.kind = kind;
    }
}

// The constructor fills in the decimal character from the preference, so it has to be overwritten
// along with the stops. The members are set directly, which avoids the layout that SetDecimalChar
// would cause.
KOBJ* TABLIST::Duplicate() {
    auto* copy = new TABLIST;
    copy->_stops = _stops;
    copy->_decimal = _decimal;
    return copy;
}

// Positions are compared exactly, without a tolerance. A null or an object of another type fails
// the cast and counts as unequal.
int TABLIST::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* list = dynamic_cast<TABLIST*>(other);
    return list && list->_decimal == _decimal && list->_stops == _stops;
}

// Writes a kind name only where the kind changes. Stops left 10, left 20, right 50 give the
// arguments 4, 10, 20, "right", 50 and the decimal character: the count covers names as well as
// positions, but not the decimal character.
ACTION* TABLIST::MakeAction() {
    KCOMMAND* maker = FindCommand("tablist");
    if (!maker)
        return nullptr;
    std::vector<KVAL> arguments;
    // Holds the place of the list count, which is known only after the loop.
    arguments.emplace_back(std::int32_t(0));
    // Must be the kind the `tablist` handler starts with, because leading left stops are written
    // without a name.
    std::uint8_t previous = kTabKindLeft;
    int count = 0;
    for (const Stop& stop : _stops) {
        if (stop.kind != previous) {
            arguments.emplace_back(KindName(stop.kind));
            ++count;
            previous = stop.kind;
        }
        arguments.emplace_back(stop.position);
        ++count;
    }
    arguments.front() = KVAL(std::int32_t(count));
    const std::string decimal = Utf16ToUtf8(std::u16string(1, char16_t(_decimal)));
    arguments.emplace_back(decimal.c_str());
    return k_action_from_c_args(0, maker, arguments);
}

void TABLIST::Changed() {
    AssignSerial(this);
    if (FIELD* field = CurrentTextField()) {
        field->MarkForLayout();
        field->LayoutIfNeeded();
    }
}

void TABLIST::SetDecimalChar(std::uint32_t character) {
    _decimal = character;
    Changed();
}

// Finds the first stop that lies beyond the position, so equal positions keep the order in which
// they were added: 20 added to 10, 20, 30 goes in at index 2. No layout follows, unlike
// SetDecimalChar, so a caller changing a list in use has to call Changed.
void TABLIST::AddStop(std::uint8_t kind, double position) {
    const auto at = std::upper_bound(_stops.begin(), _stops.end(), position,
                                     [](double p, const Stop& stop) { return p < stop.position; });
    _stops.insert(at, Stop{kind, position});
}

// The first call runs the `tablist` command without arguments, and a plain empty list stands in if
// the result is not a tab list. The answer is therefore not null.
TABLIST* GetCurrentTablist() {
    if (!g_current) {
        KVAL made = k_execute("tablist");
        g_current = dynamic_cast<TABLIST*>(k_object_or_null(&made));
        if (!g_current)
            g_current = new TABLIST;
    }
    return g_current.get();
}

void SetCurrentTablist(TABLIST* tablist) { g_current = tablist; }

// ---- Letters and tabs ----

namespace {

// The row's first letter, counting a wrapped spacer just before it as the row's.
LETTER* TabRowStart(LETTER* letter) {
    LETTER* start = letter->RowStart();
    // A tab that wrapped is the last letter of the row above, yet it takes the first stop of this
    // row (see TabIndex). Starting the count on it keeps the later tabs of the row on the right
    // stops.
    if (LETTER* before = start->PrevLetter(); before && before->IsWrapEnd())
        return before;
    return start;
}

TABLIST* TablistOf(const LETTER* letter) {
    FIELD* field = letter ? letter->GetField() : nullptr;
    return field ? dynamic_cast<TABLIST*>(field->GetTablist()) : nullptr;
}

}  // namespace

// The letter itself is not counted, so the answer on the first tab of a row is 0.
int LETTER::TabsBefore() {
    int count = 0;
    for (LETTER* at = TabRowStart(this); at && at != this; at = at->NextLetter())
        count += at->Code() == 9;
    return count;
}

int LETTER::TabsInRow() {
    int count = 0;
    LETTER* end = RowEnd();
    for (LETTER* at = TabRowStart(this); at; at = at->NextLetter()) {
        // Counted before the end test, so a tab that is itself the row's last letter is included.
        count += at->Code() == 9;
        if (at == end)
            break;
    }
    return count;
}

// Stop numbers start at 1, and 0 means there are no stops. The second tab of a row has one tab
// before it and gives 1 + 1 = 2; ordinary text after that tab also gives 2, the stop it hangs on.
int LETTER::TabIndex() {
    TABLIST* list = TablistOf(this);
    if (!list || list->GetCount() == 0)
        return 0;
    if (IsWrapEnd())
        return 1;
    return TabsBefore() + (Code() == 9 ? 1 : 0);
}

int LETTER::TabKind() {
    if (!IsSpacer())
        return 0;
    // Explicit tab letters carry their kind as their code. Only the plain tab, code 9, has to look
    // its kind up in the list.
    if (Code() != 9)
        return Code();
    TABLIST* list = TablistOf(this);
    FIELD* field = GetField();
    const bool rtl = field && field->GetDirection() == 2;
    const int index = TabIndex();
    if (!list || index < 1 || index > list->GetCount())
        return rtl ? kTabKindRight : kTabKindLeft;
    // Right-to-left rows use the stops from the far end. With three stops, the first tab takes
    // index 3 - 1 = 2, where a left-to-right row takes index 0.
    const int at = rtl ? list->GetCount() - index : index - 1;
    return list->GetStop(at).kind;
}

LETTER* LETTER::NextControl() {
    if (EndsRow() && !IsWrapEnd())
        return this;
    // Code 6 is the fixed spacer that FreezeSpacer makes; it is passed over, so text on both sides
    // of it counts as one run. With no control letter ahead, the field's last letter is the limit.
    for (LETTER* at = NextLetter(); at; at = at->NextLetter())
        if ((at->LetterFlags() & kLetterControl) && at->Code() != 6)
            return at;
    FIELD* field = GetField();
    return field ? field->LastLetter() : this;
}

LETTER* LETTER::FindDecimalPoint() {
    TABLIST* list = TablistOf(this);
    const std::uint32_t decimal = list ? list->DecimalChar() : '.';
    for (LETTER* at = NextLetter(); at; at = at->NextLetter()) {
        // The search ends at the next control letter, so a decimal character in a later tab field
        // is not taken for this one.
        if (at->LetterFlags() & kLetterControl)
            return nullptr;
        if (at->Code() == decimal)
            return at;
    }
    return nullptr;
}

void FIELD::SetTablist(TABLIST* tablist) {
    // Has to come before the assignment, so that the undo state still holds the old list.
    SaveForUndo();
    _tablist = tablist;
    Changed();
}

// ---- Tab navigation ----

void KGEN_DOC::TabTo(int n) {
    // Tabs are numbered from 1 within the cursor's row, and the cursor lands on the letter after
    // the tab asked for. Numbers below 1 do nothing.
    FIELD* field = GetTextField(0);
    LETTER* cursor = field ? GetCursorLetter() : nullptr;
    if (!cursor || n <= 0)
        return;
    LETTER* start = TabRowStart(cursor);
    LETTER* end = cursor->RowEnd(true);
    int found = 0;
    LETTER* tab = nullptr;
    for (LETTER* at = start; at; at = at->NextLetter()) {
        if (at->Code() == 9 && ++found == n) {
            tab = at;
            break;
        }
        if (at == end)
            break;
    }
    if (!tab) {
        end->MakeCursor(false);
        // `found` holds how many tabs the row has, so only the missing ones are added: with one
        // tab present and n = 3, two are inserted at the row's end.
        for (; found < n; ++found)
            InsertLetterAtCursor(new LETTER(9, nullptr, nullptr, 0, 0), end, true);
        field->LayoutIfNeeded();
        return;
    }
    LETTER* after = tab->NextLetter();
    if (!after)
        return;
    after->MakeCursor(false);
    // The text up to the next control letter becomes the selection. If a control letter follows
    // the tab at once, the tab field is empty and the selection is left as it was.
    if (!(after->LetterFlags() & kLetterControl)) {
        LETTER* stop = after->NextControl();
        SelectAll(0);
        for (LETTER* at = after; at && at != stop; at = at->NextLetter())
            at->SetSelected(true);
        RecountSelection();
    }
}

void KGEN_DOC::NextTab() {
    FIELD* field = GetTextField(0);
    LETTER* cursor = field ? GetCursorLetter() : nullptr;
    if (!cursor)
        return;
    auto* list = dynamic_cast<TABLIST*>(field->GetTablist());
    if (list && list->GetCount() > 0) {
        int k = cursor->TabsBefore();
        // Moves on while the row has another tab or the list another stop. With three stops and
        // the cursor after the row's only tab, k goes from 1 to 2 and TabTo adds the second tab.
        // At k = 3 the next row is used, and made if there is none.
        if (k < cursor->TabsInRow() || k < list->GetCount()) {
            ++k;
        } else {
            LETTER* next = cursor->RowEnd(true)->NextLetter();
            if (!next)
                next = field->MakeInitialLetter(false);
            next->MakeCursor(false);
            k = 1;
        }
        TabTo(k);
        return;
    }
    // Without stops, Tab goes on to the next text field.
    FIELD* next_field = nullptr;
    for (KNODE* at = KNODE::NextInOrder(field, false); at && !next_field; at = KNODE::NextInOrder(at, false))
        if (auto* candidate = dynamic_cast<FIELD*>(at); candidate && candidate != field)
            next_field = candidate;
    if (!next_field)
        next_field = GetFieldByIndex(1);
    if (!next_field)
        return;
    LETTER* first = next_field->FirstLetter() ? next_field->FirstLetter() : next_field->MakeInitialLetter(false);
    LETTER* last = next_field->LastLetter();
    SelectAll(0);
    // In insert mode, or with a single letter, only the cursor moves. Otherwise everything but the
    // last letter is selected, and the cursor stands on that last letter.
    if (insert_mode || first == last) {
        first->MakeCursor(false);
        return;
    }
    last->MakeCursor(false);
    for (LETTER* at = first; at && at != last; at = at->NextLetter())
        at->SetSelected(true);
    RecountSelection();
}

void KGEN_DOC::PrevTab() {
    FIELD* field = GetTextField(0);
    LETTER* cursor = field ? GetCursorLetter() : nullptr;
    if (!cursor)
        return;
    int k = cursor->TabsBefore();
    // Right after a tab the cursor is already at the start of its tab field, so one less leads to
    // the field before. After the second tab, k goes from 2 to 1; further inside that same field k
    // stays 2 and the cursor returns to its start.
    if (cursor->PrevLetter() && cursor->PrevLetter()->Code() == 9)
        --k;
    if (k <= 0) {
        LETTER* start = cursor->RowStart();
        if (start == cursor && cursor->PrevLetter())
            start = cursor->PrevLetter()->RowStart();
        start->MakeCursor(false);
        // TabTo ignores numbers below 1, hence the lower limit for a row without tabs.
        k = std::max(1, start->TabsInRow());
    }
    TabTo(k);
}

bool KGEN_DOC::CursorRowHasSpacer() {
    LETTER* cursor = GetCursorLetter();
    if (!cursor)
        return false;
    // The walk starts at the cursor, so spacers earlier in the row do not count.
    LETTER* end = cursor->RowEnd();
    for (LETTER* at = cursor; at; at = at->NextLetter()) {
        if (at->IsSpacer())
            return true;
        if (at == end)
            break;
    }
    return false;
}

// ---- Commands ----

KVALPTR::~KVALPTR() {
    // Releases what the value holds before the KVAL itself goes. The holder owns that KVAL from
    // its constructor on, and copying is ruled out so that it is deleted once.
    k_free_val(_value);
    delete _value;
}

void KVALPTR::Set(KOBJ* object) { k_set_object(object, _value); }
void KVALPTR::Set(const KVAL* value) { k_copy_val(value, _value); }
void KVALPTR::Set(std::int32_t value) { k_set_int(value, _value); }
void KVALPTR::Set(double value) { k_set_real(value, _value); }
void KVALPTR::Set(const char* text) { k_set_string(text, _value); }
KOBJ* KVALPTR::Object() const { return k_object_or_null(_value); }

namespace {

constexpr EnumChoice kKinds[] = {
    {"left", kTabKindLeft, nullptr, 0, 0},
    {"center", kTabKindCenter, nullptr, 0, 0},
    {"right", kTabKindRight, nullptr, 0, 0},
    {"decimal", kTabKindDecimal, nullptr, kChoiceLast, 0},
};
constexpr ParamRecord kTablistParams[] = {
    {"list", nullptr, kTypeAny | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"decimal_tab", nullptr, kTypeString | kParMayBeUndefined | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kTabSetParams[] = {
    {"type", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kKinds, nullptr, kTabKindLeft, nullptr,
     0, nullptr, 0},
};
constexpr ParamRecord kTabClearParams[] = {
    {"all", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};

// A kind name applies to the positions after it until another name comes: "right", 50, "c", 75
// gives a right stop at 50 and a center stop at 75. Strings that name no kind, and items that are
// neither string nor number, are skipped.
TABLIST* tablist(KListCount list, const char* decimal_tab) {
    auto* made = new TABLIST;
    if (decimal_tab && *decimal_tab) {
        const std::u16string decimal = Utf8ToUtf16(decimal_tab);
        if (!decimal.empty())
            made->SetDecimalChar(decimal[0]);
    }
    std::uint8_t kind = kTabKindLeft;
    for (int i = 0; i < list.count; ++i) {
        KVAL* item = k_next_item();
        if (!item)
            break;
        if (item->kind == kString) {
            std::uint8_t named;
            if (KindByName(k_string(item), &named)) {
                kind = named;
                continue;
            }
        }
        if (item->kind == kInt || item->kind == kReal)
            made->AddStop(kind, k_number(item));
    }
    return made;
}

// The tab ruler's buttons act through the tab list itself; these take their arguments only.
void tab_set(std::int32_t) {}
void tab_clear(std::int32_t) {}

void get_tablist(KVAL* destination, SYSVAR*) { k_set_object(GetCurrentTablist(), destination); }

int set_tablist(KVAL* value, SYSVAR*) {
    auto* list = dynamic_cast<TABLIST*>(k_object_or_null(value));
    if (!list)
        return 0;
    SetCurrentTablist(list);
    // The field receives its own copy, so later changes to the current list do not reach into it.
    if (FIELD* field = CurrentTextField())
        field->SetTablist(static_cast<TABLIST*>(list->Duplicate()));
    return 1;
}

}  // namespace

void InstallTabCommands() {
    InstallHandler<&tablist>("tablist", kTablistParams);
    InstallHandler<&tab_set>("tab_set", kTabSetParams);
    InstallHandler<&tab_clear>("tab_clear", kTabClearParams);
    SetSysvarRoutines("tablist", get_tablist, set_tablist);
}

}  // namespace fw::titler
