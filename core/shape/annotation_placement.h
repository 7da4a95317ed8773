#pragma once
// Where the drawn content of the annotation kinds lies. A DIMENSION and an ACAD_TABLE hold their
// lines, arrowheads and texts in an anonymous block, which they place like a block reference; a
// MULTILEADER carries its content (an MTEXT or a block) in its context data. These are the
// references and records that draw them, and the matrix transform of the placements that a copy of
// a dimension or multileader inside a placed block needs.

#include <optional>
#include <string>

#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/dimensions.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/texts.h"

namespace cad {

// The reference that draws a dimension: its block at its insertion point (group 12, in the object
// coordinates of its normal), with its insertion scale and rotation. A scale factor of 0 or one
// that is not finite counts as 1 (a writer may leave them 0; the DXF form has none), a rotation
// that is not finite as 0, a zero normal as (0, 0, 1). The reference carries the dimension's common
// data, so that the block's entities on layer 0 and by block take the dimension's.
Insert dimension_block_reference(const Dimension& dimension);

// Carries the placement of a dimension's block (insertion point, scale, rotation and normal)
// through `m`, as a reference's is carried: for a copy of the dimension inside a placed block.
void place_dimension_block(Dimension& dimension, const Matrix4& m);

// The reference that draws a table: the block it names at its insertion point, turned to its
// horizontal direction in the plane of its normal, with the given scale factors; it carries the
// table's common data.
Insert table_block_reference(const Table& table, double scale_x = 1.0, double scale_y = 1.0);

// The colour a part of a multileader draws with: its own, or the multileader's where it is by
// block.
EntityColor multileader_part_colour(const EntityColor& part, const EntityColor& entity);

// The MTEXT a multileader shows, from its context data (contents, location, height, direction,
// width and attachment), with the multileader's common data and the text colour; none when the
// context holds no text content.
std::optional<MText> multileader_text(const MultiLeader& multileader);

// The handle of the block record a multileader shows, from its context data or its own references;
// none when its context holds no block content.
std::optional<Handle> multileader_block_handle(const MultiLeader& multileader);

// The reference that draws a multileader's block content, `block_name` being the name of the block
// record `multileader_block_handle` names: at the context's block location with its scale,
// rotation and normal, in the block colour.
Insert multileader_block_reference(const MultiLeader& multileader, std::string block_name);

// A multileader through `m` for a copy inside a placed block: the kind's transform, and what the
// drawing also reads of the context: the dogleg directions and lengths, the text width and the
// block content's placement.
void place_multileader(MultiLeader& multileader, const Matrix4& m);

}  // namespace cad
