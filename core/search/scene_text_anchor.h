// The entity behind a scene text, one per text with the same index; all zero for a text without
// one. Plain C data: it crosses the core interface, and the search links its items through it.
#ifndef CAD_SEARCH_SCENE_TEXT_ANCHOR_H
#define CAD_SEARCH_SCENE_TEXT_ANCHOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SceneTextAnchor {
    double anchor_x;
    double anchor_y;
    uint64_t entity_handle;
    uint64_t owner_handle;
    uint64_t ordinal;
} SceneTextAnchor;

#ifdef __cplusplus
}
#endif

#endif
