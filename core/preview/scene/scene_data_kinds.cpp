/*
 * Turns the counters and file list gathered during a walk into user-facing failure notifications.
 * Pictures come first as one message naming files and reasons, then one count line for each kind
 * of body, edge or stream loss, and last a line that breaks down the proxy graphics left out by
 * type. The state is only read, so the order of messages is fixed by the code here.
 */
#include "core/preview/scene/scene_data_kinds.h"

#include <string>

namespace cad {

namespace {

// File names listed in the picture notification; the others are counted.
constexpr std::size_t LISTED_PICTURES = 20;

}  // namespace

void append_data_kind_notifications(const SceneDataKindState& state, NotificationList& list) {
    if (!state.pictures_not_shown.empty()) {
        std::string message = "Image file(s) could not be shown, their frames are drawn instead: ";
        std::size_t listed = 0;
        for (const auto& [file, reason] : state.pictures_not_shown) {
            if (listed == LISTED_PICTURES) break;
            // The increment inside the test counts the entry and puts the separator before all but
            // the first.
            if (listed++ > 0) message += "; ";
            message += "\"" + file + "\" (" + reason + ")";
        }
        // `listed` holds the number actually named, so 23 files give 20 names and "and 3 more".
        if (state.pictures_not_shown.size() > listed)
            message += "; and " + std::to_string(state.pictures_not_shown.size() - listed) + " more";
        push_notification(list, NOTIFICATION_FAILURE, std::move(message));
    }
    // Called without looking at the count, as are the calls below, so silence at zero is left to
    // push_count_failure.
    push_count_failure(list, state.bodies_too_large,
                       " solid, region, body or surface entit(ies) hold more modeler data than the display "
                       "reads and were not drawn");
    push_count_failure(list, state.bodies_not_read,
                       " solid, region, body or surface entit(ies) hold modeler data that could not be read "
                       "and were not drawn");
    push_count_failure(list, state.edges_not_drawn,
                       " edge(s) of solids, regions, bodies or surfaces were left out: their curves are of "
                       "kinds the display does not draw, or beyond the work it spends on curves");
    push_count_failure(list, state.proxy_graphics_cut,
                       " proxy graphics stream(s) are damaged: drawn up to the damage");
    // What proxy graphics left out, in one line with the counts by type.
    std::uint64_t left_out = 0;
    std::string kinds;
    // The index is the primitive type itself, except in the last slot, which pools the types past
    // the counted ones.
    for (std::size_t type = 0; type < state.proxy_left_out.size(); ++type) {
        const std::uint64_t count = state.proxy_left_out[type];
        if (count == 0) continue;
        left_out += count;
        if (!kinds.empty()) kinds += ", ";
        kinds += std::to_string(count) + " ";
        const std::string_view name = proxy_primitive_name(static_cast<std::int32_t>(type));
        // Tested before the name so that the pooled slot is never shown as a single type. Counts
        // of 3 for an unnamed type 7 and 2 in the pool read "3 of type 7, 2 of other types".
        if (type == PROXY_OTHER_TYPES) {
            kinds += "of other types";
        } else if (name.empty()) {
            kinds += "of type " + std::to_string(type);
        } else {
            kinds += name;
        }
    }
    push_count_failure(list, left_out,
                       " proxy graphics primitive(s) or record(s) of kinds the display does not draw were "
                       "left out (" +
                           kinds + ")");
}

}  // namespace cad
