/*
 * Answers the movie model's questions about analysis data by passing them to the metadata manager,
 * which holds the records and their lock; the adapter itself keeps no state.
 */
#include "app/graph/analysis/metadata.h"
#include "app/model/analysis_store.h"

namespace fw {

namespace {

// The movie's view of the metadata store.
class MetadataStore : public AnalysisStore {
public:
    // An empty parameter list goes on as null, the manager's sign for no parameters. The lookup
    // can load a motion file and so add a record to the store.
    bool Has(const std::string& path, const GUID& kind, int32_t start, int32_t count,
             const std::vector<COleVariant>& params) override {
        return GetMetadataManager()->FindOrLoad(path, kind, start, count, params.empty() ? nullptr : &params) != nullptr;
    }
    bool MarkUsed(const std::string& path, const GUID& kind, int32_t start, int32_t count,
                  const std::vector<COleVariant>& params) override {
        MetadataRecord* record = GetMetadataManager()->FindOrLoad(path, kind, start, count, params.empty() ? nullptr : &params);
        if (record) record->used = true;
        return record != nullptr;
    }
    void ClearUsed() override { GetMetadataManager()->ClearUsed(); }
    void Serialize(CArchive& ar) override { GetMetadataManager()->Serialize(ar); }
};

}  // namespace

AnalysisStore& GetAnalysisStore() {
    static MetadataStore store;
    return store;
}

}  // namespace fw
