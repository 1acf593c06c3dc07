#pragma once

// Registration of the media-source modules' filters: each as a class under the standard filter
// category and in the suite's own category, always with merit MERIT_DO_NOT_USE and no pins, so that
// intelligent connection never picks one.

#include <span>

#include "platform/graph/graph.h"

namespace fw::sources {

struct FilterName {
    CLSID clsid;
    const char16_t* name;  // also the instance name in the suite's category
};

// The first failure, else the last filter's result in the suite's category. Without
// `suite_category` the filters go under the standard category alone.
HRESULT RegisterFilters(const char* module_file, std::span<const FilterName> filters, bool suite_category = true);
HRESULT UnregisterFilters(std::span<const FilterName> filters, bool suite_category = true);
// Classes that are not filters (property pages): their class keys only.
HRESULT RegisterClasses(const char* module_file, std::span<const FilterName> classes);
HRESULT UnregisterClasses(std::span<const FilterName> classes);

}  // namespace fw::sources
