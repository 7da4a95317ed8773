/*
 * Turns a wire index or a circuit plan into a list of text lines, so that two builds can be
 * compared with one vector equality and a mismatch shows the item that differs. The small
 * functions append to a string that the caller owns and build on each other, from a double up to a
 * terminal. The two list functions start a line per item and pass it down. Nothing is sorted here,
 * so the order of records, endpoints and wires is compared too. An index's lookup map and plan are
 * not written with its records; the plan has its own function.
 */
#pragma once
// The wire index written out in full, doubles by their bits, so that builds on different pools can
// be compared line by line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/search/drawing_search.h"

namespace cad::test {

// The %a format writes the exact binary value, so a difference in the last bit changes the line.
// As text, 0.0 and -0.0 differ although they compare equal as doubles.
inline void describe_double(std::string& out, double value) {
    char text[64];
    std::snprintf(text, sizeof text, " %a", value);
    out += text;
}

inline void describe_point(std::string& out, const Point3& p) {
    describe_double(out, p.x);
    describe_double(out, p.y);
    describe_double(out, p.z);
}

inline void describe_box(std::string& out, const BoundingBox& box) {
    describe_point(out, box.min);
    describe_point(out, box.max);
}

inline void describe_terminal(std::string& out, const WireTerminal& terminal) {
    out += " [" + terminal.name + "|" + terminal.caption + "|" + std::to_string(terminal.handle) + "|" +
           std::to_string(static_cast<int>(terminal.kind));
    describe_point(out, terminal.position);
    describe_box(out, terminal.bounds);
    // A terminal without a source adds no fields, which keeps it apart from one whose source is
    // present but empty.
    if (terminal.source.has_value()) {
        const WireNumberSource& source = *terminal.source;
        out += "|" + source.attribute_tag.value_or("-") + "|" + source.block_name.value_or("-") + "|" +
               source.source_kind + "|" + std::to_string(source.attribute_handle) + "|" +
               std::to_string(source.block_handle);
    }
    out += "]";
}

// One line per record.
inline std::vector<std::string> describe_wire_index(const DrawingSearchIndex& index) {
    std::vector<std::string> lines;
    for (const SearchRecord& record : index.records) {
        std::string line = record.key + "|" + record.text + "|" + std::string(record.detail()) + "|" +
                           std::to_string(static_cast<int>(record.kind));
        for (std::size_t a = 0; a < record.more.alias_count(); ++a)
            line += "|" + std::string(record.more.alias(a));
        describe_box(line, record.wire_part().focus_box);
        const WireRecordPart& part = record.wire_part();
        for (const WireTerminal& terminal : part.terminals)
            describe_terminal(line, terminal);
        if (part.anchor_terminal) describe_terminal(line, *part.anchor_terminal);
        for (const Handle handle : part.entity_handles)
            line += " h" + std::to_string(handle);
        for (const std::vector<Point3>& route : part.routes) {
            // The word comes before the points, so an empty route still shows, and the same points
            // split over two routes read differently from one route.
            line += " route";
            for (const Point3& p : route)
                describe_point(line, p);
        }
        line += "|" + part.note + "|" + std::to_string(part.member_count) + "|" +
                std::to_string(part.terminal_count) + "|" + std::to_string(part.association_counts.complete) +
                "|" + std::to_string(part.association_counts.incomplete) + "|" +
                std::to_string(part.association_counts.located_only) + "|" + std::to_string(part.has_route) +
                std::to_string(part.fully_routed);
        lines.push_back(std::move(line));
    }
    return lines;
}

// One line per endpoint, wire and node link of a plan.
inline std::vector<std::string> describe_plan(const CircuitPlan& plan) {
    std::vector<std::string> lines;
    // The quotes keep an absent value apart from an empty one: absent gives -, an empty string
    // gives '' and a real dash gives '-'.
    const auto text = [](const std::optional<std::string>& value) {
        return value ? "'" + *value + "'" : "-";
    };
    for (const WireEndpoint& e : plan.endpoints) {
        std::string line = e.name + "|" + e.wire_number + "|" + text(e.color) + "|" + text(e.gauge) + "|" +
                           text(e.hole) + "|" + text(e.label) + "|" + text(e.spec_text) + "|" +
                           text(e.location) + "|" + (e.link_id ? std::to_string(*e.link_id) : "-") + "|" +
                           std::to_string(e.handle);
        describe_point(line, e.position);
        if (e.extent) describe_box(line, *e.extent);
        lines.push_back(std::move(line));
    }
    for (const CircuitWire& wire : plan.wires) {
        std::string line = "wire " + std::to_string(wire.handle);
        for (const Point3& p : wire.points)
            describe_point(line, p);
        lines.push_back(std::move(line));
    }
    for (const NodeLink& link : plan.node_links)
        lines.push_back("link " + link.first + "|" + link.second);
    lines.push_back("mode " + std::to_string(plan.link_mode));
    return lines;
}

}  // namespace cad::test
