#pragma once
// Writers of the parts dynamic-block parameter records share: the expression head, the element,
// the connection lists, a two-point parameter and a whole angular constraint parameter. The values
// are fixed so that tests can check them field by field.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/dwg_bit_writer.h"

namespace cad::test {

// The expression head with reserved 41, version 2.3, `code` and the value that code selects, then
// the node id.
inline void write_expr(DwgStreamWriter& s, std::uint16_t code, std::int32_t node_id) {
    s.main.bl(41).bl(2).bl(3).bs(code);
    switch (code) {
        case 1:
            s.t("value");
            break;
        case 10:
        case 11:
            s.main.rd(1.5).rd(-2.5);
            break;
        case 40:
            s.main.bd(0.25);
            break;
        case 70:
            s.main.bss(-3);
            break;
        case 90:
            s.main.bls(-90000);
            break;
        case 91:
            s.h(5, 0x1A2);
            break;
        default:
            break;
    }
    s.main.bls(node_id);
}

// The element head: the expression (node 5), the name, major 25, minor 104, version 1.
inline void write_element(DwgStreamWriter& s, std::string_view name, std::uint16_t expression_code = 0) {
    write_expr(s, expression_code, 5);
    s.t(name);
    s.main.bl(25).bl(104).bl(1);
}

// A connection list of `count` connections: (i + 1, "c" + i).
inline void write_connections(DwgStreamWriter& s, std::int32_t count) {
    s.main.bls(count);
    for (std::int32_t i = 0; i < count; ++i) {
        s.main.bls(i + 1);
        s.t("c" + std::to_string(i));
    }
}

// A two-point parameter named "Angle1": shown properties, no chained actions, points (1, 2, 3) and
// (4, 5, 6), connection list i holding i connections, property states 11-14, base location 2.
inline void write_2pt(DwgStreamWriter& s, std::uint16_t expression_code = 0) {
    write_element(s, "Angle1", expression_code);
    s.main.b(true).b(false);
    s.main.bd3(1, 2, 3).bd3(4, 5, 6);
    for (std::int32_t i = 0; i < 4; ++i)
        write_connections(s, i);
    s.main.bl(11).bl(12).bl(13).bl(14);
    s.main.bs(2);
}

// An angular constraint parameter: the two-point parameter, dependency 0x3E5, points (7, 8, 9) and
// (10, 11, 12), expression "d1" described "angle", angle 0.5, flag set, and a value set of type 3
// from 0 to 6.25 by 0.125 with the two values 1 and 2.
inline void write_angular_constraint_parameter(DwgStreamWriter& s, std::uint16_t expression_code = 0) {
    write_2pt(s, expression_code);
    s.h(5, 0x3E5);
    s.main.bd3(7, 8, 9).bd3(10, 11, 12);
    s.t("d1");
    s.t("angle");
    s.main.bd(0.5).b(true);
    s.main.bl(3).bd(0).bd(6.25).bd(0.125).bs(2).bd(1).bd(2);
}

}  // namespace cad::test
