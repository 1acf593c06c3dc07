/*
 * Stores, copies, converts, compares and serialises the tagged KVAL record, whose kind says which
 * payload member is live and whose flags say who frees it. Setters release the old content through
 * Release and then write the new kind and payload, while position, marks and parameter index
 * survive unless a copy brings its own. Copying makes independent content, borrowing shares the
 * pointer, and moving hands ownership over and empties the source. Readers leave the record alone
 * and report a misfit through k_error_at; k_coerce and k_arith_kind convert the record in place,
 * so comparing values of different kinds changes both operands.
 */
#include "titler/klang/kval.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/archive/archive.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"
#include "titler/klang/utils.h"

namespace fw::titler {
namespace {

// Indexed by kind, so the order must follow kUndefined (0) to kSysvarRef (5).
constexpr const char* kKindNames[] = {"UNDEF", "INT", "DOUBLE", "STRING", "OBJ", "SYSVAR"};

// Releases owned content; kind and flags go, parameter index, marks and position stay.
void Release(KVAL* value) {
    // Only content flagged kValOwned is given back. Inline text lives in the record itself and a
    // borrowed pointer belongs to someone else, so both are merely forgotten.
    if (value->flags & kValOwned) {
        if (value->kind == kString && value->u.text) {
            delete[] value->u.text;
        } else if (value->kind == kObject && value->u.object) {
            KOBJ::UnsetPtr(&value->u.object);
        }
    }
    value->kind = kUndefined;
    value->flags = 0;
    // Clears all eight payload bytes, so no stale pointer is left behind.
    value->u.d = 0.0;
}

// Only the null and literal flags travel with a copy; the storage flags describe the destination's
// own content and must stay. Destination flags 0x04 (owned) and source flags 0x28 (borrowed,
// literal) give 0x24 (owned, literal).
void CopyMarks(const KVAL* source, KVAL* destination) {
    destination->flags = std::uint8_t((destination->flags & ~(kValNull | kValLiteral)) |
                                      (source->flags & (kValNull | kValLiteral)));
    destination->param_index = source->param_index;
    destination->position = source->position;
    destination->marks = source->marks;
}

// A text of exactly one byte counts as a character and can act as a number in arithmetic. The
// empty string does not.
bool IsCharacter(const KVAL* value) {
    if (value->kind != kString)
        return false;
    const char* text = k_string_data(value);
    if (!text)
        k_error_at(value, "String required");
    return text[0] != '\0' && text[1] == '\0';
}

// A returned text stays intact for four more calls; the fifth one after it reuses the same slot.
// Callers that keep a text longer must copy it.
std::string& NextRingText() {
    static std::string ring[5];
    static int next = 0;
    std::string& text = ring[next];
    next = (next + 1) % 5;
    return text;
}

// An object's identity as an integer: never 0 and never the no-value marker.
std::int32_t ObjectAsInt(const KOBJ* object) {
    if (!object)
        return 0;
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    // Both halves of the address are mixed, then the top bit is cleared so the result can't equal
    // kNoInt (INT32_MIN). A fold of 0 becomes 1, since 0 stands for no object. Two objects may
    // share a number, so this is no unique key.
    auto folded = static_cast<std::uint32_t>(address ^ (address >> 32));
    folded &= 0x7FFFFFFFu;
    return static_cast<std::int32_t>(folded ? folded : 1);
}

}  // namespace

KVAL::KVAL(const KVAL& other) { k_copy_val(&other, this); }
KVAL& KVAL::operator=(const KVAL& other) {
    k_copy_val(&other, this);
    return *this;
}
KVAL::KVAL(KOBJ* object) { k_set_object(object, this); }
KVAL::KVAL(std::int32_t value) { k_set_int(value, this); }
KVAL::KVAL(double value) { k_set_real(value, this); }
KVAL::KVAL(const char* text) { k_set_string(text, this); }
KVAL::~KVAL() { Release(this); }

const char* k_kind_name(int kind) {
    // Codes outside the table, such as kEndOfElements (52), give an empty name instead of reading
    // past the array.
    return kind >= 0 && kind <= 5 ? kKindNames[kind] : "";
}

void k_free_val(KVAL* value) {
    if (value)
        Release(value);
}

void k_free_vals(KVAL* values, int n) {
    for (int i = 0; i < n; ++i)
        Release(&values[i]);
}

// Null is the integer 0 with kValNull set, so integer readers see a plain 0 and only IsNull tells
// the two apart.
void k_set_null(KVAL* destination) {
    Release(destination);
    destination->kind = kInt;
    destination->flags = kValNull;
    destination->u.i = 0;
}

void k_set_int(std::int32_t value, KVAL* destination) {
    Release(destination);
    destination->kind = kInt;
    destination->u.i = value;
}

void k_set_real(double value, KVAL* destination) {
    Release(destination);
    destination->kind = kReal;
    destination->u.d = value;
}

void k_set_string(const char* text, KVAL* destination) {
    if (!text) {
        k_set_null(destination);
        return;
    }
    if (destination->kind == kString) {
        const char* own = k_string_data(destination);
        if (!own)
            k_error_at(destination, "String required");
        // Storing a value's own text into itself changes nothing, so the work is skipped.
        if (own == text)
            return;
    }
    const std::size_t length = std::strlen(text);
    KVAL fresh;
    // The union has 8 bytes, so up to 7 characters plus the terminating zero are kept inline:
    // "abcdefg" fits, "abcdefgh" goes to the heap.
    if (length + 1 <= sizeof fresh.u.chars) {
        std::memcpy(fresh.u.chars, text, length + 1);
        fresh.flags = kValInline;
    } else {
        fresh.u.text = new char[length + 1];
        std::memcpy(fresh.u.text, text, length + 1);
        fresh.flags = kValOwned;
    }
    // The text may lie in what the destination owns: release only after copying.
    Release(destination);
    destination->kind = kString;
    destination->flags = fresh.flags;
    destination->u = fresh.u;
    // The heap pointer now belongs to the destination; with its flags cleared, the destructor of
    // fresh won't delete it.
    fresh.kind = kUndefined;
    fresh.flags = 0;
}

void k_set_char(int code, KVAL* destination) {
    const char text[2] = {static_cast<char>(code), '\0'};
    k_set_string(text, destination);
}

char* k_set_string_buffer(int n, KVAL* destination) {
    // The old content is gone even when n is 0 or less; the destination is then left undefined.
    // Otherwise the caller may write at most n characters and a terminating zero.
    Release(destination);
    if (n <= 0)
        return nullptr;
    char* buffer = new char[std::size_t(n) + 1];
    buffer[0] = '\0';
    destination->kind = kString;
    destination->flags = kValOwned;
    destination->u.text = buffer;
    return buffer;
}

void k_set_object(KOBJ* object, KVAL* destination) {
    // The same object is already held, so the reference count needs no change.
    if (destination->kind == kObject && destination->u.object == object && object)
        return;
    if (!object) {
        k_set_null(destination);
        return;
    }
    // The reference is taken before the old content is released, because letting go of the old
    // object could otherwise destroy the new one.
    object->AddRef();
    Release(destination);
    destination->kind = kObject;
    destination->flags = kValOwned;
    destination->u.object = object;
}

// Takes no reference and marks the value borrowed, so Release leaves the count alone. The object
// must outlive this value or be taken over with k_take_val.
void k_set_object_ref(KOBJ* object, KVAL* destination) {
    Release(destination);
    destination->kind = kObject;
    destination->flags = kValBorrowed;
    destination->u.object = object;
}

void k_set_sysvar_ref(std::uint32_t reference, KVAL* destination) {
    Release(destination);
    destination->kind = kSysvarRef;
    destination->u.sysvar = reference;
}

void k_copy_val(const KVAL* source, KVAL* destination) {
    if (source == destination)
        return;
    if (!source) {
        k_set_null(destination);
        return;
    }
    switch (source->kind) {
    case kString:
        k_set_string(k_string_data(source), destination);
        break;
    case kObject:
        if (source->u.object) {
            k_set_object(source->u.object, destination);
        } else {
            // An empty object slot stays of kind kObject here; k_set_object would turn it into the
            // null integer.
            Release(destination);
            destination->kind = kObject;
        }
        break;
    default:
        Release(destination);
        destination->kind = source->kind;
        // These kinds own nothing, so the raw payload can be copied as it is.
        destination->u = source->u;
        break;
    }
    // Must come last, because the setters above clear the flags.
    CopyMarks(source, destination);
}

// Makes a view of the source without copying heap text or taking a reference, so it is good only
// while the source keeps its content. Inline text is copied along with the bytes and doesn't
// depend on the source.
void k_borrow_val(const KVAL* source, KVAL* destination) {
    if (source == destination)
        return;
    Release(destination);
    std::memcpy(static_cast<void*>(destination), source, sizeof(KVAL));
    if (destination->flags & kValOwned)
        destination->flags = std::uint8_t((destination->flags & ~kValOwned) | kValBorrowed);
}

// Ownership passes with the raw bytes, so no text is duplicated and no reference count changes.
// The source is emptied afterwards, or both records would free the same content.
void k_move_val(KVAL* source, KVAL* destination) {
    if (source == destination)
        return;
    Release(destination);
    std::memcpy(static_cast<void*>(destination), source, sizeof(KVAL));
    source->kind = kUndefined;
    source->flags = 0;
    source->u.d = 0.0;
}

// Leaves the destination with content that does not depend on a lender: a borrowed source is
// copied in full, anything else is simply moved. The source ends up empty either way.
void k_take_val(KVAL* source, KVAL* destination) {
    if (!(source->flags & kValBorrowed)) {
        k_move_val(source, destination);
        return;
    }
    if (source == destination)
        k_error("oops!!");
    k_copy_val(source, destination);
    Release(source);
}

void k_set_typed_int(int kind, std::int32_t raw, KVAL* destination) {
    // Integers and choice indexes are stored directly; for the other kinds the number is widened
    // to pointer size and read as k_set_typed reads its raw argument, so 0 with kString stores
    // null.
    if (kind == kInt || kind == kChoiceKind) {
        k_set_int(raw, destination);
        return;
    }
    k_set_typed(kind, reinterpret_cast<const void*>(static_cast<std::intptr_t>(raw)), destination);
}

void k_set_typed(int kind, const void* raw, KVAL* destination) {
    switch (kind) {
    case kUndefined:
        Release(destination);
        break;
    case kInt:
    case kChoiceKind:
        // For integer kinds the pointer itself carries the number and is never dereferenced.
        k_set_int(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(raw)), destination);
        break;
    case kReal:
        k_set_real(*static_cast<const double*>(raw), destination);
        break;
    case kString:
        k_set_string(static_cast<const char*>(raw), destination);
        break;
    case kObject:
        k_set_object(const_cast<KOBJ*>(static_cast<const KOBJ*>(raw)), destination);
        break;
    case kSysvarRef:
        k_set_sysvar_ref(sysvar_ref(static_cast<const SYSVAR*>(raw)), destination);
        break;
    case kAnyKind: {
        // k_copy_val would bring the source's position, but the destination keeps its own place in
        // the text.
        const std::int32_t position = destination->position;
        k_copy_val(static_cast<const KVAL*>(raw), destination);
        destination->position = position;
        break;
    }
    default:
        // Other codes keep the raw pointer unowned, so whoever supplied it remains responsible for
        // it.
        Release(destination);
        destination->kind = static_cast<std::uint8_t>(kind);
        destination->u.text = const_cast<char*>(static_cast<const char*>(raw));
        break;
    }
}

// Never shrinks. The existing elements are moved into a new array, so pointers to the old elements
// are invalid after growth; the added ones are undefined.
KVAL* k_grow_vals(KVAL** array, int* count, int n) {
    if (*count >= n)
        return *array;
    KVAL* grown = new KVAL[std::size_t(n)];
    if (*array) {
        k_move_vals(*array, grown, *count);
        k_delete_vals(*array);
    }
    *array = grown;
    *count = n;
    return grown;
}

// Runs the destructor of each element, which frees what it owns. The array must come from new[].
void k_delete_vals(KVAL* array) { delete[] array; }

void k_move_vals(KVAL* from, KVAL* to, int n) {
    if (from == to || n <= 0)
        return;
    // The direction keeps overlapping ranges intact. Moving elements 1..3 to 0..2 must start at
    // the low end, and 0..2 to 1..3 at the high end, or an element would be overwritten before it
    // has moved.
    if (to < from) {
        for (int i = 0; i < n; ++i)
            k_move_val(&from[i], &to[i]);
    } else {
        for (int i = n - 1; i >= 0; --i)
            k_move_val(&from[i], &to[i]);
    }
}

KVAL* k_find_kind(KVAL* values, int n, int kind) {
    if (n == -1) {
        for (KVAL* at = values;; ++at) {
            // Tested before the end marker, so a search for kEndOfElements itself finds the
            // marker.
            if (at->kind == kind)
                return at;
            if (at->kind == kEndOfElements)
                return nullptr;
        }
    }
    for (int i = 0; i < n; ++i)
        if (values[i].kind == kind)
            return &values[i];
    return nullptr;
}

// Writes the kind byte alone and releases nothing, so the elements must not own content at this
// point.
void k_fill_kind(KVAL* values, int n, int kind) {
    for (int i = 0; i < n; ++i)
        values[i].kind = static_cast<std::uint8_t>(kind);
}

// Meant for kString values only. Inline text is returned as a pointer into the record, so it dies
// when the record is changed or destroyed.
const char* k_string_data(const KVAL* value) {
    return (value->flags & kValInline) ? value->u.chars : value->u.text;
}

const char* k_text(const KVAL* value) {
    switch (value->kind) {
    case kString:
        return k_string_data(value);
    case kInt: {
        std::string& text = NextRingText();
        IntToString(text, value->u.i);
        return text.c_str();
    }
    case kReal: {
        std::string& text = NextRingText();
        FormatReal(text, value->u.d);
        return text.c_str();
    }
    case kObject: {
        std::string& text = NextRingText();
        std::string type;
        if (value->u.object)
            value->u.object->GetTypeName(type);
        // Gives the type name and the address in hexadecimal; an empty slot reads "(0)".
        text = FormatString("%s(%" PRIxPTR ")", type.c_str(), reinterpret_cast<std::uintptr_t>(value->u.object));
        return text.c_str();
    }
    default:
        return nullptr;
    }
}

const char* k_string(const KVAL* value) {
    const char* text = k_text(value);
    if (!text)
        k_error_at(value, "String required");
    return text;
}

char* k_string_or_empty(const KVAL* value) {
    const char* text = "";
    // Other kinds are not converted: an integer 12 yields "", not "12".
    if (value->kind == kString) {
        text = k_string_data(value);
        if (!text)
            k_error_at(value, "String required");
    }
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

std::int32_t k_int_value(const KVAL* value) {
    switch (value->kind) {
    case kInt:
        return value->u.i;
    case kObject:
        return ObjectAsInt(value->u.object);
    case kReal: {
        // Cuts towards zero, 3.9 to 3 and -3.9 to -3. The negated range test also catches NaN,
        // which fails both comparisons.
        const double d = std::trunc(value->u.d);
        if (!(d >= -2147483648.0 && d <= 2147483647.0))
            return kNoInt;
        return static_cast<std::int32_t>(d);
    }
    case kString: {
        const char* text = k_string_data(value);
        // A single character reads as its signed code: "A" gives 65, and a byte of 0xFF gives -1.
        // Longer text is not parsed as a number.
        if (text && text[0] != '\0' && text[1] == '\0')
            return static_cast<signed char>(text[0]);
        return kNoInt;
    }
    default:
        return kNoInt;
    }
}

std::int32_t k_int(const KVAL* value) {
    // A stored integer is returned even when it equals kNoInt; that value means failure only after
    // a conversion.
    if (value->kind == kInt)
        return value->u.i;
    const std::int32_t result = k_int_value(value);
    if (result == kNoInt)
        k_error_at(value, "Number required");
    return result;
}

double k_number(const KVAL* value) {
    switch (value->kind) {
    case kInt:
        return value->u.i;
    case kReal:
        return value->u.d;
    case kString: {
        const char* text = k_string_data(value);
        if (text && text[0] != '\0' && text[1] == '\0')
            return static_cast<signed char>(text[0]);
        break;
    }
    default:
        break;
    }
    k_error_at(value, "Number required");
}

KOBJ* k_object(const KVAL* value) {
    if (value->kind == kObject && value->u.object)
        return value->u.object;
    k_error_at(value, "k_object(): object required");
}

// Undefined and integer 0 both mean no object here, whereas k_object rejects them.
KOBJ* k_object_or_null(const KVAL* value) {
    if (value->kind == kUndefined || (value->kind == kInt && value->u.i == 0))
        return nullptr;
    if (value->kind == kObject)
        return value->u.object;
    k_error_at(value, "k_object(): object required");
}

// A wrong kind, an empty slot and a foreign class all give nullptr and no error, so callers can
// probe with it.
KOBJ* k_object_of_class(const KVAL* value, const CRuntimeClass* run_time_class) {
    if (value->kind != kObject || !value->u.object)
        return nullptr;
    return value->u.object->IsKindOf(run_time_class) ? value->u.object : nullptr;
}

const void* k_data(const KVAL* value) {
    // The flag asks for the whole record, whatever its kind.
    if (value->flags & kValAsRecord)
        return value;
    switch (value->kind) {
    case kString:
        return k_string(value);
    case kReal:
        return &value->u.d;
    case kObject:
        return value->u.object;
    default:
        return reinterpret_cast<const void*>(static_cast<std::intptr_t>(value->u.i));
    }
}

int k_compare(KVAL* a, KVAL* b) {
    // Converts both operands in place to their common kind, so callers that need the originals
    // must pass copies.
    if (a->kind != b->kind)
        k_arith_kind(a, b, true);
    switch (a->kind) {
    case kInt:
        // Compared directly: a difference of two 32-bit values can overflow.
        return a->u.i < b->u.i ? -1 : a->u.i > b->u.i ? 1 : 0;
    case kObject: {
        const auto x = reinterpret_cast<std::uintptr_t>(a->u.object);
        const auto y = reinterpret_cast<std::uintptr_t>(b->u.object);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case kReal: {
        const double d = a->u.d - b->u.d;
        const double e = k_epsilon();
        // Reals closer than the tolerance count as equal, so with a tolerance of 0.001 the values
        // 1.0 and 1.0005 match. This equality is not transitive.
        if (d >= -e && d <= e)
            return 0;
        return d < 0 ? -1 : 1;
    }
    case kString: {
        const char* x = k_string_data(a);
        const char* y = k_string_data(b);
        if (!x)
            k_error_at(a, "String required");
        if (!y)
            k_error_at(b, "String required");
        return NaturalCompare(x, y);
    }
    default:
        return 0;
    }
}

bool k_equal(const KVAL* a, const KVAL* b) {
    // Unlike k_compare, kinds are not reconciled: integer 1 and real 1.0 are unequal here.
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case kInt:
        return a->u.i == b->u.i;
    case kReal:
    case kString: {
        // k_compare takes writable records, so it works on copies.
        KVAL x(*a), y(*b);
        return k_compare(&x, &y) == 0;
    }
    case kObject:
        if (!a->u.object)
            return !b->u.object;
        return a->u.object->IsEqual(b->u.object) != 0;
    default:
        return false;
    }
}

// Converts in place. The new value is computed before the old content goes, and position and marks
// survive, so later errors still point at the source text.
void k_coerce(KVAL* value, int kind) {
    if (value->kind == kind)
        return;
    switch (kind) {
    case kInt:
        k_set_int(k_int(value), value);
        break;
    case kReal:
        k_set_real(k_number(value), value);
        break;
    case kString: {
        const std::string text = k_string(value);
        k_set_string(text.c_str(), value);
        break;
    }
    case kObject:
        // Nothing converts into an object; only null passes, and it stays an integer 0.
        if (!value->IsNull())
            k_error_at(value, "expected an object");
        break;
    case kAnyKind:
        break;
    default:
        if (value->kind == kUndefined)
            k_error_at(value, "Value required");
        k_error_at(value, "wrong data type supplied");
    }
}

int k_arith_kind(KVAL* a, KVAL* b, bool comparison) {
    const bool a_char = IsCharacter(a);
    const bool b_char = IsCharacter(b);
    int kind;
    int result;
    if (comparison) {
        // An integer beside a single character compares by code, so 65 equals "A". With longer
        // text both sides become text, and 12 is compared with "12" as strings.
        if ((a->kind == kInt && b_char) || (b->kind == kInt && a_char))
            kind = kInt;
        else if (a->kind == kString || b->kind == kString)
            kind = kString;
        else if (a->kind == kReal || b->kind == kReal)
            kind = kReal;
        else
            kind = kInt;
        result = kind;
    } else {
        if (a->kind == kReal || b->kind == kReal) {
            kind = kReal;
            result = kReal;
        } else {
            if (!a_char && !b_char && a->kind != kInt && b->kind != kInt)
                k_error_at(a, "Illegal arithmetic operation on non-integers");
            kind = kInt;
            // Both operands become integers, but kString tells the caller that a character took
            // part: "A" and 2 turn into 65 and 2 with result kString.
            result = (a_char || b_char) ? kString : kInt;
        }
    }
    k_coerce(a, kind);
    k_coerce(b, kind);
    return result;
}

void KVAL::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The kind byte comes first because loading uses it to choose what to read; both switches
        // must stay in step. Flags, marks and position are not written.
        ar << static_cast<BYTE>(kind);
        switch (kind) {
        case kInt:
            ar << static_cast<LONG>(u.i);
            break;
        case kReal:
            ar << u.d;
            break;
        case kString:
            ar << std::string(k_string_data(this) ? k_string_data(this) : "");
            break;
        case kObject:
            ar << static_cast<const CObject*>(u.object);
            break;
        default:
            break;
        }
        return;
    }
    BYTE stored = 0;
    ar >> stored;
    switch (stored) {
    case kInt: {
        LONG value = 0;
        ar >> value;
        k_set_int(value, this);
        break;
    }
    case kReal: {
        double value = 0;
        ar >> value;
        k_set_real(value, this);
        break;
    }
    case kString: {
        std::string text;
        ar >> text;
        k_set_string(text.c_str(), this);
        break;
    }
    case kObject: {
        auto* object = static_cast<KOBJ*>(ar.ReadObject(RUNTIME_CLASS(KOBJ)));
        if (object)
            k_set_object(object, this);
        else
            k_set_null(this);
        break;
    }
    default:
        // Kinds that stored no payload come back undefined.
        Release(this);
        break;
    }
}

}  // namespace fw::titler
