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
            if (listed++ > 0) message += "; ";
            message += "\"" + file + "\" (" + reason + ")";
        }
        if (state.pictures_not_shown.size() > listed)
            message += "; and " + std::to_string(state.pictures_not_shown.size() - listed) + " more";
        push_notification(list, NOTIFICATION_FAILURE, std::move(message));
    }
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
}

}  // namespace cad
