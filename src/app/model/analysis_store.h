#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/variant.h"

class CArchive;

namespace fw {

// The store of analysis records that some effects need computed over a clip's source before they
// render. A record is keyed by the source file, the analysis kind, the range of source frames and
// the analysis use's parameter values. The graph layer's metadata store serves it; any thread.
class AnalysisStore {
public:
    virtual ~AnalysisStore() = default;

    // Whether a record, held or in the source's motion file, serves the key.
    virtual bool Has(const std::string& path, const GUID& kind, int32_t start, int32_t count,
                     const std::vector<COleVariant>& params) = 0;
    // Marks the record that serves the key as used by the movie; false when there is none.
    virtual bool MarkUsed(const std::string& path, const GUID& kind, int32_t start, int32_t count,
                          const std::vector<COleVariant>& params) = 0;
    virtual void ClearUsed() = 0;
    // The movie document's block: the used records when storing; all of them, replacing what the
    // store holds, when loading. A damaged block throws the archive exception.
    virtual void Serialize(CArchive& ar) = 0;
};

// The application's store.
AnalysisStore& GetAnalysisStore();

}  // namespace fw
