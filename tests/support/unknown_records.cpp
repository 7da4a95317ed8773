#include "tests/support/unknown_records.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "core/dxf/entities/entity_counts.h"

namespace cad::test {

void report_unknown_records(const std::string& file, const Document& document) {
    const UnknownRecordCounts unknown = unknown_record_counts(document);
    const std::string text = "entities {" + unknown_record_list(unknown.entities) + "}; objects {" +
                             unknown_record_list(unknown.objects) + "}";
    std::printf("unknown records of %s: %s\n", file.c_str(), text.c_str());
    testing::Test::RecordProperty("unknown records: " + file, text);
}

}  // namespace cad::test
