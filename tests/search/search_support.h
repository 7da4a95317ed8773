#pragma once
// Helpers of the search tests: drawings built in memory and what a search build made of them.

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/search/free_search.h"

namespace cad::testing_search {

// A coordinate that is not a number, for the entities a build must skip and note.
inline constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Extended data of `application` on an entity.
inline void add_xdata(EntityCommon& common, std::string application, std::vector<XDataItem> items = {}) {
    ExtendedData data = common.extras->extended_data.unpack();
    data.applications.push_back({std::move(application), std::move(items)});
    common.extras->extended_data = data;
}

template <class Kind>
Handle add(Document& document, Kind record) {
    return add_entity(document, Entity{std::move(record)});
}

template <class Kind>
Handle add_to(Document& document, Handle owner, Kind record) {
    record.common.owner = owner;
    return add(document, std::move(record));
}

inline Text text(std::string value, double x, double y, double height = 1.0) {
    Text t = default_text();
    t.text.value = std::move(value);
    t.text.insertion = {x, y, 0.0};
    t.text.height = height;
    return t;
}

inline Insert reference(std::string block, double x = 0.0, double y = 0.0) {
    return new_insert(std::move(block), Point3{x, y, 0.0});
}

inline Attribute attribute(std::string tag, std::string value, double x = 0.0, double y = 0.0) {
    Attribute a = new_attribute(std::move(tag), std::move(value));
    a.text.insertion = {x, y, 0.0};
    a.text.height = 1.0;
    return a;
}

// A block record with its BLOCK entity at `base`; returns the record's handle (the owner of its
// entities).
inline Handle new_block(Document& document, const std::string& name, Point3 base = {}) {
    BlockRecord block;
    block.name = name;
    block.handle = take_handles(document, 1);
    document.block_records.insert_new(block);
    Block marker = new_block_entity(name, base);
    marker.common.owner = block.handle;
    const Handle marker_handle = add(document, std::move(marker));
    if (BlockRecord* record = document.block_records.find_mut(name))
        record->block_entity_handle = marker_handle;
    return block.handle;
}

inline LayerRecord layer(std::string name, bool off = false, bool frozen = false) {
    LayerRecord record;
    record.name = std::move(name);
    record.is_off = off;
    record.is_frozen = frozen;
    return record;
}

// The build over a drawing with the given caps.
inline SearchIndexBuild build(Document document, const SearchLimits& limits = SearchLimits{}) {
    return build_drawing_search_index(std::move(document), DrawingReadCounters{}, limits);
}

inline std::vector<std::string> record_texts(const SearchState& state) {
    std::vector<std::string> texts;
    for (const SearchRecord& record : state.index.records)
        texts.push_back(record.text);
    return texts;
}

inline std::vector<std::string> failure_messages(const Document& document) {
    std::vector<std::string> messages;
    for (const Notification& notification : document.notifications.entries) {
        if (notification.kind == NOTIFICATION_FAILURE) messages.push_back(notification.message);
    }
    return messages;
}

}  // namespace cad::testing_search
