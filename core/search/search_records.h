// The search records that cross the core interface as plain arrays: results, items, selection
// markers, route pieces, highlight lines and the read summary. Plain C data with fixed layouts
// (checked where the interface declares them).
#ifndef CAD_SEARCH_SEARCH_RECORDS_H
#define CAD_SEARCH_SEARCH_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One search record, indexed by result id.
typedef struct SearchResult {
    uint32_t kind_code;
    uint32_t text_start;
    uint32_t text_length;
    uint32_t detail_start;
    uint32_t detail_length;
    uint32_t first_item;
    uint32_t item_count;
    uint32_t flags;
    uint64_t first_handle;
    uint64_t second_handle;
    double min_x;
    double min_y;
    double max_x;
    double max_y;
    // The layout that holds the result, in tab order: 0 for model space.
    uint32_t layout_index;
    // The referenced (external) drawing the result comes from: 0 for the drawing itself.
    uint32_t source_file;
} SearchResult;

// A drawing text or object that search results point at.
typedef struct SearchItem {
    uint32_t text_start;
    uint32_t text_length;
    uint64_t handle;
    double anchor_x;
    double anchor_y;
    double min_x;
    double min_y;
    double max_x;
    double max_y;
} SearchItem;

// One marker of the selection.
typedef struct SearchMarker {
    uint32_t item;
    uint32_t first_result;
    uint32_t kind_code;
    uint32_t first_link;
    uint32_t link_count;
} SearchMarker;

// One piece of a selected circuit route.
typedef struct RouteSegment {
    double x1;
    double y1;
    double x2;
    double y2;
} RouteSegment;

// One coloured highlight line of a selected route.
typedef struct HighlightLine {
    double x1;
    double y1;
    double x2;
    double y2;
    float red;
    float green;
    float blue;
    float alpha;
    float width;
    uint32_t padding;
} HighlightLine;

// What the reader reported about the drawing.
typedef struct ReadSummary {
    uint32_t filled;
    uint32_t source_code;
    uint32_t version_number;
    int32_t header_value;
    uint32_t flags;
    uint32_t flagged_layer_count;
    uint64_t first_value;
    uint64_t second_value;
    uint64_t reader_count;
} ReadSummary;

#ifdef __cplusplus
}
#endif

#endif
