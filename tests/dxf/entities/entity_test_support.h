#pragma once
// Shared helpers of the entity reader tests: pair scripts run through a reader of each file format.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/special_entities.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

using Pairs = std::vector<DxfTestPair>;

// `head` followed by `tail`.
inline Pairs joined(Pairs head, const Pairs& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The code and text of the next pair, "end" at the end of the stream, "error" on an error.
inline std::string next_pair_text(DxfPairReader& reader) {
    auto next = reader.next_pair();
    if (!next) return "error";
    if (!next->has_value()) return "end";
    return std::to_string((*next)->code) + " " + (*next)->text;
}

// One row of a reader table: a pair script, the check of what the reader made of it and the pair
// the reader leaves for its caller.
template <class T>
struct ReaderCase {
    const char* name;
    Pairs pairs;
    std::function<void(const T&)> check;
    std::string next = "end";
};

// Runs every row through `read` in every file format the writer has.
template <class T, class Read>
void run_cases(const std::vector<ReaderCase<T>>& cases, Read read) {
    for (const auto format : ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + dxf_write_format_name(format));
            auto source = dxf_source_after_marker(c.pairs, format);
            auto result = read(*source);
            ASSERT_TRUE(result) << display_read_error(result.error());
            c.check(*result);
            EXPECT_EQ(next_pair_text(*source), c.next);
        }
    }
}

// A reader of the special entity `name`; an unknown name is an error of the test.
inline auto special_entity_reader(std::string name) {
    return [name](DxfPairReader& reader) -> Result<ExtendedEntity> {
        auto read = dxf_read_entity_special(reader, name);
        if (!read) return std::move(read).error();
        if (!*read) return ReadError::parse("no special entity " + name);
        return std::move(**read);
    };
}

}  // namespace cad::test
