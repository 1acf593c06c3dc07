/*
 * Serves a private list through one cursor that Next and Skip advance, Reset rewinds and Clone
 * hands to a new object, with each enumerator's own mutex guarding its moves.
 */
#pragma once

// An enumerator over a snapshot of items, for the enumeration interfaces that share the
// Next/Skip/Reset/Clone contract. `Give` hands one item to the caller's slot, adding the
// reference the caller then owns.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/object/unknown.h"

namespace fw {

template <class Interface, class Item, class Out, void (*Give)(const Item&, Out*)>
class VectorEnumerator final : public ComObject<Interface> {
public:
    // `at` must not exceed the item count: Skip subtracts it unsigned, and a larger one would
    // wrap.
    VectorEnumerator(std::vector<Item> items, std::size_t at) : _items(std::move(items)), _at(at) {}

    HRESULT Next(ULONG count, Out* out, ULONG* fetched) override {
        // Zeroed before the checks, so a refused call also reports no items.
        if (fetched)
            *fetched = 0;
        if (!out)
            return E_POINTER;
        // With several slots, S_FALSE alone would not tell how many were filled.
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        std::lock_guard lock(_mutex);
        ULONG given = 0;
        for (; given < count && _at < _items.size(); ++given, ++_at)
            Give(_items[_at], &out[given]);
        if (fetched)
            *fetched = given;
        // Asking for 5 with 3 left fills three slots and gives S_FALSE; asking for 0 gives S_OK.
        return given == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(_mutex);
        const std::size_t left = _items.size() - _at;
        // Stops at the end: Skip(5) with 2 left moves by 2.
        _at += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override {
        std::lock_guard lock(_mutex);
        _at = 0;
        return S_OK;
    }

    HRESULT Clone(Interface** copy) override {
        if (!copy)
            return E_POINTER;
        std::lock_guard lock(_mutex);
        auto* made = new (std::nothrow) VectorEnumerator(_items, _at);
        if (!made)
            return E_OUTOFMEMORY;
        made->AddRef();
        *copy = made;
        return S_OK;
    }

private:
    std::mutex _mutex;
    std::vector<Item> _items;
    std::size_t _at;
};

}  // namespace fw
