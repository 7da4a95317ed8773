/*
 * Decodes the dimension-associativity object and the two subentity managers, value after value,
 * from a DwgStreamSet. For a dimension, a bit mask tells which slots are filled, and each filled
 * slot holds a chain of point references in which every element says whether another follows. The
 * managers are runs of numbers and counted lists, with a tail whose presence is judged from the
 * main data still left. Fields read early decide which later ones exist, so the order of the reads
 * is fixed.
 */
#include "core/dwg/object_reader/associative/dim_assoc.h"

#include <utility>

#include "core/dwg/object_reader/associative/assoc_parts.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

constexpr DwgField<AcDbDimAssoc> DIM_ASSOC_HEAD_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbDimAssoc::ref_mask, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &AcDbDimAssoc::flag, 70},
    {DwgCode::RC, DWG_EVERY_VERSION, &AcDbDimAssoc::type_byte, 71},
    {DwgCode::H, DWG_EVERY_VERSION, &AcDbDimAssoc::dimension, 330},
};
static_assert(dwg_fields_valid(DIM_ASSOC_HEAD_ROWS));

// A point reference is split over four tables because counted handles, texts and the parts that
// depend on ref_type lie between the plain fields.
constexpr DwgField<DimAssocPointRef> DIM_POINT_REF_HEAD_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &DimAssocPointRef::class_name, 1},
    {DwgCode::RC, DWG_EVERY_VERSION, &DimAssocPointRef::ref_type, 72},
};
static_assert(dwg_fields_valid(DIM_POINT_REF_HEAD_ROWS));
constexpr DwgField<DimAssocPointRef> DIM_POINT_REF_MAIN_NUMBER_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &DimAssocPointRef::main_number_1, 73},
    {DwgCode::BL, DWG_EVERY_VERSION, &DimAssocPointRef::main_number_2, 91},
};
static_assert(dwg_fields_valid(DIM_POINT_REF_MAIN_NUMBER_ROWS));
constexpr DwgField<DimAssocPointRef> DIM_POINT_REF_VALUE_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &DimAssocPointRef::value, 40},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DimAssocPointRef::point, 10},
};
static_assert(dwg_fields_valid(DIM_POINT_REF_VALUE_ROWS));
constexpr DwgField<DimAssocPointRef> DIM_POINT_REF_SECOND_NUMBER_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &DimAssocPointRef::second_number_1, 74},
    {DwgCode::BL, DWG_EVERY_VERSION, &DimAssocPointRef::second_number_2, 92},
};
static_assert(dwg_fields_valid(DIM_POINT_REF_SECOND_NUMBER_ROWS));

std::vector<std::string> read_dim_assoc_texts(DwgStreamSet& streams) {
    const std::uint32_t n = dwg_read_assoc_count(streams, ASSOC_TEXT_ITEM);
    std::vector<std::string> texts;
    texts.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        texts.push_back(dwg_read_set_text(streams));
    return texts;
}

std::vector<std::int32_t> read_manager_numbers(DwgStreamSet& streams) {
    const std::uint32_t n = dwg_read_assoc_count(streams, ASSOC_NUMBER_ITEM);
    std::vector<std::int32_t> numbers;
    numbers.reserve(n);
    // Values are read as unsigned longs and kept as signed ones, so 0xFFFFFFFF is stored as -1.
    for (std::uint32_t i = 0; i < n; ++i)
        numbers.push_back(static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    return numbers;
}

DimAssocPointRef read_dim_assoc_point_ref(DwgStreamSet& streams) {
    DimAssocPointRef r;
    dwg_read_fields(streams, DIM_POINT_REF_HEAD_ROWS, r);
    r.main_handles = dwg_read_assoc_counted_handles(streams);
    // Type 0 has neither the main numbers nor the main texts, though its handle list above is
    // still read.
    if (r.ref_type != 0) {
        dwg_read_fields(streams, DIM_POINT_REF_MAIN_NUMBER_ROWS, r);
        r.main_texts = read_dim_assoc_texts(streams);
    }
    dwg_read_fields(streams, DIM_POINT_REF_VALUE_ROWS, r);
    // Only types 6 and 11 carry a second set, in the same order as the first: handles, numbers,
    // texts.
    if (r.ref_type == 6 || r.ref_type == 11) {
        r.second_handles = dwg_read_assoc_counted_handles(streams);
        dwg_read_fields(streams, DIM_POINT_REF_SECOND_NUMBER_ROWS, r);
        r.second_texts = read_dim_assoc_texts(streams);
    }
    // Last bit of a reference; dwg_read_dim_assoc goes on with the same slot while it is set.
    r.has_next = dwg_read_bit(streams.main) != 0;
    return r;
}

}  // namespace

AcDbDimAssoc dwg_read_dim_assoc(DwgStreamSet& streams) {
    AcDbDimAssoc d;
    dwg_read_fields(streams, DIM_ASSOC_HEAD_ROWS, d);
    // Counts over all slots together, so four references in the first slot leave two for the rest.
    std::size_t read = 0;
    for (std::size_t slot = 0; slot < d.point_refs.size(); ++slot) {
        // Bit n stands for slot n: a mask of 5, binary 101, fills slots 0 and 2 and reads nothing
        // for slots 1 and 3.
        if ((d.ref_mask & (1u << slot)) == 0) continue;
        bool more = true;
        // The cap ends a chain whose has_next bit never clears. Once it is reached, the slots that
        // follow stay empty even if their mask bit is set.
        while (more && read < DIM_ASSOC_MAX_REFERENCES) {
            d.point_refs[slot].push_back(read_dim_assoc_point_ref(streams));
            ++read;
            more = d.point_refs[slot].back().has_next;
        }
    }
    return d;
}

AcDbPersSubentManager dwg_read_pers_subent_manager(DwgStreamSet& streams) {
    AcDbPersSubentManager m;
    for (std::int32_t& n : m.numbers)
        n = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    m.first_values = read_manager_numbers(streams);
    // A record may end after the first list. Asking for the remaining main bits first avoids
    // reading a count that is not there, and second_values then stays as initialised.
    if (dwg_main_bits_left(streams) > 0) m.second_values = read_manager_numbers(streams);
    return m;
}

// The tail has no count of its own: after four numbers, a counted list and a fifth number, the
// amount of main data left decides how many trailing numbers are taken.
AcDbAssocPersSubentManager dwg_read_assoc_pers_subent_manager(DwgStreamSet& streams) {
    AcDbAssocPersSubentManager m;
    for (std::int32_t& n : m.numbers_1_to_4)
        n = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    m.numbers = read_manager_numbers(streams);
    m.number_5 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // Each BL takes two bits at least, so the loop ends at the data's end.
    while (dwg_main_bits_left(streams) >= 2)
        m.trailing_numbers.push_back(static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    m.flag = dwg_read_bit(streams.main) != 0;
    return m;
}

}  // namespace cad
