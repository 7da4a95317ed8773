#include "core/shape/acis_body_transform.h"

#include <atomic>

namespace cad {

namespace {

std::atomic<std::uint64_t> call_count{0};

}  // namespace

AcisTransformOutcome acis_body_transform(AcisBody& body, const Matrix4& m) {
    call_count.fetch_add(1, std::memory_order_relaxed);
    static_cast<void>(m);
    if (body.is_binary) {
        if (body.sab_bytes.value().empty()) return AcisTransformOutcome::NoData;
    } else if (body.sat_text.value().empty()) {
        return AcisTransformOutcome::NoData;
    }
    // Pending the ACIS reader: without a SAT/SAB parser no body can be parsed, and a body that cannot
    // be parsed keeps its data unchanged. The rewrite of the first transform record (composed with `m`)
    // and the SAT text output arrive with the ACIS reader.
    return AcisTransformOutcome::Unparsed;
}

std::uint64_t acis_body_transform_call_count() {
    return call_count.load(std::memory_order_relaxed);
}

}  // namespace cad
