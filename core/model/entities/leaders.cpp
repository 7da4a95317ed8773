/*
 * Builds leader, multileader and multiline records holding only their members' default values.
 */
#include "core/model/entities/leaders.h"

namespace cad {

Leader default_leader() {
    return Leader{};
}
MultiLeader default_multileader() {
    return MultiLeader{};
}
MLine default_mline() {
    return MLine{};
}

}  // namespace cad
