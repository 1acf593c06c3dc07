#pragma once

// Typed command handlers in a table. A handler is an ordinary function; its argument-unpacking
// routine is generated from its signature:
//
//     KOBJ* look(int kind, KOBJ* face);
//     { "look", nullptr, KUnpack<&look>, KRoutineOf<&look>, kLookParams, 4, 0, 0x400 }
//
// Parameter types: std::int32_t (integer, choice, switch), double (real), const char* (string,
// name), KOBJ* or a class derived from it (object), KVAL* (any value), KListCount (a list).
// Results: void, std::int32_t, double, const char*, KOBJ*-derived, or const KVAL*.

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "titler/klang/kcommand.h"
#include "titler/klang/kval.h"

namespace fw::titler {

// The count of a list parameter's values; the handler reads them through the list iteration.
struct KListCount { int count; };

template <auto Handler>
inline constexpr char kRoutineIdentity = 0;
// One distinct address per handler, whatever the linker folds.
template <auto Handler>
inline constexpr const void* KRoutineOf = &kRoutineIdentity<Handler>;

namespace unpack_detail {

template <class T>
T Argument(KVAL* slots, int& at, int list_count) {
    if constexpr (std::is_same_v<T, KListCount>) {
        const int index = at;
        at += list_count;
        (void)index;
        return KListCount{list_count};
    } else {
        KVAL* slot = &slots[at++];
        if constexpr (std::is_same_v<T, std::int32_t>)
            return slot->kind == kUndefined ? kNoInt : k_int(slot);
        else if constexpr (std::is_same_v<T, double>)
            return slot->kind == kUndefined ? kNoReal : k_number(slot);
        else if constexpr (std::is_same_v<T, const char*>)
            return slot->kind == kUndefined || slot->IsNull() ? nullptr : k_string(slot);
        else if constexpr (std::is_same_v<T, KVAL*>)
            return slot;
        else
            return static_cast<T>(k_object_or_null(slot));
    }
}

template <class R>
void StoreResult(R result, KVAL* destination) {
    if constexpr (std::is_same_v<R, std::int32_t>)
        k_set_int(result, destination);
    else if constexpr (std::is_same_v<R, double>)
        k_set_real(result, destination);
    else if constexpr (std::is_same_v<R, const char*>)
        k_set_string(result, destination);
    else if constexpr (std::is_same_v<R, const KVAL*>)
        k_copy_val(result, destination);
    else
        k_set_object(result, destination);
}

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Arguments = std::tuple<A...>;
};

}  // namespace unpack_detail

template <auto Handler>
void KUnpack(KVAL* arguments, int list_count) {
    using S = unpack_detail::Signature<decltype(Handler)>;
    int at = 0;
    auto call = [&]<class... A>(std::tuple<A...>*) {
        // Braced initialisation keeps the arguments in parameter order.
        std::tuple<A...> values{unpack_detail::Argument<A>(arguments, at, list_count)...};
        if constexpr (std::is_void_v<typename S::Result>)
            std::apply(Handler, values);
        else
            unpack_detail::StoreResult(std::apply(Handler, values), &arguments[0]);
    };
    call(static_cast<typename S::Arguments*>(nullptr));
}

}  // namespace fw::titler
