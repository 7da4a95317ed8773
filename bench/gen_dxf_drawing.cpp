// Writes a generated DXF drawing for the read benchmarks, ASCII or binary.
//
//   gen_dxf_drawing --mix basic|fills|search|xrecords|auxiliary|associative|tables|blocks|wiring|
//                         circles|curves|dots|symbols [--binary] [--scale F] [--dashed]
//   OUT
//   gen_dxf_drawing --project N [--mix wiring] [--binary] [--scale F] [--dashed] OUT_FOLDER
//
// basic: 1,000,000 LINEs, 200,000 TEXTs, 100,000 INSERTs with two ATTRIBs each, 100,000
//        LWPOLYLINEs of 20 vertices with extended data, 10,000 POLYLINEs of 50 VERTEXes.
// fills: 100,000 HATCHes with a polyline path of 50 bulged vertices, 10,000 HATCHes with an edge
//        path of every edge kind, 10,000 MULTILEADERs and 50,000 DIMENSIONs.
// search: 1,000,000 TEXTs, 100,000 terminal-block INSERTs (a CIRCLE and a LINE in the block;
//        ATTRIBs 线号, 分支handle, 分支起始序号, 孔位, 基线号, 回路号) and 50,000 LWPOLYLINE wires
//        with XDATA 路径.
// xrecords: an OBJECTS section of 500 XRECORDs of 1,444 binary chunks of 127 bytes each
//        (183,388 bytes, like a view thumbnail) and 100,000 small XRECORDs of typed values.
// auxiliary: 100,000 auxiliary objects in the OBJECTS section, in turn: suns, section view styles,
//        view representations of four components, data tables of 3 x 20 cells, light lists of
//        10 lights, point-cloud colour maps of two schemes, section settings and VBA projects of
//        2 KiB.
// associative: an AC1027 drawing of 100,000 objects in the OBJECTS section, in turn: associative
//        networks of four actions, actions with a value parameter, geometry dependencies, DIMASSOCs
//        of three references, solid-history sweeps with two embedded curves, evaluation graphs of
//        four nodes and three edges, block visibility parameters of two states and block linear
//        parameters.
// tables: an AC1021 drawing of 2,000 ACAD_TABLEs of 50 rows by 20 columns whose cells hold their
//        texts in value blocks, 10,000 ACAD_PROXY_ENTITYs of 4 KiB of graphics data with a small
//        data block and references, and 5,000 surfaces (of the five kinds in turn) of 200 lines of
//        encoded SAT text.
// wiring: 20,000 rows of a panel wiring drawing (about 20 MB as ASCII), each a wire (an LWPOLYLINE
//        with XDATA llentxtid) with its wire-number TEXT (12-305 and the like), an INSERT of the
//        terminal block TB2 (a closed LWPOLYLINE, two CIRCLEs and two attributes: terminal number
//        编号 X3:12 and wire number 线号 12-305; XDATA linelinkblk and LinkPoint) and a closed
//        LWPOLYLINE frame cell; a two-line MTEXT note every 10th row. Each wire number is on two
//        terminals of neighbouring rows, joined through the two rows' wires. With --dashed every
//        wire is drawn in the linetype DASHED (dashes of 12.7, gaps of 6.35), defined in a TABLES
//        section of its own.
// blocks: 20,000 block definitions of 30 LINEs, 2 CIRCLEs, 5 TEXTs and an LWPOLYLINE of 20
//        vertices each, and an INSERT of each.
// circles: 20,000 CIRCLEs in model space, in a grid of 200 columns.
// curves: 10,000 ARCs and 10,000 ELLIPSEs (whole and partial) in model space, alternating.
// dots: 20,000 INSERTs of the block DOT: a solid-filled HATCH bounded by one circular edge, and the
//        CIRCLE around it (a terminal dot).
// symbols: 20,000 INSERTs of the block TERM: a CIRCLE, two LINEs, an ARC and the attribute 端子,
//        each INSERT with its ATTRIB (the terminal number).
// --scale multiplies every count (0.01 makes a small file for a quick look).
//
// --project N writes a project of N wiring sheets, sheet0001.dxf to sheetNNNN.dxf, into OUT_FOLDER
// (made if missing): each sheet is the wiring mix, its wire numbers shifted by half a sheet's, so
// that every wire number of a sheet but those of its first half is on the next sheet too (with 200
// groups of 100 rows a sheet, sheet s numbers its groups s * 100 + 1 to s * 100 + 200: 101-301 is
// on sheets 1 and 2). Each sheet has a title block in paper space (layout Layout1): the project
// (PROJECT 5623), FOR APPROVAL, the sheet as 第 s 页 共 N 页, and one cross-reference per wire-number
// group to the next sheet (12-301 续见第 s+1 页).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/dxf/dxf_pair.h"

namespace {

// Turns group pairs into ASCII or binary DXF and collects them in a buffer. In ASCII the typed
// methods format their value and pass it to text(); in binary they write the bytes directly, with
// widths taken from the group code's type. The file must stay open until the writer is destroyed,
// because the destructor writes the rest of the buffer. Pass it by reference: a copy would hold
// the same pending bytes and write them a second time.
class PairWriter {
public:
    PairWriter(std::FILE* out, bool binary) : out_(out), binary_(binary) {
        // The length is given because the marker ends in a NUL byte that belongs to it; an append
        // without the length would stop before that byte. The 22 bytes are 18 letters and spaces,
        // CR, LF, 1A and 00.
        if (binary_) buffer_.append("AutoCAD Binary DXF\r\n\x1A\0", 22);
    }
    // Whoever closes the file must let the writer go out of scope first, which is why the callers
    // keep it in an inner block.
    ~PairWriter() { flush(); }

    // Takes the value as text for a group of any type. ASCII writes it as it stands; binary first
    // converts it to the form the code's type asks for, so a number given as text still comes out
    // as number bytes.
    void text(int code, std::string_view value) {
        if (binary_) {
            code_bytes(code);
            const cad::DxfValueType type = cad::dxf_classify_group_code(code);
            if (type == cad::DxfValueType::String || type == cad::DxfValueType::Handle ||
                type == cad::DxfValueType::Unknown) {
                // Binary strings have no length and end at a NUL, so text(0, "EOF") gives 00 00 45
                // 4F 46 00. The value must not hold a NUL itself.
                buffer_.append(value);
                buffer_.push_back('\0');
            } else if (type == cad::DxfValueType::Binary) {
                // A length byte, then the bytes of the hexadecimal digit pairs (at most 255).
                const std::size_t count = std::min<std::size_t>(value.size() / 2, 255);
                // One byte holds the count, so longer data has to be split over several groups by
                // the caller. The 254-digit chunks of the mixes give a count of 127. An odd last
                // digit is dropped by the halving.
                buffer_.push_back(static_cast<char>(count));
                for (std::size_t k = 0; k < count; ++k) {
                    unsigned byte = 0;
                    // Reads exactly two digits; a pair that is not hexadecimal leaves byte at 0.
                    std::from_chars(value.data() + 2 * k, value.data() + 2 * k + 2, byte, 16);
                    buffer_.push_back(static_cast<char>(byte));
                }
            } else if (type == cad::DxfValueType::Double) {
                double v = 0.0;
                // A value that does not parse, an empty one among them, leaves v at 0.0 and still
                // writes eight bytes, so the stream of pairs stays in step.
                std::from_chars(value.data(), value.data() + value.size(), v);
                real_bytes(v);
            } else {
                long long v = 0;
                // As with reals, text that is not a number is written as 0 in the full width of
                // its type.
                std::from_chars(value.data(), value.data() + value.size(), v);
                integer_bytes(type, v);
            }
        } else {
            char line[16];
            // The code is right-aligned in three columns, so 5 becomes two spaces and a 5, while
            // 1071 takes the four it needs.
            const int n = std::snprintf(line, sizeof line, "%3d\n", code);
            buffer_.append(line, static_cast<std::size_t>(n));
            // The value goes in as it is and ends at the line feed, so a line break inside it
            // would split the pair and shift everything after it.
            buffer_.append(value);
            buffer_.push_back('\n');
        }
        // Checked after a complete pair, so a pair is not divided between two flushes.
        maybe_flush();
    }

    // Writes a real in full precision. The caller must pass a code whose type is a real, since the
    // binary branch writes eight bytes without asking for the type.
    void real(int code, double v) {
        if (binary_) {
            code_bytes(code);
            real_bytes(v);
            maybe_flush();
            return;
        }
        char digits[40];
        // std::to_chars gives the shortest text that reads back as the same double: 2.5 becomes
        // "2.5" and 10.0 becomes "10". That is at most 24 characters, so the buffer is large
        // enough.
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text(code, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    // Binary output takes the width from the group code and not from the value, so the same number
    // may need one, two, four or eight bytes.
    void integer(int code, long long v) {
        if (binary_) {
            code_bytes(code);
            integer_bytes(cad::dxf_classify_group_code(code), v);
            maybe_flush();
            return;
        }
        text(code, std::to_string(v));
    }

    // Coordinates are written to three decimals, as drawings in millimetres usually are.
    void point(int code, double x, double y, double z) {
        // The y and z codes follow from the x code: 10 gives 10, 20, 30; 210 gives 210, 220, 230;
        // and 1010 gives 1010, 1020, 1030.
        real(code, rounded(x));
        real(code + 10, rounded(y));
        real(code + 20, rounded(z));
    }

    // For places where the format has no z, such as LWPOLYLINE vertices and hatch edges; a group
    // 30 there would be an extra value.
    void point2(int code, double x, double y) {
        real(code, rounded(x));
        real(code + 10, rounded(y));
    }

    // Handles are written as uppercase hexadecimal text without leading zeros, so 0x100 becomes
    // "100" and a null reference becomes "0".
    void handle(int code, std::uint64_t h) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(h));
        text(code, std::string_view(digits, static_cast<std::size_t>(n)));
    }

    // Empties the buffer into the file. It does not flush the FILE itself; closing the file does
    // that.
    void flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }

private:
    // Halves go away from zero, so 0.0005 style ties grow in magnitude. Only point() and point2()
    // round; lengths, angles and knots passed to real() keep their full value.
    static double rounded(double v) { return std::round(v * 1000.0) / 1000.0; }
    void maybe_flush() {
        // The limit is 1 MiB and the test follows each pair, so the buffer exceeds the limit by no
        // more than one pair.
        if (buffer_.size() > (1u << 20)) flush();
    }
    // Two bytes, low byte first, for every code: 1071 is 0x042F and goes out as 2F 04.
    void code_bytes(int code) {
        buffer_.push_back(static_cast<char>(code & 0xFF));
        buffer_.push_back(static_cast<char>((code >> 8) & 0xFF));
    }
    void real_bytes(double v) {
        std::uint64_t bits = 0;
        // Copying the bytes is the defined way to see a double's bits, and the shifts below make
        // the order low byte first on any host.
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k)
            buffer_.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
    }
    // Writes the low bytes of the value in the type's width, with two bytes for types not named
    // here. A negative number keeps its two's complement form, so -2 in two bytes is FE FF. A
    // value too large for the width loses its upper bytes, so callers keep values in range.
    void integer_bytes(cad::DxfValueType type, long long v) {
        int width = 2;
        if (type == cad::DxfValueType::Int32) width = 4;
        if (type == cad::DxfValueType::Int64) width = 8;
        if (type == cad::DxfValueType::Bool) width = 1;
        const auto bits = static_cast<std::uint64_t>(v);
        for (int k = 0; k < width; ++k)
            buffer_.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
    }

    // Borrowed: the writer never closes it.
    std::FILE* out_;
    bool binary_;
    std::string buffer_;
};

// The attribute tags of the wiring mix's terminal: terminal number (also the label of the wire
// records, since the terminal is its own link) and wire number.
constexpr const char* WIRING_TAGS[] = {"编号", "线号"};

// Writes one drawing through the writer. The options are plain members set first; then come
// header(), one mix and footer(), in that order. header() leaves the ENTITIES section open for the
// mix, mixes that write objects close it and open OBJECTS themselves, and footer() closes
// whichever is open. The callers initialise it as Generator{writer}, so the writer has to stay the
// first member and no constructor may be added without changing them.
struct Generator {
    PairWriter& w;
    // Starts above the fixed handles 20 to 33 (hexadecimal) that header() gives its blocks, so the
    // two ranges do not meet. Use a new Generator for a new file; the count then starts again.
    std::uint64_t next_handle = 0x100;

    // Hands out the current number and moves on. Code that needs an entity's handle in advance
    // reads next_handle just before the call that writes it.
    std::uint64_t handle() { return next_handle++; }

    // The entity's name, handle and layer; the subclass markers only where a reader needs them.
    bool markers = false;
    // Opens an entity; the caller adds the groups of its geometry afterwards. Group 0 has to come
    // first because it ends the previous entity. The general groups (paper space, layer, linetype)
    // stand between the AcDbEntity marker and the entity's own marker. An empty subclass, as for
    // SEQEND, leaves out the second marker, and a null linetype leaves out group 6.
    void entity(std::string_view name, std::string_view subclass, const char* layer = "WALLS",
                const char* linetype = nullptr, bool paper_space = false) {
        w.text(0, name);
        w.handle(5, handle());
        if (markers) w.text(100, "AcDbEntity");
        if (paper_space) w.integer(67, 1);
        w.text(8, layer);
        if (linetype != nullptr) w.text(6, linetype);
        if (markers && !subclass.empty()) w.text(100, subclass);
    }

    // The wiring mix draws every wire in DASHED (its record in the linetype table).
    bool dashed_wires = false;

    // These four switches add one block each to the BLOCKS section. They are read in header(), so
    // setting them later has no effect and the mix's INSERTs would name a block the file does not
    // define.
    bool terminal_block = false;
    bool wiring_block = false;
    bool dot_block = false;
    bool symbol_block = false;
    // Must be set before header(), which writes it as $ACADVER.
    const char* version = "AC1015";

    // A TABLES section of one LTYPE table holding DASHED: dashes of 12.7 and gaps of 6.35.
    void linetype_table() {
        // A complete section, so it may only be called between two sections; header() calls it
        // after HEADER and before BLOCKS.
        w.text(0, "SECTION");
        w.text(2, "TABLES");
        w.text(0, "TABLE");
        w.text(2, "LTYPE");
        w.handle(5, handle());
        w.text(100, "AcDbSymbolTable");
        // The number of records that follow, here the one LTYPE.
        w.integer(70, 1);
        w.text(0, "LTYPE");
        w.handle(5, handle());
        w.text(100, "AcDbSymbolTableRecord");
        w.text(100, "AcDbLinetypeTableRecord");
        w.text(2, "DASHED");
        w.integer(70, 0);
        w.text(3, "Dashed __ __ __ __");
        w.integer(72, 65);
        // Two elements follow, each a group 49 with its group 74. A further dash needs this count
        // and the total length below changed with it.
        w.integer(73, 2);
        // The length of one repeat: 12.7 + 6.35 = 19.05.
        w.real(40, 19.05);
        w.real(49, 12.7);
        w.integer(74, 0);
        // A negative length is a gap, a positive one a dash.
        w.real(49, -6.35);
        w.integer(74, 0);
        w.text(0, "ENDTAB");
        w.text(0, "ENDSEC");
    }

    // Writes everything in front of the entities and must be called once, before any mix. Sections
    // follow in the order HEADER, TABLES if needed, BLOCKS, ENTITIES, and the last is left open on
    // return.
    void header() {
        w.text(0, "SECTION");
        w.text(2, "HEADER");
        w.text(9, "$ACADVER");
        w.text(1, version);
        w.text(9, "$HANDSEED");
        // The seed has to lie above every handle in the file. The basic mix takes the most:
        // 2,220,000 handles at scale 1, so 222 million at the largest scale of 100, still below
        // 0xFFFFFFF = 268,435,455.
        w.text(5, "FFFFFFF");
        w.text(0, "ENDSEC");
        if (dashed_wires) linetype_table();
        w.text(0, "SECTION");
        w.text(2, "BLOCKS");
        w.text(0, "BLOCK");
        w.text(5, "20");
        w.text(8, "0");
        // DOOR is defined in every drawing, although only the basic mix inserts it. Its handles 20
        // to 22 are fixed text and do not come from the counter.
        w.text(2, "DOOR");
        // Flag 2 says that the block has attribute definitions, here the TAG below.
        w.integer(70, 2);
        w.point(10, 0.0, 0.0, 0.0);
        w.text(0, "ATTDEF");
        w.text(5, "21");
        w.text(8, "0");
        w.point(10, 0.0, 0.0, 0.0);
        w.real(40, 2.5);
        w.text(1, "");
        w.text(3, "Tag");
        w.text(2, "TAG");
        w.integer(70, 0);
        w.text(0, "ENDBLK");
        w.text(5, "22");
        w.text(8, "0");
        if (terminal_block) {
            // The terminal block of the search mix.
            w.text(0, "BLOCK");
            w.text(5, "23");
            w.text(8, "0");
            w.text(2, "TB");
            w.integer(70, 2);
            w.point(10, 0.0, 0.0, 0.0);
            w.text(0, "CIRCLE");
            w.text(5, "24");
            w.text(8, "0");
            w.point(10, 0.0, 0.0, 0.0);
            w.real(40, 2.0);
            w.text(0, "LINE");
            w.text(5, "25");
            w.text(8, "0");
            // The line is the circle's horizontal diameter, from -2 to 2 at radius 2.
            w.point(10, -2.0, 0.0, 0.0);
            w.point(11, 2.0, 0.0, 0.0);
            w.text(0, "ENDBLK");
            w.text(5, "26");
            w.text(8, "0");
        }
        if (wiring_block) {
            // The terminal of the wiring mix: its outline, two screw circles and two attributes.
            w.text(0, "BLOCK");
            w.text(5, "27");
            w.text(8, "0");
            w.text(2, "TB2");
            w.integer(70, 2);
            w.point(10, 0.0, 0.0, 0.0);
            w.text(0, "LWPOLYLINE");
            w.text(5, "28");
            w.text(8, "0");
            // Four vertices are enough for the outline because the closed flag 1 in group 70 adds
            // the last side. It is 12 wide and 6 high, and the block's origin lies in the middle
            // of its left side, where wiring() lets the wire end.
            w.integer(90, 4);
            w.integer(70, 1);
            w.point2(10, 0.0, -3.0);
            w.point2(10, 12.0, -3.0);
            w.point2(10, 12.0, 3.0);
            w.point2(10, 0.0, 3.0);
            for (int k = 0; k < 2; ++k) {
                w.text(0, "CIRCLE");
                // Handles are hexadecimal, so 29 is followed by 2A.
                w.text(5, k == 0 ? "29" : "2A");
                w.text(8, "0");
                // The centres are at x = 3 and x = 9, evenly placed in the outline of 12.
                w.point(10, 3.0 + 6.0 * k, 0.0, 0.0);
                w.real(40, 1.5);
            }
            for (int k = 0; k < 2; ++k) {
                w.text(0, "ATTDEF");
                w.text(5, k == 0 ? "2B" : "2C");
                w.text(8, "0");
                // The two tags stand at y = -2 and y = 1, right of the outline. wiring() places
                // its ATTRIBs at the same offsets from the insertion point, so change both
                // together.
                w.point(10, 13.0, k * 3.0 - 2.0, 0.0);
                w.real(40, 1.8);
                w.text(1, "");
                w.text(3, WIRING_TAGS[k]);
                w.text(2, WIRING_TAGS[k]);
                w.integer(70, 0);
            }
            w.text(0, "ENDBLK");
            w.text(5, "2D");
            w.text(8, "0");
        }
        if (dot_block) {
            // The terminal dot of the dots mix: a solid disc and its outline.
            w.text(0, "BLOCK");
            w.text(5, "30");
            w.text(8, "0");
            w.text(2, "DOT");
            w.integer(70, 0);
            w.point(10, 0.0, 0.0, 0.0);
            // These entities take running handles and obey the markers switch, unlike the fixed
            // text handles of the BLOCK and ENDBLK around them.
            entity("HATCH", "AcDbHatch", "0");
            w.point(10, 0.0, 0.0, 0.0);
            w.point(210, 0.0, 0.0, 1.0);
            w.text(2, "SOLID");
            w.integer(70, 1);
            w.integer(71, 0);
            // One boundary path follows; it has one edge (group 93), and that edge is a circular
            // arc (72 = 2) from 0 to 360 degrees, which makes a full disc of radius 1.
            w.integer(91, 1);
            w.integer(92, 1);
            w.integer(93, 1);
            w.integer(72, 2);
            w.point2(10, 0.0, 0.0);
            w.real(40, 1.0);
            w.real(50, 0.0);
            w.real(51, 360.0);
            w.integer(73, 1);
            w.integer(97, 0);
            w.integer(75, 0);
            w.integer(76, 1);
            w.integer(98, 0);
            // Same centre and radius as the hatch edge, so the outline lies exactly on the border
            // of the fill.
            entity("CIRCLE", "AcDbCircle", "0");
            w.point(10, 0.0, 0.0, 0.0);
            w.real(40, 1.0);
            w.text(0, "ENDBLK");
            w.text(5, "31");
            w.text(8, "0");
        }
        if (symbol_block) {
            // The terminal symbol of the symbols mix.
            w.text(0, "BLOCK");
            w.text(5, "32");
            w.text(8, "0");
            w.text(2, "TERM");
            w.integer(70, 2);
            w.point(10, 0.0, 0.0, 0.0);
            entity("CIRCLE", "AcDbCircle", "0");
            w.point(10, 0.0, 0.0, 0.0);
            w.real(40, 1.5);
            for (int k = 0; k < 2; ++k) {
                entity("LINE", "AcDbLine", "0");
                // The leads run from -4 to -1.5 and from 1.5 to 4, so both touch the circle of
                // radius 1.5 without entering it.
                w.point(10, k == 0 ? -4.0 : 1.5, 0.0, 0.0);
                w.point(11, k == 0 ? -1.5 : 4.0, 0.0, 0.0);
            }
            entity("ARC", "AcDbCircle", "0");
            w.point(10, 0.0, 0.0, 0.0);
            w.real(40, 2.5);
            // An ARC is written in two parts: centre and radius under AcDbCircle, the angles under
            // AcDbArc. The marker therefore has to stand between the radius and the first angle.
            if (markers) w.text(100, "AcDbArc");
            w.real(50, 30.0);
            w.real(51, 150.0);
            entity("ATTDEF", "AcDbText", "0");
            w.point(10, 0.0, 3.0, 0.0);
            w.real(40, 1.5);
            w.text(1, "");
            // Text position, height and default value belong to the first marker; prompt, tag and
            // flags belong to this one.
            if (markers) w.text(100, "AcDbAttributeDefinition");
            w.text(3, "端子");
            w.text(2, "端子");
            w.integer(70, 0);
            w.text(0, "ENDBLK");
            w.text(5, "33");
            w.text(8, "0");
        }
        // Called here so that the definitions fall inside the BLOCKS section; it writes nothing
        // while extra_blocks is 0.
        block_definitions();
        w.text(0, "ENDSEC");
        w.text(0, "SECTION");
        w.text(2, "ENTITIES");
    }

    // The block definitions of the blocks mix, written at the end of the BLOCKS section.
    std::uint64_t extra_blocks = 0;
    // Reads the same extra_blocks count as blocks(), so the names PART0, PART1 and so on match one
    // to one. The count must be set before header() and left alone until blocks() has run.
    void block_definitions() {
        for (std::uint64_t b = 0; b < extra_blocks; ++b) {
            w.text(0, "BLOCK");
            w.handle(5, handle());
            w.text(8, "0");
            w.text(2, "PART" + std::to_string(b));
            w.integer(70, 0);
            w.point(10, 0.0, 0.0, 0.0);
            for (int k = 0; k < 30; ++k) {
                entity("LINE", "AcDbLine", "0");
                w.point(10, k * 1.5, 0.0, 0.0);
                // The lines' upper ends lie at 10 to 16, depending on b modulo 7, so neighbouring
                // definitions are not identical in shape.
                w.point(11, k * 1.5, 10.0 + static_cast<double>(b % 7), 0.0);
            }
            for (int k = 0; k < 2; ++k) {
                entity("CIRCLE", "AcDbCircle", "0");
                w.point(10, k * 20.0, 5.0, 0.0);
                w.real(40, 2.5);
            }
            for (int k = 0; k < 5; ++k) {
                entity("TEXT", "AcDbText", "0");
                w.point(10, 0.0, k * 3.0, 0.0);
                w.real(40, 2.5);
                w.text(1, "part " + std::to_string(b) + " note " + std::to_string(k));
                if (markers) w.text(100, "AcDbText");
            }
            entity("LWPOLYLINE", "AcDbPolyline", "0");
            w.integer(90, 20);
            w.integer(70, 1);
            // The step is a tenth of pi, 18 degrees, so 20 vertices go once around a circle of
            // radius 10 and the closed flag joins the last to the first.
            for (int v = 0; v < 20; ++v)
                w.point2(10, std::cos(v * 0.314159) * 10.0, std::sin(v * 0.314159) * 10.0);
            w.text(0, "ENDBLK");
            w.handle(5, handle());
            w.text(8, "0");
        }
    }

    // The blocks mix: one INSERT of each block definition.
    void blocks() {
        for (std::uint64_t b = 0; b < extra_blocks; ++b) {
            entity("INSERT", "AcDbBlockReference", "PARTS");
            w.text(2, "PART" + std::to_string(b));
            // Rows of 200, 50 units apart in both directions; the integer division gives the row.
            // Block 201 is placed at (50, 50).
            w.point(10, static_cast<double>(b % 200) * 50.0, static_cast<double>(b / 200) * 50.0, 0.0);
        }
    }

    // The place of item i of the grid mixes: 200 columns, 10 units apart.
    static double grid_x(std::uint64_t i) { return static_cast<double>(i % 200) * 10.0; }
    // The division is done on integers before the conversion, which gives whole rows: item 405 is
    // at x = 50, y = 20.
    static double grid_y(std::uint64_t i) { return static_cast<double>(i / 200) * 10.0; }

    void circles(double scale) {
        // The count is rounded to the nearest whole number, so a very small scale may give none at
        // all: 20,000 * 0.00001 = 0.2 becomes 0, and the section stays empty.
        const auto count = static_cast<std::uint64_t>(std::llround(20'000 * scale));
        for (std::uint64_t i = 0; i < count; ++i) {
            entity("CIRCLE", "AcDbCircle", "CIRCLES");
            w.point(10, grid_x(i), grid_y(i), 0.0);
            // Radii go 2, 3, 4 in turn; even 4 stays clear of its neighbours on the grid of 10.
            w.real(40, 2.0 + static_cast<double>(i % 3));
        }
    }

    void curves(double scale) {
        const auto count = static_cast<std::uint64_t>(std::llround(20'000 * scale));
        for (std::uint64_t i = 0; i < count; ++i) {
            // Even items are arcs and odd ones ellipses, so a count of 20,000 gives 10,000 of
            // each.
            if (i % 2 == 0) {
                entity("ARC", "AcDbCircle", "ARCS");
                w.point(10, grid_x(i), grid_y(i), 0.0);
                w.real(40, 3.0);
                if (markers) w.text(100, "AcDbArc");
                w.real(50, static_cast<double>(i % 360));
                // The arc covers 200 degrees from its start, and the modulo keeps the end below
                // 360. Item 200 runs from 200 to 40 and so passes through 0, a case where the end
                // is smaller than the start.
                w.real(51, static_cast<double>((i + 200) % 360));
            } else {
                entity("ELLIPSE", "AcDbEllipse", "ELLIPSES");
                w.point(10, grid_x(i), grid_y(i), 0.0);
                // The end of the major axis relative to the centre, not a place in the drawing;
                // the minor axis is half as long (group 40).
                w.point(11, 4.0, 1.0, 0.0);
                w.real(40, 0.5);
                w.real(41, 0.0);
                // Items 1, 5, 9 and so on are whole ellipses, ending at two pi; items 3, 7, 11
                // stop at parameter 4.0.
                w.real(42, i % 4 == 1 ? 6.283185307179586 : 4.0);
            }
        }
    }

    void dots(double scale) {
        const auto count = static_cast<std::uint64_t>(std::llround(20'000 * scale));
        for (std::uint64_t i = 0; i < count; ++i) {
            entity("INSERT", "AcDbBlockReference", "DOTS");
            w.text(2, "DOT");
            w.point(10, grid_x(i), grid_y(i), 0.0);
        }
    }

    void symbols(double scale) {
        const auto count = static_cast<std::uint64_t>(std::llround(20'000 * scale));
        for (std::uint64_t i = 0; i < count; ++i) {
            const double x = grid_x(i);
            const double y = grid_y(i);
            entity("INSERT", "AcDbBlockReference", "TERMINALS");
            // Announces that ATTRIBs follow the INSERT; the SEQEND at the end of the turn closes
            // them. The two belong together, and dropping either would leave a reader looking for
            // the wrong next record.
            w.integer(66, 1);
            w.text(2, "TERM");
            w.point(10, x, y, 0.0);
            if (i % 4 == 1) w.real(50, 90.0);
            entity("ATTRIB", "AcDbText", "TERMINALS");
            w.point(10, x, y + 3.0, 0.0);
            w.real(40, 1.5);
            // The strip is the grid row and the number the column, both counted from 1: item 405
            // is X3:6.
            w.text(1, "X" + std::to_string(i / 200 + 1) + ":" + std::to_string(i % 200 + 1));
            if (markers) w.text(100, "AcDbAttribute");
            w.text(2, "端子");
            w.integer(70, 0);
            entity("SEQEND", "", "TERMINALS");
        }
    }

    void footer() {
        // Ends whichever section is open, ENTITIES for most mixes and OBJECTS for those that
        // opened it, so it works for all of them and must be called exactly once.
        w.text(0, "ENDSEC");
        w.text(0, "EOF");
    }

    // Large and small xrecords in the OBJECTS section.
    void xrecords(double scale) {
        const auto n = [scale](double count) {
            return static_cast<std::uint64_t>(std::llround(count * scale));
        };
        // Closes the ENTITIES section that header() opened, which stays empty in this mix, and
        // opens OBJECTS. footer() closes that one.
        w.text(0, "ENDSEC");
        w.text(0, "SECTION");
        w.text(2, "OBJECTS");
        std::string chunk;
        // 127 bytes as 254 digits, the first digit of a byte from 7 * k and the second from k, so
        // byte 1 is 71 and byte 2 is E2.
        for (int k = 0; k < 127; ++k) {
            static constexpr char DIGITS[] = "0123456789ABCDEF";
            chunk += DIGITS[(k * 7) % 16];
            chunk += DIGITS[k % 16];
        }
        for (std::uint64_t i = 0; i < n(500); ++i) {
            w.text(0, "XRECORD");
            w.handle(5, handle());
            w.handle(330, 0xC);
            w.text(100, "AcDbXrecord");
            w.integer(280, 1);
            // The data is split because a group holds a limited number of bytes: 1,444 * 127 =
            // 183,388.
            for (int k = 0; k < 1444; ++k)
                w.text(310, chunk);
        }
        for (std::uint64_t i = 0; i < n(100'000); ++i) {
            w.text(0, "XRECORD");
            w.handle(5, handle());
            w.handle(330, 0xC);
            w.text(100, "AcDbXrecord");
            w.integer(280, 1);
            w.text(1, "value " + std::to_string(i));
            w.integer(90, static_cast<long long>(i));
            w.real(40, static_cast<double>(i) * 0.5);
            w.point(10, static_cast<double>(i), 2.0, 3.0);
            // This mix takes no handles before its first XRECORD, so 0x100 + i names the record of
            // rank i. At full scale small record i is itself 0x100 + 500 + i, and the reference
            // goes to the record written 500 places earlier.
            w.handle(330, 0x100 + i);
            w.integer(70, 3);
        }
    }

    // The auxiliary mix: closes the ENTITIES section and writes the objects.
    void object_head(std::string_view name, std::string_view marker) {
        // The counterpart of entity() for the OBJECTS section: name, a new handle, the fixed owner
        // C and the first class marker. It takes exactly one handle, and associative() depends on
        // that for its references to neighbours.
        w.text(0, name);
        w.handle(5, handle());
        w.handle(330, 0xC);
        w.text(100, marker);
    }
    void auxiliary(double scale) {
        w.text(0, "ENDSEC");
        w.text(0, "SECTION");
        w.text(2, "OBJECTS");
        // Eight kinds in turn, so 100,000 objects are 12,500 of each, and a count below 8 leaves
        // out the later kinds.
        const auto count = static_cast<std::uint64_t>(std::llround(100'000 * scale));
        for (std::uint64_t i = 0; i < count; ++i) {
            switch (i % 8) {
                case 0:
                    object_head("SUN", "AcDbSun");
                    w.integer(90, 1);
                    w.integer(290, 1);
                    w.integer(63, 7);
                    w.real(40, 1.0);
                    w.integer(291, 1);
                    w.integer(91, 2458383);
                    w.integer(92, 54000000);
                    w.integer(292, 0);
                    w.integer(70, 0);
                    w.integer(71, 256);
                    w.integer(280, 1);
                    break;
                case 1:
                    object_head("ACDBSECTIONVIEWSTYLE", "AcDbModelDocViewStyle");
                    w.integer(70, 0);
                    w.text(3, "");
                    w.integer(290, 0);
                    w.text(300, "");
                    w.integer(90, 0);
                    w.text(100, "AcDbSectionViewStyle");
                    // Here and in the loops below the same code is repeated for successive fields,
                    // so the position in the sequence is what tells one value from the next. The
                    // numbers of turns are part of the format and not free to change.
                    for (int k = 0; k < 8; ++k)
                        w.integer(90, 102 + k);
                    for (int k = 0; k < 6; ++k)
                        w.handle(340, 0x11);
                    for (int k = 0; k < 7; ++k)
                        w.integer(62, 257);
                    for (int k = 0; k < 10; ++k)
                        w.real(40, 2.5 * k);
                    w.text(300, "I, O, Q, S, X, Z");
                    w.text(300, "A");
                    w.text(300, "ANSI31");
                    w.integer(90, 6);
                    for (int k = 0; k < 6; ++k)
                        w.real(40, 0.3 * k);
                    w.integer(70, 1);
                    w.integer(290, 1);
                    w.integer(290, 0);
                    break;
                case 2:
                    object_head("ACDBVIEWREP", "AcDbViewRep");
                    for (int k = 0; k < 12; ++k)
                        w.integer(90, k);
                    w.text(1, "view");
                    w.text(1, "source");
                    for (int k = 0; k < 9; ++k)
                        w.integer(280, k);
                    // k % 5 == 0 picks 0, 5, 10 and 15, the diagonal of a matrix of 4 by 4, so the
                    // sixteen values are an identity matrix.
                    for (int k = 0; k < 16; ++k)
                        w.real(40, k % 5 == 0 ? 1.0 : 0.0);
                    // The number of components, which has to equal the turns of the loop below.
                    w.integer(90, 4);
                    for (int c = 0; c < 4; ++c) {
                        w.integer(90, c);
                        w.integer(90, 0);
                        w.integer(90, 1);
                        w.handle(330, 0x30);
                        w.integer(290, 1);
                        w.integer(90, 0);
                        w.integer(290, 0);
                        w.integer(90, 19);
                        w.point(10, c, 0.0, 0.0);
                        w.point(10, c, 1.0, 0.0);
                        w.integer(290, 1);
                    }
                    w.integer(90, 0);
                    w.integer(90, 0);
                    break;
                case 3:
                    object_head("DATATABLE", "AcDbDataTable");
                    w.integer(70, 2);
                    // Two counts follow: three columns and then twenty rows, the limits of the two
                    // loops below.
                    w.integer(90, 3);
                    w.integer(91, 20);
                    w.text(1, "table");
                    // The table is written column by column: type and name once, then the column's
                    // twenty cells, each as an integer, a real and a text.
                    for (int c = 0; c < 3; ++c) {
                        w.integer(92, 1);
                        w.text(2, "column");
                        for (int r = 0; r < 20; ++r) {
                            w.integer(93, r);
                            w.real(40, r * 0.5);
                            w.text(3, "cell");
                        }
                    }
                    break;
                case 4:
                    object_head("LIGHTLIST", "AcDbLightList");
                    w.integer(90, 1);
                    // The number of lights that follow; it goes with the limit of the loop.
                    w.integer(90, 10);
                    for (int k = 0; k < 10; ++k) {
                        // Group 5 stands here for the handle of a listed light, 40 to 49 in
                        // hexadecimal, and not for the object's own, which object_head() has
                        // already written.
                        w.handle(5, 0x40 + static_cast<std::uint64_t>(k));
                        w.text(1, "light");
                    }
                    break;
                case 5:
                    object_head("POINTCLOUDCOLORMAP", "AcDbPointCloudColorMap");
                    w.integer(70, 1);
                    w.text(1, "a");
                    w.text(1, "b");
                    w.text(1, "c");
                    // Both lists have the same layout: their number of schemes, then for each
                    // scheme an index, its number of texts and the texts. The counts 2 and 3 match
                    // the loops inside.
                    for (int list = 0; list < 2; ++list) {
                        w.integer(90, 2);
                        for (int k = 0; k < 2; ++k) {
                            w.integer(70, k);
                            w.integer(90, 3);
                            for (int t = 0; t < 3; ++t)
                                w.text(1, "scheme");
                        }
                    }
                    break;
                case 6:
                    object_head("SECTION_SETTINGS", "AcDbSectionSettings");
                    w.integer(90, 1);
                    // Both this 2 and the 2 in group 93 further down are counts for the loops that
                    // follow them.
                    w.integer(91, 2);
                    for (int t = 0; t < 2; ++t) {
                        w.integer(90, t);
                        w.integer(91, 0);
                        w.integer(92, 1);
                        w.handle(330, 0x31);
                        w.text(1, "SectionTypeSettings");
                        w.integer(93, 2);
                        for (int g = 0; g < 2; ++g) {
                            w.integer(90, g);
                            w.integer(62, 7);
                            w.text(8, "0");
                            w.text(2, "ANSI31");
                            w.real(43, 1.0);
                        }
                    }
                    break;
                default: {
                    object_head("VBA_PROJECT", "AcDbVbaProject");
                    // 254 digits are 127 bytes, so the sixteen chunks hold 16 * 127 = 2,032 bytes.
                    const std::string chunk(254, 'A');
                    for (int k = 0; k < 16; ++k)
                        w.text(310, chunk);
                    break;
                }
            }
        }
    }

    // The associative mix: closes the ENTITIES section and writes the associative, dynamic-block
    // and solid-history objects.
    void associative(double scale) {
        w.text(0, "ENDSEC");
        w.text(0, "SECTION");
        w.text(2, "OBJECTS");
        const auto count = static_cast<std::uint64_t>(std::llround(100'000 * scale));
        // An LWPOLYLINE record of 744 bits, as a sweep's profile holds it.
        std::string curve;
        // 93 bytes make the 744 bits that the sweep states for this data. The mask keeps a byte to
        // two digits, so the buffer of three holds them and the NUL; the text starts 0B30.
        for (int k = 0; k < 93; ++k) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", (k * 37 + 11) & 0xFF);
            curve += digits;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            // The handle that object_head() is about to take, so it has to be read before that
            // call. Because an object here takes exactly one handle, self - 1 is the object before
            // and self + 1 the one after. A case that called handle() once more would move the
            // references of its neighbours.
            const std::uint64_t self = next_handle;
            switch (i % 8) {
                case 0:
                    object_head("ASSOCNETWORK", "AcDbAssocAction");
                    action_fields(2);
                    w.text(100, "AcDbAssocNetwork");
                    w.integer(90, 0);
                    w.integer(90, 1);
                    // Four action references follow, to the next four objects; codes 360 and 330
                    // alternate, so a reader meets both owning and plain pointers.
                    w.integer(90, 4);
                    for (int k = 0; k < 4; ++k)
                        w.handle(k % 2 == 0 ? 360 : 330, self + 1 + static_cast<std::uint64_t>(k));
                    // A second counted list: two of the handles above again, the first and the
                    // third.
                    w.integer(90, 2);
                    w.handle(330, self + 1);
                    w.handle(330, self + 3);
                    break;
                case 1:
                    object_head("ASSOCACTION", "AcDbAssocAction");
                    action_fields(2);
                    break;
                case 2:
                    object_head("ASSOCGEOMDEPENDENCY", "AcDbAssocDependency");
                    w.integer(90, 2);
                    w.integer(90, 0);
                    // Writes 1, 0, 1, 1: the second of the four flags is the one that is off.
                    for (int k = 0; k < 4; ++k)
                        w.integer(290, k != 1 ? 1 : 0);
                    // The largest signed 32-bit value, which checks that group 90 is read in four
                    // bytes.
                    w.integer(90, 2147483647);
                    // In each round the network comes two objects before this dependency and the
                    // action directly before it, so self - 2 and self - 1 name objects that exist
                    // in the file. The zeros are null references.
                    w.handle(330, self - 2);
                    w.integer(290, 0);
                    w.handle(330, 0);
                    w.handle(330, self - 1);
                    w.handle(360, 0);
                    w.integer(90, 3);
                    w.text(100, "AcDbAssocGeomDependency");
                    w.integer(90, 0);
                    w.integer(290, 0);
                    w.text(100, "AcDbAssocSimplePersSubentId");
                    w.text(1, "AcDbAssocSimplePersSubentId");
                    w.integer(90, 1);
                    w.integer(90, 2);
                    break;
                case 3:
                    object_head("ACDBDIMASSOC", "AcDbDimAssoc");
                    w.handle(330, self - 3);
                    w.integer(90, 7);
                    w.integer(70, 0);
                    w.integer(71, 0);
                    // Three references of the same layout, with 13, 1 and 2 in group 72.
                    for (int k = 0; k < 3; ++k) {
                        w.text(1, "AcDbOsnapPointRef");
                        w.integer(72, k == 0 ? 13 : k);
                        w.handle(331, self - 2);
                        w.integer(73, 0);
                        w.integer(91, 0);
                        // Goes through real() and keeps all its digits, while the point after it
                        // is rounded to three decimals.
                        w.real(40, 4.131293495034893 + k);
                        w.point(10, 1.0 * k, 2.0, 0.0);
                        w.integer(75, 0);
                    }
                    break;
                case 4:
                    object_head("ACSH_SWEEP_CLASS", "AcDbEvalExpr");
                    w.integer(90, 1);
                    w.integer(98, 33);
                    w.integer(99, 29);
                    w.text(100, "AcDbShHistoryNode");
                    w.integer(90, 27);
                    w.integer(91, 17);
                    // An identity matrix again, as in the view representation; so are the two runs
                    // of groups 46 and 47 below.
                    for (int k = 0; k < 16; ++k)
                        w.real(40, k % 5 == 0 ? 1.0 : 0.0);
                    w.integer(62, 256);
                    w.integer(92, 0);
                    w.handle(347, 0x269);
                    w.text(100, "AcDbShPrimitive");
                    w.text(100, "AcDbShSweepBase");
                    w.integer(90, 33);
                    w.integer(91, 29);
                    w.point(10, 0.0, 0.0, 1.0);
                    // Sizes in bits of the two data blocks further down: 744 for `curve` with its
                    // 186 digits, and 480 for its first 120 digits, which are 60 bytes. A change
                    // to either text needs its size here changed too.
                    w.integer(90, 744);
                    w.integer(90, 480);
                    w.integer(92, 77);
                    w.integer(93, 77);
                    w.text(310, curve);
                    w.integer(91, 0);
                    w.text(310, curve.substr(0, 120));
                    for (int k = 0; k < 16; ++k)
                        w.real(46, k % 5 == 0 ? 1.0 : 0.0);
                    for (int k = 0; k < 16; ++k)
                        w.real(47, k % 5 == 0 ? 1.0 : 0.0);
                    w.integer(70, 2);
                    w.text(100, "AcDbShSweep");
                    break;
                case 5:
                    object_head("ACAD_EVALUATION_GRAPH", "AcDbEvalGraph");
                    w.integer(96, 4);
                    w.integer(97, 4);
                    // Four nodes, numbered from 0, all pointing at the sweep written just before;
                    // the four -1 values say that no edge is linked there.
                    for (int k = 0; k < 4; ++k) {
                        w.integer(91, k);
                        w.integer(93, 32);
                        w.integer(95, k + 1);
                        w.handle(360, self - 1);
                        for (int d = 0; d < 4; ++d)
                            w.integer(92, -1);
                    }
                    // Three edges join the nodes in a chain: 0 to 1, 1 to 2 and 2 to 3.
                    for (int k = 0; k < 3; ++k) {
                        w.integer(92, k);
                        w.integer(93, 0);
                        w.integer(94, 1);
                        w.integer(91, k);
                        w.integer(91, k + 1);
                        for (int d = 0; d < 5; ++d)
                            w.integer(92, -1);
                    }
                    break;
                case 6:
                    object_head("BLOCKVISIBILITYPARAMETER", "AcDbEvalExpr");
                    w.integer(90, 4);
                    w.text(100, "AcDbBlockElement");
                    w.text(300, "Visibility1");
                    w.text(100, "AcDbBlockParameter");
                    w.integer(280, 1);
                    w.text(100, "AcDbBlock1PtParameter");
                    w.point(1010, 3.0, 4.0, 0.0);
                    w.text(100, "AcDbBlockVisibilityParameter");
                    w.integer(281, 1);
                    w.text(301, "Visibility1");
                    // The number of handles in group 331 that follow directly; the 2 in group 92
                    // is likewise the number of states in the loop.
                    w.integer(93, 2);
                    w.handle(331, 0x3C);
                    w.handle(331, 0x3D);
                    w.integer(92, 2);
                    for (int k = 0; k < 2; ++k) {
                        w.text(303, k == 0 ? "Open" : "Closed");
                        // Each state lists one handle, 3C for Open and 3D for Closed, and then an
                        // empty second list with the count 0.
                        w.integer(94, 1);
                        w.handle(332, 0x3C + static_cast<std::uint64_t>(k));
                        w.integer(95, 0);
                    }
                    break;
                default:
                    object_head("BLOCKLINEARPARAMETER", "AcDbEvalExpr");
                    w.integer(90, 5);
                    w.text(100, "AcDbBlockElement");
                    w.text(300, "Distance1");
                    w.text(100, "AcDbBlockParameter");
                    w.integer(280, 1);
                    w.text(100, "AcDbBlock2PtParameter");
                    w.point(1010, 0.0, 0.0, 0.0);
                    // The two points are 10 apart, which agrees with the distance of 10.0 in group
                    // 140.
                    w.point(1011, 10.0, 0.0, 0.0);
                    w.text(100, "AcDbBlockLinearParameter");
                    w.text(305, "Distance1");
                    w.real(140, 10.0);
                    w.integer(96, 0);
                    break;
            }
        }
    }

    // The fields of an associative action part of `version`: no references, one owned object,
    // one value parameter.
    void action_fields(int version) {
        // Shared by the network and the plain action, directly after their object_head(). The
        // groups are read by position, since group 90 comes back many times with different
        // meanings, so no line may move.
        w.integer(90, version);
        w.integer(90, 0);
        w.handle(330, 0xC);
        w.handle(360, 0);
        w.integer(90, 0);
        w.integer(90, 0);
        w.integer(90, 0);
        // A version below 2 has none of the following fields. Both callers pass 2.
        if (version < 2) return;
        w.integer(90, 0);
        w.integer(90, 1);
        w.handle(360, 0x391);
        w.integer(90, 0);
        w.integer(90, 1);
        w.integer(90, 0);
        // The value parameter: its name, then its one value of 200.0 in group 40.
        w.text(1, "Height");
        w.integer(90, 0);
        w.integer(90, 1);
        w.real(40, 200.0);
        w.handle(330, 0);
        w.handle(330, 0);
    }

    // The mix of the table, proxy and surface readers.
    static std::string hex_bytes(std::size_t count, std::uint64_t seed) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        std::string hex;
        hex.reserve(2 * count);
        for (std::size_t k = 0; k < count; ++k) {
            // Unsigned arithmetic cut to a byte, with different seeds giving different data:
            // hex_bytes(3, 7) is 072645, from 7, 38 and 69.
            const auto byte = static_cast<unsigned>((k * 31 + seed) & 0xFF);
            hex.push_back(DIGITS[byte >> 4]);
            hex.push_back(DIGITS[byte & 15]);
        }
        return hex;
    }
    // SAT text of version 1 as a file holds it: printable characters c written as 159 - c.
    static std::string encoded_sat(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        // The range 33 to 126 maps onto itself, so applying the function twice gives the text
        // back. 'A' (65) becomes '^' (94); the space (32) lies outside the range and stays, which
        // keeps the fields apart.
        for (const char c : text)
            out.push_back(c >= 33 && c <= 126 ? static_cast<char>(159 - c) : c);
        return out;
    }
    void tables(double scale) {
        const auto n = [scale](double count) {
            return static_cast<std::uint64_t>(std::llround(count * scale));
        };
        // These drive the declared row and column counts as well as the loops, so they can be
        // changed in one place.
        constexpr int ROWS = 50;
        constexpr int COLUMNS = 20;
        for (std::uint64_t i = 0; i < n(2'000); ++i) {
            entity("ACAD_TABLE", "AcDbBlockReference", "TABLES");
            w.text(2, "*T" + std::to_string(i + 1));
            // Forty tables in a row. A table is 20 * 63.5 = 1,270 wide and 11 + 49 * 9 = 452 high,
            // so steps of 1,500 and 600 keep them from overlapping.
            w.point(10, static_cast<double>(i % 40) * 1500.0, static_cast<double>(i / 40) * 600.0, 0.0);
            w.text(100, "AcDbTable");
            w.integer(280, 0);
            w.handle(342, 0x29B);
            w.handle(343, 0x4F3);
            w.point(11, 1.0, 0.0, 0.0);
            w.integer(90, 22);
            w.integer(91, ROWS);
            w.integer(92, COLUMNS);
            w.integer(93, 0);
            w.integer(94, 0);
            w.integer(95, 0);
            w.integer(96, 0);
            // All row heights come first, the top row being higher, then all column widths; a
            // reader knows how many to expect from groups 91 and 92.
            for (int r = 0; r < ROWS; ++r)
                w.real(141, r == 0 ? 11.0 : 9.0);
            for (int c = 0; c < COLUMNS; ++c)
                w.real(142, 63.5);
            // Cells go row by row without any index of their own, so the order alone places them:
            // R0C0 to R0C19, then R1C0.
            for (int r = 0; r < ROWS; ++r) {
                for (int c = 0; c < COLUMNS; ++c) {
                    const std::string text = "R" + std::to_string(r) + "C" + std::to_string(c);
                    w.integer(171, 1);
                    w.integer(172, 0);
                    w.integer(173, 0);
                    w.integer(174, 0);
                    w.integer(175, 1);
                    w.integer(176, 1);
                    w.integer(178, 0);
                    w.real(145, 0.0);
                    // Opens the value block that ACVALUE_END closes. The text appears twice in it,
                    // as the value in group 1 and as the displayed string in group 302.
                    w.text(301, "CELL_VALUE");
                    w.integer(93, 6);
                    w.integer(90, 4);
                    w.text(1, text);
                    w.text(302, text);
                    w.integer(94, 0);
                    w.text(304, "ACVALUE_END");
                }
            }
        }
        // Proxies: 4 KiB of graphics data in chunks of 127 bytes, 64 bits of data, three references.
        const std::string chunk = hex_bytes(127, 7);
        // 4,096 bytes are 32 chunks of 127 (4,064 bytes) and a rest of 32, which this holds.
        const std::string last_chunk = hex_bytes(4096 % 127, 11);
        const std::string data = hex_bytes(8, 3);
        for (std::uint64_t i = 0; i < n(10'000); ++i) {
            entity("ACAD_PROXY_ENTITY", "AcDbProxyEntity", "PROXIES");
            w.integer(90, 498);
            w.integer(91, 500);
            w.integer(95, 0x1F0012);
            // The size of the graphics data in bytes, which the chunks below have to add up to.
            // Group 93 further down counts bits instead: 64 for the 8 bytes of `data`.
            w.integer(92, 4096);
            for (int k = 0; k < 4096 / 127; ++k)
                w.text(310, chunk);
            w.text(310, last_chunk);
            w.integer(93, 64);
            w.text(310, data);
            w.handle(330, 0x11);
            w.handle(340, 0x2AF);
            w.handle(360, 0x14);
            w.integer(94, 0);
        }
        // Surfaces: the five kinds in turn, each with 200 SAT lines.
        static constexpr const char* SURFACES[] = {"PLANESURFACE", "EXTRUDEDSURFACE", "LOFTEDSURFACE",
                                                   "REVOLVEDSURFACE", "SWEPTSURFACE"};
        // Encoded once before the loop and shared by all surfaces, so the generator does not
        // repeat the work 5,000 times.
        std::vector<std::string> sat_lines;
        sat_lines.push_back(encoded_sat("21200 200 1 0"));
        // Starts at 1 because the header line is already in the list, giving 200 lines in all.
        for (int k = 1; k < 200; ++k)
            sat_lines.push_back(encoded_sat("point $-1 -1 $-1 " + std::to_string(k * 1.25) + " " +
                                            std::to_string(k * 0.5) + " 0 #"));
        for (std::uint64_t i = 0; i < n(5'000); ++i) {
            entity(SURFACES[i % 5], "AcDbModelerGeometry", "SURFACES");
            w.integer(70, 1);
            // Every fourth line (k = 3, 7, 11 and so on) goes out under group 3 and the others
            // under group 1, so a reader has to handle both codes.
            for (std::size_t k = 0; k < sat_lines.size(); ++k)
                w.text(k % 4 == 3 ? 3 : 1, sat_lines[k]);
            w.text(100, "AcDbSurface");
            w.integer(71, 6);
            w.integer(72, 6);
        }
    }

    // The mix of the first entity readers.
    void basic(double scale) {
        // The number of entities at this scale, rounded to the nearest; the other mixes use the
        // same helper.
        const auto n = [scale](double count) {
            return static_cast<std::uint64_t>(std::llround(count * scale));
        };
        for (std::uint64_t i = 0; i < n(1'000'000); ++i) {
            entity("LINE", "AcDbLine");
            const double x = static_cast<double>(i % 1000) * 12.5;
            const double y = static_cast<double>(i / 1000) * 7.25;
            w.point(10, x, y, 0.0);
            w.point(11, x + 10.0, y + 3.5, 0.0);
        }
        for (std::uint64_t i = 0; i < n(200'000); ++i) {
            entity("TEXT", "AcDbText", "NOTES");
            w.point(10, static_cast<double>(i % 500) * 20.0, static_cast<double>(i / 500) * 5.0, 0.0);
            w.real(40, 2.5);
            w.text(1, "Room " + std::to_string(i));
            if (markers) w.text(100, "AcDbText");
        }
        for (std::uint64_t i = 0; i < n(100'000); ++i) {
            entity("INSERT", "AcDbBlockReference", "DOORS");
            // As in symbols(), this announces the ATTRIBs, and the SEQEND after the loop ends
            // them.
            w.integer(66, 1);
            w.text(2, "DOOR");
            const double x = static_cast<double>(i % 300) * 40.0;
            const double y = static_cast<double>(i / 300) * 40.0;
            w.point(10, x, y, 0.0);
            w.real(50, 90.0);
            for (int a = 0; a < 2; ++a) {
                entity("ATTRIB", "AcDbText", "DOORS");
                w.point(10, x, y + a * 3.0, 0.0);
                w.real(40, 2.5);
                w.text(1, a == 0 ? "D" + std::to_string(i) : std::string("OAK"));
                if (markers) w.text(100, "AcDbAttribute");
                // TAG is defined in the DOOR block and MATERIAL is not, so the second attribute
                // exists on the INSERT alone.
                w.text(2, a == 0 ? "TAG" : "MATERIAL");
                w.integer(70, 0);
            }
            entity("SEQEND", "", "DOORS");
        }
        for (std::uint64_t i = 0; i < n(100'000); ++i) {
            entity("LWPOLYLINE", "AcDbPolyline", "PLINES");
            w.integer(90, 20);
            w.integer(70, 1);
            w.real(43, 0.0);
            const double bx = static_cast<double>(i % 400) * 30.0;
            const double by = static_cast<double>(i / 400) * 30.0;
            // Twenty steps of 18 degrees around the centre (bx, by), closed by the flag 1 above.
            // The count in group 90 must equal the loop's limit.
            for (int v = 0; v < 20; ++v) {
                w.point2(10, bx + std::cos(v * 0.314159) * 10.0, by + std::sin(v * 0.314159) * 10.0);
            }
            // Extended data comes last in the entity, and group 1001 with the application's name
            // has to open it; the values after it belong to that name.
            w.text(1001, "PLANNER");
            w.text(1000, "zone-" + std::to_string(i % 97));
            // Group 1070 holds a 16-bit integer, and the modulo keeps the value well below 32,767.
            w.integer(1070, static_cast<long long>(i % 1000));
            w.real(1040, 3.25);
        }
        for (std::uint64_t i = 0; i < n(10'000); ++i) {
            entity("POLYLINE", "AcDb3dPolyline", "PIPES");
            w.integer(66, 1);
            w.point(10, 0.0, 0.0, 0.0);
            // Flag 8 marks a 3D polyline, and flag 32 on its vertices says the same of them, so
            // the two go together.
            w.integer(70, 8);
            // The vertices are entities of their own, each with a handle, and last until SEQEND;
            // one polyline thus takes 52 handles.
            for (int v = 0; v < 50; ++v) {
                entity("VERTEX", "AcDbVertex", "PIPES");
                if (markers) w.text(100, "AcDb3dPolylineVertex");
                w.point(10, static_cast<double>(v) * 2.0, static_cast<double>(i) * 0.5, v * 0.1);
                w.integer(70, 32);
            }
            entity("SEQEND", "", "PIPES");
        }
    }

    // The mix of the search index: texts, terminal blocks with wire-number attributes, wires.
    void search(double scale) {
        const auto n = [scale](double count) {
            return static_cast<std::uint64_t>(std::llround(count * scale));
        };
        for (std::uint64_t i = 0; i < n(1'000'000); ++i) {
            entity("TEXT", "AcDbText", "NOTES");
            w.point(10, static_cast<double>(i % 1000) * 20.0, static_cast<double>(i / 1000) * 5.0, 0.0);
            w.real(40, 2.5);
            w.text(1, "T" + std::to_string(i));
        }
        // Goes in parallel with `values` below: the same index must mean the same attribute in
        // both.
        const char* tags[] = {"线号", "分支handle", "分支起始序号", "孔位", "基线号", "回路号"};
        for (std::uint64_t i = 0; i < n(100'000); ++i) {
            entity("INSERT", "AcDbBlockReference", "TERMINALS");
            w.integer(66, 1);
            w.text(2, "TB");
            const double x = static_cast<double>(i % 300) * 40.0;
            // Rows run downwards, so y is negative or zero. The wires below repeat this layout to
            // hit their terminals.
            const double y = -static_cast<double>(i / 300) * 40.0;
            w.point(10, x, y, 0.0);
            // Integer division makes groups of terminals: two share a wire number, 20 a B value
            // and 50 an L value. Terminal 7 gets 10003, 0, 1, 8, B0 and L0.
            const std::string values[] = {std::to_string(10000 + i / 2), std::to_string(i % 7),
                                          std::to_string(i % 3),         std::to_string(i % 12 + 1),
                                          "B" + std::to_string(i / 20),  "L" + std::to_string(i / 50)};
            for (int a = 0; a < 6; ++a) {
                entity("ATTRIB", "AcDbText", "TERMINALS");
                w.point(10, x, y + a * 3.0, 0.0);
                w.real(40, 2.5);
                w.text(1, values[a]);
                w.text(2, tags[a]);
                w.integer(70, 0);
            }
            entity("SEQEND", "", "TERMINALS");
        }
        for (std::uint64_t i = 0; i < n(50'000); ++i) {
            entity("LWPOLYLINE", "AcDbPolyline", "WIRES");
            w.integer(90, 2);
            w.integer(70, 0);
            // Wire i starts at terminal 2 * i and ends 40 further right, at terminal 2 * i + 1. An
            // even column of at most 298 leaves room for that neighbour in the same row. Both
            // terminals carry the number 10000 + i, the same as the wire's own data below.
            const double x = static_cast<double>((2 * i) % 300) * 40.0;
            const double y = -static_cast<double>((2 * i) / 300) * 40.0;
            w.point2(10, x, y);
            w.point2(10, x + 40.0, y);
            w.text(1001, "路径");
            w.text(1000, std::to_string(10000 + i));
        }
    }

    // The wiring mix: rows of wire, wire number, terminal and frame cell in strips of 500 rows.
    // Two rows share a wire number: the first row's wire runs left from its terminal, the second
    // row's wire runs on from that point down a row and right into its own terminal, so the two
    // terminals are joined through both wires. Wires carry "llentxtid" extended data; a terminal
    // carries its link id under "linelinkblk" and is itself the link point of that id, at the end
    // of its wire ("LinkPoint").
    // The sheet of a project (0 for a drawing alone) and the project's sheets.
    std::uint64_t sheet = 0;
    // The title block shows it as the total and uses it to recognise the last sheet.
    std::uint64_t sheets = 1;

    // The wiring mix's rows for `scale`, and their groups of 100 (the first part of a wire number).
    static std::uint64_t wiring_rows(double scale) {
        // Kept in one place because the rows drawn, the groups counted and the shift between
        // sheets all depend on it.
        return static_cast<std::uint64_t>(std::llround(20'000 * scale));
    }
    // Rounded up, so a part group counts as a whole one: 250 rows are 3 groups.
    static std::uint64_t wiring_groups(double scale) { return (wiring_rows(scale) + 99) / 100; }
    // The first wire-number group of this sheet: each sheet starts half a sheet's groups after the one
    // before.
    std::uint64_t first_group(double scale) const {
        // With 200 groups, sheet 0 starts at 1 and sheet 1 at 101. The lower bound of 1 keeps
        // successive sheets from starting at the same group when there are fewer than two groups.
        // A single drawing is sheet 0 and starts at 1.
        return sheet * std::max<std::uint64_t>(1, wiring_groups(scale) / 2) + 1;
    }

    void wiring(double scale) {
        const std::uint64_t rows = wiring_rows(scale);
        const std::uint64_t group = first_group(scale);
        static const char* const SIGNALS[] = {"24V", "0V", "L1", "L2", "L3", "N", "PE", "DI", "DO", "AI"};
        for (std::uint64_t i = 0; i < rows; ++i) {
            const std::uint64_t strip = i / 500;
            const double x = static_cast<double>(strip) * 152.4;
            // Rows go down in steps of 7.62, starting at -0.254, and a new strip begins again at
            // the top.
            const double y = -static_cast<double>(i % 500) * 7.62 - 0.254;
            // The even row of a pair comes first. A strip has 500 rows, an even number, so a pair
            // never falls into two strips.
            const bool first = i % 2 == 0;
            // The wire number: group and line, as 12-305.
            const std::string wire =
                std::to_string(i / 100 + group) + "-" + std::to_string(301 + (i % 100) / 2);
            entity("LWPOLYLINE", "AcDbPolyline", "WIRES", dashed_wires ? "DASHED" : nullptr);
            w.integer(62, 1 + static_cast<long long>(i % 7));
            // Two or three vertices, depending on the three conditional point2() calls below; the
            // count must follow them.
            w.integer(90, first ? 2 : 3);
            w.integer(70, 0);
            if (first) {
                // The first row's wire goes from its terminal at x + 60 to the left end at x.
                w.point2(10, x + 60.0, y);
            } else {
                // One row up is the left end of the first row's wire, so both wires share this
                // point exactly. From there the second wire goes down to its own row and right to
                // its terminal.
                w.point2(10, x, y + 7.62);
            }
            w.point2(10, x, y);
            if (!first) w.point2(10, x + 60.0, y);
            // Ties the wire to its number without any geometry; the text matches the wire-number
            // TEXT and the terminal's second attribute.
            w.text(1001, "llentxtid");
            w.text(1000, wire);
            entity("TEXT", "AcDbText", "WIRENO");
            w.point(10, x + 20.0, y + 0.8, 0.0);
            w.real(40, 2.0);
            w.text(1, wire);
            // Written without asking for `markers`: both callers of this mix switch it on, and the
            // text then has its marker a second time, after its content.
            w.text(100, "AcDbText");
            // The terminal: strip X<n>, terminal number 1..500, its link id its own handle.
            const auto link_id = static_cast<long long>(next_handle);
            entity("INSERT", "AcDbBlockReference", "TERMINALS");
            w.integer(66, 1);
            w.text(2, "TB2");
            w.point(10, x + 60.0, y, 0.0);
            // The same id under both names makes the terminal its own link point.
            for (const char* application : {"linelinkblk", "LinkPoint"}) {
                w.text(1001, application);
                w.integer(1071, 1);
                w.integer(1071, link_id);
            }
            // Strip and terminal number both count from 1, so row 500 is the first terminal of the
            // second strip, X2:1.
            const std::string values[] = {"X" + std::to_string(strip + 1) + ":" + std::to_string(i % 500 + 1),
                                          wire};
            for (int a = 0; a < 2; ++a) {
                entity("ATTRIB", "AcDbText", "TERMINALS");
                // 13 to the right of the insertion point at x + 60 and at heights -2 and 1, the
                // places of the block's ATTDEFs.
                w.point(10, x + 73.0, y + a * 3.0 - 2.0, 0.0);
                w.real(40, 1.8);
                w.text(1, values[a]);
                w.text(100, "AcDbAttribute");
                w.text(2, WIRING_TAGS[a]);
                w.integer(70, 0);
            }
            entity("SEQEND", "", "TERMINALS");
            // The frame cell around the row.
            entity("LWPOLYLINE", "AcDbPolyline", "FRAME");
            w.integer(90, 4);
            w.integer(70, 1);
            // The cell is 145 wide and fits the strip distance of 152.4. It is 8 high while rows
            // are 7.62 apart, so neighbouring cells overlap by 0.38.
            w.point2(10, x - 5.0, y - 4.0);
            w.point2(10, x + 140.0, y - 4.0);
            w.point2(10, x + 140.0, y + 4.0);
            w.point2(10, x - 5.0, y + 4.0);
            if (i % 10 == 0) {
                entity("MTEXT", "AcDbMText", "NOTES");
                w.point(10, x + 100.0, y + 2.0, 0.0);
                w.real(40, 1.8);
                w.real(41, 40.0);
                w.integer(71, 1);
                // \P is the paragraph break of MTEXT; a real line feed would end the value in
                // ASCII. Row 30 gives the second line as L2 回路 4.
                w.text(1, "端子排 X" + std::to_string(strip + 1) + "\\P" +
                              std::string(SIGNALS[(i / 10) % 10]) + " 回路 " + std::to_string(i / 10 + 1));
            }
        }
    }

    // The title block of a project's sheet in paper space: the project, its state, the sheet
    // number and a cross-reference per wire-number group that the next sheet shares.
    void title_block(double scale) {
        // Writes one TEXT in paper space, which is what the last argument of entity() switches on;
        // the null before it leaves the linetype out.
        const auto title = [&](const std::string& text, double x, double y, double height) {
            entity("TEXT", "AcDbText", "TITLE", nullptr, true);
            w.point(10, x, y, 0.0);
            w.real(40, height);
            w.text(1, text);
            w.text(100, "AcDbText");
        };
        title("PROJECT 5623", 300.0, 30.0, 5.0);
        title("FOR APPROVAL", 300.0, 20.0, 3.5);
        // Sheets count from 0 inside the program and from 1 on paper.
        title("第 " + std::to_string(sheet + 1) + " 页 共 " + std::to_string(sheets) + " 页", 300.0, 10.0,
              3.5);
        // The last sheet has no next one to refer to.
        if (sheet + 1 == sheets) return;
        const std::uint64_t groups = wiring_groups(scale);
        // The first group shown again on the next sheet. With 200 groups the first sheet has 1 to
        // 200 and this is 1 + 200 - 100 = 101, where the second sheet begins.
        const std::uint64_t shared_from =
            first_group(scale) + groups - std::max<std::uint64_t>(1, groups / 2);
        for (std::uint64_t g = shared_from; g < first_group(scale) + groups; ++g) {
            // The reference names the first wire number of the group, so group 101 on the first
            // sheet reads 101-301 and points to sheet 2. Each line is 4 units lower than the one
            // before.
            title(std::to_string(g) + "-301 续见第 " + std::to_string(sheet + 2) + " 页", 10.0,
                  200.0 - static_cast<double>(g - shared_from) * 4.0, 2.5);
        }
    }

    // Writes a hatch up to the number of its paths, which is 1. The caller must then write exactly
    // one path and finish with hatch_tail(), since the groups are read in sequence and reuse the
    // same codes.
    void hatch_head(bool solid) {
        entity("HATCH", "AcDbHatch", "FILLS");
        w.point(10, 0.0, 0.0, 0.0);
        w.point(210, 0.0, 0.0, 1.0);
        w.text(2, solid ? "SOLID" : "ANSI31");
        w.integer(70, solid ? 1 : 0);
        w.integer(71, 1);
        w.integer(91, 1);
    }

    void hatch_tail(bool solid) {
        w.integer(75, 1);
        w.integer(76, 1);
        // The pattern's angle, scale and line definitions exist only for a pattern fill; the
        // caller has to pass the same `solid` as to hatch_head().
        if (!solid) {
            w.real(52, 0.0);
            w.real(41, 1.0);
            w.integer(77, 0);
            w.integer(78, 1);
            w.real(53, 45.0);
            w.real(43, 0.0);
            w.real(44, 0.0);
            // The step from one pattern line to the next: 3.175 at right angles to the 45 degree
            // lines, which is 3.175 * 0.7071 = 2.245 along both axes, to the left and up.
            w.real(45, -2.245064030267288);
            w.real(46, 2.245064030267288);
            w.integer(79, 0);
        }
        // The number of seed points; one follows.
        w.integer(98, 1);
        w.point2(10, 0.0, 0.0);
    }

    // The mix of the hatch, dimension and multileader readers.
    void fills(double scale) {
        const auto n = [scale](double count) {
            return static_cast<std::uint64_t>(std::llround(count * scale));
        };
        for (std::uint64_t i = 0; i < n(100'000); ++i) {
            const bool solid = (i % 2) == 0;
            hatch_head(solid);
            // The value contains bit 2, which makes the path a polyline. Its groups are therefore
            // the bulge flag, the closed flag and the vertex count, not a list of edges.
            w.integer(92, 7);
            w.integer(72, 1);
            w.integer(73, 1);
            w.integer(93, 50);
            const double bx = static_cast<double>(i % 300) * 50.0;
            const double by = static_cast<double>(i / 300) * 50.0;
            // The step is a fiftieth of a full turn, so the vertices go once around a circle of
            // radius 20. Every vertex has its group 42, because the bulge flag is set, and every
            // fifth has a real bulge of 0.25.
            for (int v = 0; v < 50; ++v) {
                w.point2(10, bx + std::cos(v * 0.1256637) * 20.0, by + std::sin(v * 0.1256637) * 20.0);
                w.real(42, (v % 5) == 0 ? 0.25 : 0.0);
            }
            // One source object is listed, and its handle follows.
            w.integer(97, 1);
            w.handle(330, 0x1000 + i);
            hatch_tail(solid);
        }
        for (std::uint64_t i = 0; i < n(10'000); ++i) {
            hatch_head(false);
            // Without bit 2 the path is a list of edges, four of them here. Each begins with group
            // 72 for its kind: line, arc, ellipse, spline.
            w.integer(92, 5);
            w.integer(93, 4);
            const double bx = static_cast<double>(i % 100) * 50.0;
            const double by = -static_cast<double>(i / 100) * 50.0;
            // The four edges form one closed loop, relative to (bx, by): the line goes from (0, 0)
            // to (20, 0), the arc around (20, 10) up to (20, 20), the half ellipse around (10, 20)
            // over to (0, 20), and the spline back to (0, 0). Moving one of them opens the loop.
            w.integer(72, 1);
            w.point2(10, bx, by);
            w.point2(11, bx + 20.0, by);
            w.integer(72, 2);
            w.point2(10, bx + 20.0, by + 10.0);
            w.real(40, 10.0);
            w.real(50, 270.0);
            w.real(51, 90.0);
            w.integer(73, 1);
            w.integer(72, 3);
            w.point2(10, bx + 10.0, by + 20.0);
            // The major axis relative to the ellipse's centre; the angles 0 to 180 then give its
            // upper half.
            w.point2(11, 10.0, 0.0);
            w.real(40, 0.5);
            w.real(50, 0.0);
            w.real(51, 180.0);
            w.integer(73, 1);
            w.integer(72, 4);
            // The degree. With four control points it asks for 4 + 3 + 1 = 8 knots, the two counts
            // written below.
            w.integer(94, 3);
            w.integer(73, 0);
            w.integer(74, 0);
            w.integer(95, 8);
            w.integer(96, 4);
            // Four equal knots at either end make the curve start at its first control point and
            // end at its last, which the closed loop needs.
            for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
                w.real(40, k);
            w.point2(10, bx, by + 20.0);
            w.point2(10, bx - 5.0, by + 15.0);
            w.point2(10, bx - 5.0, by + 5.0);
            w.point2(10, bx, by);
            w.integer(97, 0);
            w.integer(97, 0);
            hatch_tail(false);
        }
        for (std::uint64_t i = 0; i < n(10'000); ++i) {
            entity("MULTILEADER", "AcDbMLeader", "NOTES");
            w.integer(270, 2);
            // Opens a nested structure that a reader follows by its braces: CONTEXT_DATA holds
            // LEADER, and LEADER holds LEADER_LINE. Codes such as 290, 10 and 40 come back at
            // several levels with other meanings, so neither the order nor the braces may change.
            w.text(300, "CONTEXT_DATA{");
            w.real(40, 1.0);
            w.point(10, 10.0, 5.0, 0.0);
            w.real(41, 2.5);
            w.real(140, 2.5);
            w.real(145, 1.25);
            w.integer(174, 1);
            w.integer(175, 1);
            w.integer(176, 0);
            w.integer(177, 0);
            w.integer(290, 1);
            w.text(304, "Note " + std::to_string(i));
            w.point(11, 0.0, 0.0, 1.0);
            w.handle(340, 0x11);
            w.point(12, 12.0, 6.0, 0.0);
            w.point(13, 1.0, 0.0, 0.0);
            w.real(42, 0.0);
            w.real(43, 0.0);
            w.real(44, 0.0);
            w.real(45, 1.0);
            w.integer(170, 1);
            w.integer(90, 0);
            w.integer(171, 1);
            w.integer(172, 5);
            // A negative value that needs the full 32 bits of group 90 to 99.
            w.integer(91, -1073741824);
            w.integer(141, 0);
            w.integer(92, 0);
            w.integer(291, 0);
            w.integer(292, 0);
            w.integer(173, 0);
            w.integer(293, 0);
            w.real(142, 0.0);
            w.real(143, 0.0);
            w.integer(294, 0);
            w.integer(295, 0);
            w.integer(296, 0);
            w.point(110, 0.0, 0.0, 0.0);
            w.point(111, 1.0, 0.0, 0.0);
            w.point(112, 0.0, 1.0, 0.0);
            w.integer(297, 0);
            w.text(302, "LEADER{");
            w.integer(290, 1);
            w.integer(291, 1);
            w.point(10, 9.5, 6.0, 0.0);
            w.point(11, 1.0, 0.0, 0.0);
            w.integer(90, 0);
            w.real(40, 0.36);
            w.text(304, "LEADER_LINE{");
            // The two vertices of the leader line, told apart from other points with code 10 by
            // standing inside LEADER_LINE.
            w.point(10, 2.0, 1.0, 0.0);
            w.point(10, 5.0, 3.0, 0.0);
            w.integer(91, 0);
            // The closing braces have codes of their own: 305 ends LEADER_LINE, 303 ends LEADER
            // and 301 ends CONTEXT_DATA. What comes after the 301 belongs to the MULTILEADER
            // itself.
            w.text(305, "}");
            w.integer(271, 0);
            w.text(303, "}");
            w.integer(272, 9);
            w.integer(273, 9);
            w.text(301, "}");
            w.handle(340, 0x12);
            w.integer(90, 6816768);
            w.handle(341, 0x14);
            w.integer(171, -2);
            w.integer(290, 1);
            w.integer(291, 1);
            w.real(41, 0.36);
            w.real(42, 0.18);
            w.integer(172, 2);
            w.handle(343, 0x11);
            w.integer(173, 1);
            w.integer(95, 1);
            w.integer(174, 1);
            w.integer(175, 0);
            w.integer(92, -1056964608);
            w.integer(292, 0);
            w.integer(93, -1056964608);
            w.real(10, 1.0);
            w.real(20, 1.0);
            w.real(30, 1.0);
            w.real(43, 0.0);
            w.integer(176, 0);
            w.integer(293, 0);
            w.integer(294, 0);
            w.integer(178, 0);
            w.integer(179, 1);
            w.real(45, 1.0);
            w.integer(271, 0);
            w.integer(272, 9);
            w.integer(273, 9);
        }
        for (std::uint64_t i = 0; i < n(50'000); ++i) {
            entity("DIMENSION", "AcDbDimension", "DIMS");
            // Numbered from 1, so each dimension names a picture block of its own.
            w.text(2, "*D" + std::to_string(i + 1));
            const double x = static_cast<double>(i % 250) * 40.0;
            const double y = static_cast<double>(i / 250) * 20.0;
            w.point(10, x + 30.0, y + 8.0, 0.0);
            w.point(11, x + 15.0, y + 9.0, 0.0);
            w.integer(70, 32);
            w.integer(71, 5);
            // The measured length agrees with the points 13 and 14 below, which are 30 apart in x.
            w.real(42, 30.0);
            w.text(3, "ISO-25");
            // The general groups belong to AcDbDimension; the two measured points belong to this
            // marker, so they have to come after it.
            w.text(100, "AcDbAlignedDimension");
            w.point(13, x, y, 0.0);
            w.point(14, x + 30.0, y, 0.0);
            w.real(50, 0.0);
            w.text(100, "AcDbRotatedDimension");
        }
    }
};

}  // namespace

// The project of `sheets` wiring sheets in `folder`; the exit status.
int write_project(const std::string& folder, std::uint64_t sheets, bool binary, bool dashed, double scale) {
    // With an error code given, a failure does not throw. A folder that exists already is no
    // error, and one that could not be made shows when the first sheet cannot be opened.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (std::uint64_t s = 0; s < sheets; ++s) {
        char name[32];
        // At least four digits, padded with zeros: sheet0001.dxf, but sheet12345.dxf for larger
        // numbers.
        std::snprintf(name, sizeof name, "sheet%04llu.dxf", static_cast<unsigned long long>(s + 1));
        const std::string path = (std::filesystem::path(folder) / name).string();
        // Binary mode keeps the C library from translating line ends, which would damage a binary
        // DXF.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            // Stops at the first sheet that cannot be opened; sheets written before it stay in the
            // folder.
            return 1;
        }
        {
            // The inner block ends the writer's life, and with it the last flush, before the file
            // is closed.
            PairWriter writer(out, binary);
            // A new generator for each sheet, so handles start again at 0x100 in every file and
            // the sheets are independent drawings.
            Generator generator{writer};
            generator.wiring_block = true;
            generator.dashed_wires = dashed;
            generator.markers = true;
            // Counts from 0 and decides the first wire number; it has to be set before wiring()
            // and title_block(), which both read it.
            generator.sheet = s;
            generator.sheets = sheets;
            generator.header();
            generator.wiring(scale);
            generator.title_block(scale);
            generator.footer();
        }
        std::fclose(out);
    }
    return 0;
}

// Returns 0 when the output has been written, 1 when a file cannot be opened and 2 for a wrong
// command line.
int main(int argc, char** argv) {
    std::string mix = "basic";
    std::string out_path;
    bool binary = false;
    bool dashed = false;
    bool mix_given = false;
    double scale = 1.0;
    // 0 means that --project was not given, and -1 that its number is not usable.
    long long sheets = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last does not match here; it falls through to
        // the branch for unknown options and leads to the usage text.
        if (arg == "--mix" && i + 1 < argc) {
            mix = argv[++i];
            mix_given = true;
        } else if (arg == "--project" && i + 1 < argc && sheets == 0) {
            // Text that is not a number gives 0, which the next line turns into -1, so it is not
            // taken for a missing option.
            sheets = std::strtoll(argv[++i], nullptr, 10);
            if (sheets <= 0) sheets = -1;
        } else if (arg == "--binary") {
            binary = true;
        } else if (arg == "--dashed") {
            dashed = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            // Text that is not a number gives 0, and the range check below refuses it.
            scale = std::strtod(argv[++i], nullptr);
        } else if (arg.starts_with("-") || !out_path.empty()) {
            // An option this program does not know (--help among them), or a second file name.
            out_path.clear();
            // The empty path is the sign for the check below, so the loop can stop at the first
            // wrong argument.
            break;
        } else {
            out_path = std::string(arg);
        }
    }
    // Everything is checked before a file is opened, so a wrong call leaves an existing output
    // untouched. The scale test is written as a negation so that NaN fails it too. --dashed needs
    // wires, hence the wiring mix or a project. A project accepts no other mix, but mix_given lets
    // the default "basic" pass when --mix was not used.
    if (out_path.empty() ||
        (mix != "basic" && mix != "fills" && mix != "search" && mix != "xrecords" && mix != "auxiliary" &&
         mix != "associative" && mix != "tables" && mix != "blocks" && mix != "wiring" && mix != "circles" &&
         mix != "curves" && mix != "dots" && mix != "symbols") ||
        !(scale > 0.0 && scale <= 100.0) || (dashed && mix != "wiring" && sheets == 0) ||
        (sheets != 0 && (sheets < 0 || sheets > 100'000 || (mix_given && mix != "wiring")))) {
        std::fprintf(stderr,
                     "usage: gen_dxf_drawing --mix "
                     "basic|fills|search|xrecords|auxiliary|associative|tables|blocks|wiring|"
                     "circles|curves|dots|symbols [--binary] [--scale F] [--dashed (wiring)] OUT\n"
                     "       gen_dxf_drawing --project N (1..100000) [--mix wiring] [--binary] [--scale F] "
                     "[--dashed] OUT_FOLDER\n");
        return 2;
    }
    // From here a project goes its own way and always writes the wiring mix.
    if (sheets > 0) return write_project(out_path, static_cast<std::uint64_t>(sheets), binary, dashed, scale);
    std::FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
        return 1;
    }
    {
        PairWriter writer(out, binary);
        Generator generator{writer};
        // The switches must be in place before header(), which writes the blocks and the linetype
        // they ask for.
        generator.terminal_block = mix == "search";
        generator.wiring_block = mix == "wiring";
        generator.dashed_wires = dashed;
        generator.dot_block = mix == "dots";
        generator.symbol_block = mix == "symbols";
        generator.markers =
            mix == "wiring" || mix == "dots" || mix == "symbols" || mix == "circles" || mix == "curves";
        // The associative and tables mixes write a later version than the default AC1015, and
        // header() puts it into the file.
        if (mix == "associative") generator.version = "AC1027";
        if (mix == "tables") {
            generator.version = "AC1021";
            generator.markers = true;
        }
        // The same rounding as in the other mixes. Both the definitions in header() and the
        // INSERTs in blocks() use this one number.
        if (mix == "blocks")
            generator.extra_blocks = static_cast<std::uint64_t>(std::llround(20'000 * scale));
        // Exactly one mix runs between this call and footer(), inside the section left open here.
        generator.header();
        if (mix == "blocks") {
            generator.blocks();
        } else if (mix == "basic") {
            generator.basic(scale);
        } else if (mix == "search") {
            generator.search(scale);
        } else if (mix == "wiring") {
            generator.wiring(scale);
        } else if (mix == "circles") {
            generator.circles(scale);
        } else if (mix == "curves") {
            generator.curves(scale);
        } else if (mix == "dots") {
            generator.dots(scale);
        } else if (mix == "symbols") {
            generator.symbols(scale);
        } else if (mix == "xrecords") {
            generator.xrecords(scale);
        } else if (mix == "auxiliary") {
            generator.auxiliary(scale);
        } else if (mix == "associative") {
            generator.associative(scale);
        } else if (mix == "tables") {
            generator.tables(scale);
        } else {
            // Set after header(), which makes no difference in this mix: none of the blocks that
            // would use entity() is switched on.
            generator.markers = true;
            generator.fills(scale);
        }
        generator.footer();
    }
    // Comes after the inner block, so the writer has already handed over its last bytes.
    std::fclose(out);
    return 0;
}
