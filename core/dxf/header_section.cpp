/*
 * Turns the pairs of the HEADER section into fields of the document's header, the document's
 * version and the reader's text encoding. The main loop waits for a code 9 pair, looks its name
 * up, and then reads a point, takes one value pair or skips the variable. The helpers share the
 * one reader, and those that read a pair too far push it back for the loop. Stream order matters:
 * the code page takes effect only if the version held at that moment is before AC1021.
 */
#include "core/dxf/header_section.h"

#include "core/dxf/dxf_fields.h"
#include "core/dxf/record_recovery.h"
#include "core/model/versions.h"

namespace cad {

Result<void> dxf_read_header_point2(DxfPairReader& reader, Point2& point) {
    for (int i = 0; i < 2; ++i) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // A missing pair or a value that is not a number still uses up one of the two turns and
        // leaves its coordinate as it was.
        if (!next->has_value()) continue;
        const DxfPair& pair = **next;
        const auto v = pair.number.as_double();
        if (!v) continue;
        // The remainder by 100 lets code families share this test: 10 and 110 both give 10 and set
        // X, 20 and 120 both give 20 and set Y.
        if (pair.code % 100 < 20) {
            point.x = *v;
        } else {
            point.y = *v;
        }
    }
    return {};
}

Result<void> dxf_read_header_point3(DxfPairReader& reader, Point3& point) {
    for (int i = 0; i < 3; ++i) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) continue;
        DxfPair& pair = **next;
        const int r = pair.code % 100;
        // Codes 0 and 9 fall below 10, so a point given with only X and Y stops here and the next
        // variable's name stays available to the main loop.
        if (r < 10 || r > 39) {
            reader.push_back(std::move(pair));
            return {};
        }
        const auto v = pair.number.as_double();
        if (!v) continue;
        if (r < 20) {
            point.x = *v;
        } else if (r < 30) {
            point.y = *v;
        } else {
            point.z = *v;
        }
    }
    return {};
}

namespace {

// Drops the pairs of an unrecognised variable up to the next code 0 or 9, which is pushed back.
Result<void> skip_variable(DxfPairReader& reader) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        // Stopping at code 0 as well keeps the end of the section from being swallowed when an
        // unknown variable is the last one.
        if ((*next)->code == 0 || (*next)->code == 9) {
            reader.push_back(std::move(**next));
            return {};
        }
    }
}

void apply_value(const HeaderVariableDef& variable, DxfPair& pair, DxfPairReader& reader,
                 Document& document) {
    // Table entries name their target by member pointer, so one case serves all variables of a
    // kind. A number that does not parse leaves the field untouched, except for the switch and
    // flag kinds, which then store false.
    HeaderVariables& h = document.header;
    switch (variable.kind) {
        case HeaderValueKind::Real:
            if (const auto v = pair.number.as_double()) h.*variable.real_field = *v;
            break;
        case HeaderValueKind::Short:
            if (const auto v = pair.number.as_i16()) h.*variable.short_field = *v;
            break;
        case HeaderValueKind::Long:
            if (const auto v = pair.number.as_i32()) h.*variable.long_field = *v;
            break;
        case HeaderValueKind::Wide:
            if (const auto v = pair.number.as_integer()) h.*variable.wide_field = *v;
            break;
        case HeaderValueKind::Switch:
            // Only the integer 1 is true: 2 gives false, and so does an unparsable value, because
            // an empty optional does not equal one holding 1.
            h.*variable.bool_field = pair.number.as_integer() == std::optional<std::int64_t>(1);
            break;
        case HeaderValueKind::Flag:
            h.*variable.bool_field = pair.number.as_bool().value_or(false);
            break;
        case HeaderValueKind::Text:
            h.*variable.text_field = std::move(pair.text);
            // Comparing the member pointer singles out the code page among the text variables. Its
            // name is then read from the header field, since the pair's text has just been moved
            // away.
            if (variable.text_field == &HeaderVariables::dwgcodepage &&
                document.version < DwgVersion::AC1021) {
                if (const CodePage page = code_page_by_name(h.dwgcodepage)) reader.set_encoding(*page);
            }
            break;
        case HeaderValueKind::Color:
            if (const auto v = pair.number.as_i16()) h.*variable.color_field = color_from_aci(*v);
            break;
        case HeaderValueKind::HandleSeed:
            if (const auto v = dxf_handle_as_read(pair.text)) h.*variable.handle_field = *v;
            break;
        case HeaderValueKind::Character:
            if (const auto v = pair.number.as_i16()) {
                // Masking through the unsigned type keeps the low byte without a sign: 321 becomes
                // 65 and -1 becomes 255.
                h.*variable.short_field = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v) & 0xFF);
            }
            break;
        case HeaderValueKind::Version:
            // Unlike the numeric kinds, an unknown code overwrites the earlier value, with
            // Unknown.
            document.version = dwg_version_from_code(pair.text).value_or(DwgVersion::Unknown);
            break;
        // The main loop reads points itself because they span several pairs. An ignored variable
        // still has its one value pair consumed.
        case HeaderValueKind::Ignored:
        case HeaderValueKind::Point2:
        case HeaderValueKind::Point3:
            break;
    }
}

}  // namespace

Result<void> dxf_read_header_section(DxfPairReader& reader, Document& document, bool lenient) {
    // The variable being read names a damaged pair; reading resumes at the next variable.
    std::string variable_name = "HEADER";
    // The name is captured by reference, so a drop reports the variable current when the error
    // occurs.
    const auto drop = [&](const ReadError& error) {
        return dxf_drop_damaged_record(reader, document, nullptr, lenient, variable_name, error,
                                       DxfResume::Variable);
    };
    // Records among the variables: the header's end and the next section's start were lost.
    DxfStrayRecords strays;
    // Exits without an error go through here, so the stray records are reported once, at the end.
    const auto end = [&]() -> Result<void> {
        strays.report(document, nullptr, "in the HEADER section");
        return {};
    };
    for (;;) {
        auto next = dxf_next_pair_or_drop(reader, drop);
        if (!next) return std::move(next).error();
        if (!next->has_value()) return end();
        DxfPair& pair = **next;
        if (dxf_section_ends_at(reader, pair)) return end();
        if (pair.code == 0) strays.note(pair, reader.location_ref());
        if (pair.code != 9) continue;
        // Only the name kept for reports is cut to 64 bytes; the lookup uses the full text.
        variable_name = pair.text.substr(0, 64);
        const HeaderVariableDef* variable = find_header_variable(pair.text);
        if (!variable) {
            auto skipped = skip_variable(reader);
            if (!skipped) {
                // A drop that succeeds lets the loop go on; one that fails ends the section with
                // its error.
                if (auto dropped = drop(skipped.error()); !dropped) return dropped;
            }
            continue;
        }
        if (variable->kind == HeaderValueKind::Point2) {
            auto read = dxf_read_header_point2(reader, document.header.*variable->point2_field);
            if (!read) {
                if (auto dropped = drop(read.error()); !dropped) return dropped;
            }
            continue;
        }
        if (variable->kind == HeaderValueKind::Point3) {
            auto read = dxf_read_header_point3(reader, document.header.*variable->point3_field);
            if (!read) {
                if (auto dropped = drop(read.error()); !dropped) return dropped;
            }
            continue;
        }
        auto value = reader.next_pair();
        if (!value) {
            if (auto dropped = drop(value.error()); !dropped) return dropped;
            continue;
        }
        if (!value->has_value()) return end();
        // A variable may lack its value. The pair found in its place is returned to the reader
        // rather than stored.
        if (dxf_ends_section(**value)) {
            reader.push_back(std::move(**value));
            return end();
        }
        apply_value(*variable, **value, reader, document);
    }
}

}  // namespace cad
