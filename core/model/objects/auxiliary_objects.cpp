/*
 * Gives the variant record template its one explicit instantiation and builds the drawing's
 * settings from chosen positions of a section view style.
 */
#include "core/model/objects/auxiliary_objects.h"

#include <utility>

#include "core/model/variant_record_members.h"

namespace cad {

template class VariantRecord<AuxiliaryVariant>;

SectionViewStyleSettings section_view_style_settings(const SectionViewStyle& style) {
    SectionViewStyleSettings s;
    const auto& r = style.real40;
    s.reals = {r[1], r[2], r[0], r[3], r[6], r[5]};
    s.handles = {style.handle340[1], style.handle340[2]};
    s.integers = {style.int90[1], style.int90[2]};
    // A value of 10, which is 2 + 8, sets the first two flags and leaves the third clear.
    const std::int32_t flags = style.int90[0];
    s.flag_bits = {(flags & 2) != 0, (flags & 8) != 0, (flags & 32) != 0};
    s.handles_unset = s.handles[0] == 0 && s.handles[1] == 0;
    return s;
}

}  // namespace cad
