#pragma once

// The one value record of the titler's command language. Every variable, argument, result, list
// slot, choice entry and expression-stack entry is a KVAL; lexer tokens and compiled expression
// items reuse the shape with their own codes in the kind byte. All operations are plain functions
// on a record that the caller owns. Interpreter thread only.

#include <cstdint>

class CArchive;
struct CRuntimeClass;

namespace fw::titler {

class KOBJ;
struct SYSVAR;

// Kinds of value.
enum : std::uint8_t {
    kUndefined = 0,
    kInt = 1,
    kReal = 2,
    kString = 3,
    kObject = 4,
    kSysvarRef = 5,
    kChoiceKind = 70,  // an integer indexing a choice list; a conversion target only
    kAnyKind = 71,     // any value; a conversion target only
    kEndOfElements = 52,
    kLexError = 255,
};

// Type codes of commands, parameters and system variables (bits 0-2 of their flags).
inline constexpr std::uint32_t kTypeInt = 0, kTypeReal = 1, kTypeString = 2, kTypeChoice = 3, kTypeObject = 4,
                                kTypeAny = 5, kTypeName = 6, kTypeInvalid = 7, kTypeMask = 7;

// Ownership and state flags.
enum : std::uint8_t {
    kValInline = 0x01,
    kValAsRecord = 0x02,
    kValOwned = 0x04,
    kValBorrowed = 0x08,
    kValNull = 0x10,
    kValLiteral = 0x20,
    kValDefaulted = 0x40,
};

// Lexical marks.
enum : std::uint8_t {
    kMarkQuoted = 0x01,
    kMarkOption = 0x02,
    kMarkKeyword = 0x04,
    kMarkListKeywordValue = 0x08,
    kMarkAnyValue = 0x10,
};

inline constexpr std::int32_t kNoInt = INT32_MIN;                      // "not supplied" integer
inline constexpr double kNoReal = 123987654332465.84;                  // "not supplied" real
inline constexpr std::uint32_t kNoObjectMarker = 0x80000000u;          // "not set" object slot value

struct KVAL {
    std::uint8_t kind = kUndefined;
    std::uint8_t flags = 0;
    std::uint8_t param_index = 0;
    std::uint8_t marks = 0;
    std::int32_t position = 0;  // 1-based byte offset into the source text; 0 = unknown
    union Payload {
        std::int32_t i;
        double d;
        char chars[8];  // inline text with its terminating zero
        char* text;
        KOBJ* object;
        std::uint32_t sysvar;  // encoded system-variable reference
    } u{.d = 0.0};

    KVAL() = default;
    KVAL(const KVAL& other);
    KVAL& operator=(const KVAL& other);
    explicit KVAL(KOBJ* object);
    explicit KVAL(std::int32_t value);
    explicit KVAL(double value);
    explicit KVAL(const char* text);
    ~KVAL();

    void Serialize(CArchive& ar);

    bool IsNull() const { return kind == kInt && (flags & kValNull) && u.i == 0; }
};

// Release and stores. The destination is the last argument throughout.
void k_free_val(KVAL* value);
void k_free_vals(KVAL* values, int n);
void k_set_null(KVAL* destination);
void k_set_int(std::int32_t value, KVAL* destination);
void k_set_real(double value, KVAL* destination);
// An absent text (nullptr) stores the null value.
void k_set_string(const char* text, KVAL* destination);
void k_set_char(int code, KVAL* destination);
// An owned buffer of n+1 bytes holding "" for the caller to fill; none for n <= 0.
char* k_set_string_buffer(int n, KVAL* destination);
void k_set_object(KOBJ* object, KVAL* destination);
void k_set_object_ref(KOBJ* object, KVAL* destination);
void k_set_sysvar_ref(std::uint32_t reference, KVAL* destination);
void k_copy_val(const KVAL* source, KVAL* destination);
void k_borrow_val(const KVAL* source, KVAL* destination);
void k_move_val(KVAL* source, KVAL* destination);
void k_take_val(KVAL* source, KVAL* destination);
// Stores a routine's raw result by kind: 1/70 integer, 2 double pointed to, 3 text, 4 object,
// 5 SYSVAR record pointed to, 71 KVAL pointed to (the destination keeps its position).
void k_set_typed(int kind, const void* raw, KVAL* destination);
void k_set_typed_int(int kind, std::int32_t raw, KVAL* destination);

// Value arrays. Arrays made by k_grow_vals know their own length; free them with k_delete_vals.
KVAL* k_grow_vals(KVAL** array, int* count, int n);
void k_delete_vals(KVAL* array);
void k_move_vals(KVAL* from, KVAL* to, int n);
// n = -1 scans to the element of kind 52.
KVAL* k_find_kind(KVAL* values, int n, int kind);
void k_fill_kind(KVAL* values, int n, int kind);

// Reading.
const char* k_string_data(const KVAL* value);
// Text of a value, or nullptr for kinds without one; made texts live in a ring of five.
const char* k_text(const KVAL* value);
const char* k_string(const KVAL* value);  // "String required" when there is no text
// A new heap string the caller frees with delete[].
char* k_string_or_empty(const KVAL* value);
std::int32_t k_int_value(const KVAL* value);
std::int32_t k_int(const KVAL* value);
double k_number(const KVAL* value);
KOBJ* k_object(const KVAL* value);
KOBJ* k_object_or_null(const KVAL* value);
KOBJ* k_object_of_class(const KVAL* value, const CRuntimeClass* run_time_class);
template <class T>
T* k_object_of(const KVAL* value) {
    return static_cast<T*>(k_object_of_class(value, T::GetThisClass()));
}
// What a routine receives for a parameter: the record, a text, a pointer to the double, or the payload.
const void* k_data(const KVAL* value);
inline std::int32_t k_data_int(const KVAL* value) { return value->u.i; }

// Comparison and conversion.
int k_compare(KVAL* a, KVAL* b);
bool k_equal(const KVAL* a, const KVAL* b);
void k_coerce(KVAL* value, int kind);
// The common kind of a binary operation (both converted), or 3 for character arithmetic.
int k_arith_kind(KVAL* a, KVAL* b, bool comparison);

// Kind names for messages, index = kind: "UNDEF", "INT", "DOUBLE", "STRING", "OBJ", "SYSVAR".
const char* k_kind_name(int kind);

}  // namespace fw::titler
