/*
 * Builds small electrical drawings as lists of DXF group pairs and turns them into file bytes.
 * Plain block and entity lists go through write_electrical_drawing; a WiringDrawing is filled by
 * the wiring helpers and goes through write_wiring_drawing, which adds the tables. Both writers
 * put the HEADER in front, convert the values when the form is GBK, and hand one flat list to
 * write_dxf_pairs. The wiring helpers only append, and they derive fresh handles from how many
 * pairs the drawing already holds, so the order of calls decides the generated handles. The mode
 * functions and the text sheet are ready-made inputs built on these pieces.
 */
#include "tests/support/electrical_drawing.h"

#include <cstdio>

#include "core/platform/text_codecs.h"
#include "core/platform/utf8.h"

namespace cad::test {

namespace {

// True only when the bytes are well-formed UTF-8 and hold at least one character above 127. Plain
// ASCII and empty input give false, because they read the same under either encoding and so are
// not ambiguous.
bool is_valid_utf8_beyond_ascii(std::string_view bytes) {
    bool beyond_ascii = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        const char32_t cp = platform::utf8_next(bytes, pos);
        // A replacement character normally marks a malformed sequence, but the text may also hold
        // a real U+FFFD. Comparing the consumed bytes with EF BF BD, its own encoding, keeps the
        // real one from being taken for an error.
        if (cp == platform::REPLACEMENT_CHARACTER && bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
        if (cp >= 0x80) beyond_ascii = true;
    }
    return beyond_ascii;
}

// A null `error` means the caller does not want the reason; the text is then dropped.
void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

const char* electrical_form_name(ElectricalForm form) {
    switch (form) {
        case ElectricalForm::AsciiUtf8:
            return "ASCII UTF-8";
        case ElectricalForm::Binary:
            return "binary";
        case ElectricalForm::AsciiGbk:
            return "ASCII GBK";
    }
    // Reached only by a value outside the three enumerators; the switch has no default.
    return "?";
}

std::optional<std::string> gbk_dxf_value(std::string_view utf8, std::string* error) {
    const std::string bytes = platform::encode_from_utf8(platform::TextEncoding::Gbk, utf8);
    // The round trip finds characters GBK lacks: whatever the encoder writes in their place, the
    // decoded text no longer equals the input.
    if (platform::decode_to_utf8(platform::TextEncoding::Gbk, bytes) != utf8) {
        set_error(error, "GBK lacks a character of \"" + std::string(utf8) + "\"");
        return std::nullopt;
    }
    // Some GBK text is also well-formed UTF-8: the bytes C4 A3 are one Chinese character in GBK
    // and U+0123 in UTF-8. Such a value is refused, since a reader that tries UTF-8 first would
    // see other text than in the other two forms.
    if (is_valid_utf8_beyond_ascii(bytes)) {
        set_error(error, "the GBK bytes of \"" + std::string(utf8) + "\" read as UTF-8");
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::uint8_t> write_electrical_drawing(const std::vector<DxfTestPair>& blocks,
                                                   const std::vector<DxfTestPair>& entities,
                                                   ElectricalForm form, std::string* error) {
    // Version and code page change together. DXF text is UTF-8 from AC1021 on, so the code page
    // governs the text only under an older version such as AC1018; AC1027 with GBK bytes would be
    // misread.
    const bool gbk = form == ElectricalForm::AsciiGbk;
    std::vector<DxfTestPair> pairs = {{0, "SECTION"},      {2, "HEADER"},
                                      {9, "$ACADVER"},     {1, gbk ? "AC1018" : "AC1027"},
                                      {9, "$DWGCODEPAGE"}, {3, gbk ? "ANSI_936" : "ANSI_1252"},
                                      {0, "ENDSEC"},       {0, "SECTION"},
                                      {2, "BLOCKS"}};
    // The caller's pairs go in without SECTION or ENDSEC, which are added around them here.
    // Passing them in the lists as well would nest the sections.
    pairs.insert(pairs.end(), blocks.begin(), blocks.end());
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "SECTION"});
    pairs.push_back({2, "ENTITIES"});
    pairs.insert(pairs.end(), entities.begin(), entities.end());
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "EOF"});
    if (gbk) {
        // Runs over the whole list, section names and numbers included; ASCII values come out
        // unchanged. The first value that cannot be written ends the call with an empty result, so
        // no partly converted file is returned.
        for (DxfTestPair& pair : pairs) {
            std::optional<std::string> bytes = gbk_dxf_value(pair.text, error);
            if (!bytes) return {};
            pair.text = std::move(*bytes);
        }
    }
    // The GBK form uses the same ASCII layout as the UTF-8 form; the two differ in the header
    // values and in the bytes of the non-ASCII texts.
    return write_dxf_pairs(
        pairs, form == ElectricalForm::Binary ? DxfWriteFormat::Binary2 : DxfWriteFormat::AsciiLf);
}

// Replaces whatever both lists held, unlike the wiring helpers, which append. The result is meant
// for write_electrical_drawing, which supplies the sections around it.
void ranking_drawing_pairs(std::vector<DxfTestPair>& blocks, std::vector<DxfTestPair>& entities) {
    blocks = {{0, "BLOCK"}, {8, "0"},      {2, "TB"},   {70, "2"}, {10, "0"},     {20, "0"}, {30, "0"},
              {3, "TB"},    {0, "CIRCLE"}, {8, "0"},    {10, "0"}, {20, "0"},     {30, "0"}, {40, "2"},
              {0, "LINE"},  {8, "0"},      {10, "-2"},  {20, "0"}, {30, "0"},     {11, "2"}, {21, "0"},
              {31, "0"},    {0, "ATTDEF"}, {8, "0"},    {10, "0"}, {20, "3"},     {30, "0"}, {40, "1"},
              {1, ""},      {3, "备注"},   {2, "备注"}, {70, "0"}, {0, "ENDBLK"}, {8, "0"}};
    entities.clear();
    // The counter starts at 256 and std::to_string writes it in decimal digits, so the nine TEXTs
    // get the handles "256" to "264" and the MTEXT "265". These stay apart from "200" to "203",
    // used by the INSERT and its parts.
    int handle = 0x100;
    double y = 0.0;
    for (const char* value : {"101", " 101 ", "1010", "A101", "X-1", "x-10", "K1", "AK1", "端子排"}) {
        entities.insert(entities.end(), {{0, "TEXT"},
                                         {5, std::to_string(handle++)},
                                         {8, "0"},
                                         {10, "0"},
                                         {20, std::to_string(y)},
                                         {30, "0"},
                                         {40, "2.5"},
                                         {1, value}});
        y += 10.0;
    }
    // Continues the column of texts: after nine steps of 10 its y is 90. The formatting code wraps
    // the same "101" that the first TEXT holds plain.
    entities.insert(entities.end(), {{0, "MTEXT"},
                                     {5, std::to_string(handle++)},
                                     {8, "0"},
                                     {10, "0"},
                                     {20, std::to_string(y)},
                                     {30, "0"},
                                     {40, "2.5"},
                                     {71, "1"},
                                     {1, "{\\C1;101}"}});
    // Group 66 announces the ATTRIBs that follow, and SEQEND closes them, so these entities must
    // stay adjacent and in this order. Only the first attribute has an ATTDEF in block TB; the
    // second exists on the reference alone.
    entities.insert(
        entities.end(),
        {{0, "INSERT"}, {5, "200"},    {8, "0"},    {66, "1"}, {2, "TB"},     {10, "100"}, {20, "0"},
         {30, "0"},     {0, "ATTRIB"}, {5, "201"},  {8, "0"},  {10, "100"},   {20, "3"},   {30, "0"},
         {40, "1"},     {1, "101"},    {2, "备注"}, {70, "0"}, {0, "ATTRIB"}, {5, "202"},  {8, "0"},
         {10, "100"},   {20, "-3"},    {30, "0"},   {40, "1"}, {1, "X1:3"},   {2, "端子"}, {70, "0"},
         {0, "SEQEND"}, {5, "203"},    {8, "0"}});
}

}  // namespace cad::test

namespace cad::test {

namespace {

// std::to_string writes six decimals, so 100.5 arrives as "100.500000" and leaves as "100.5",
// while 100 goes from "100.000000" over "100." to "100". The decimal point stops the loop before
// it can eat the zeros of the whole part. Digits past the sixth decimal are lost.
std::string wiring_number(double v) {
    std::string text = std::to_string(v);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Fresh handles for ATTRIBs, SEQENDs and block contents, apart from the named ones.
std::string wiring_next_handle(WiringDrawing& drawing) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // The pair counts make the handle unique: they grow with each append, so two calls give
    // different values as long as pairs are added in between. In a new drawing the ENDBLK of TERM
    // comes after 9 + 7 pairs and gets 1010. Starting at 1000 keeps clear of the named handles
    // here, which have at most three digits.
    std::uint64_t value = 0x1000 + drawing.blocks.size() + drawing.entities.size();
    std::string text;
    do {
        // The remainders come lowest digit first, so each is put in front of those already found.
        text.insert(text.begin(), DIGITS[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

void wiring_xdata(std::vector<DxfTestPair>& out, const std::vector<WiringXData>& xdata) {
    for (const WiringXData& group : xdata) {
        out.push_back({1001, group.application});
        for (const std::string& value : group.values) {
            if (value.starts_with("#")) {
                out.push_back({1071, value.substr(1)});
            } else {
                out.push_back({1000, value});
            }
        }
    }
}

}  // namespace

std::vector<std::uint8_t> write_wiring_drawing(const WiringDrawing& drawing, ElectricalForm form,
                                               std::string* error) {
    // APPID entries are counted by dividing by 4, the number of pairs wiring_appid adds for one
    // entry. Changing the pairs there means changing this divisor too, or the table announces a
    // wrong count.
    std::vector<DxfTestPair> blocks = {{0, "SECTION"}, {2, "TABLES"},
                                       {0, "TABLE"},   {2, "APPID"},
                                       {5, "9"},       {70, std::to_string(drawing.appids.size() / 4)}};
    blocks.insert(blocks.end(), drawing.appids.begin(), drawing.appids.end());
    // Model space 1F and paper space 1B.
    blocks.insert(blocks.end(), {{0, "ENDTAB"},
                                 {0, "TABLE"},
                                 {2, "BLOCK_RECORD"},
                                 {5, "1"},
                                 {70, "2"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "1F"},
                                 {2, "*Model_Space"},
                                 {0, "BLOCK_RECORD"},
                                 {5, "1B"},
                                 {2, "*Paper_Space"},
                                 {0, "ENDTAB"},
                                 {0, "ENDSEC"},
                                 {0, "SECTION"},
                                 {2, "BLOCKS"}});
    blocks.insert(blocks.end(), drawing.blocks.begin(), drawing.blocks.end());
    // The list now runs from the TABLES section through the contents of BLOCKS; this ENDSEC closes
    // BLOCKS.
    std::vector<DxfTestPair> all = blocks;
    all.push_back({0, "ENDSEC"});
    const bool gbk = form == ElectricalForm::AsciiGbk;
    std::vector<DxfTestPair> pairs = {{0, "SECTION"},      {2, "HEADER"},
                                      {9, "$ACADVER"},     {1, gbk ? "AC1018" : "AC1027"},
                                      {9, "$DWGCODEPAGE"}, {3, gbk ? "ANSI_936" : "ANSI_1252"},
                                      {0, "ENDSEC"}};
    // The HEADER was assembled last but goes first, so that version and code page are known before
    // any text that depends on them.
    pairs.insert(pairs.end(), all.begin(), all.end());
    pairs.push_back({0, "SECTION"});
    pairs.push_back({2, "ENTITIES"});
    pairs.insert(pairs.end(), drawing.entities.begin(), drawing.entities.end());
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "EOF"});
    // As in write_electrical_drawing, a single value that GBK cannot carry gives an empty file and
    // leaves the reason in `error`.
    if (gbk) {
        for (DxfTestPair& pair : pairs) {
            std::optional<std::string> bytes = gbk_dxf_value(pair.text, error);
            if (!bytes) return {};
            pair.text = std::move(*bytes);
        }
    }
    return write_dxf_pairs(
        pairs, form == ElectricalForm::Binary ? DxfWriteFormat::Binary2 : DxfWriteFormat::AsciiLf);
}

// Registers an application name. DXF expects the name of every 1001 group to be in the APPID
// table, so a drawing calls this for the applications its XDATA uses.
void wiring_appid(WiringDrawing& drawing, const std::string& handle, const std::string& name) {
    drawing.appids.insert(drawing.appids.end(), {{0, "APPID"}, {5, handle}, {2, name}, {70, "0"}});
}

void wiring_block(WiringDrawing& drawing, const std::string& handle, const std::string& name,
                  const std::vector<DxfTestPair>& contents) {
    drawing.blocks.insert(drawing.blocks.end(), {{0, "BLOCK"},
                                                 {5, handle},
                                                 {8, "0"},
                                                 {2, name},
                                                 {70, "0"},
                                                 {10, "0"},
                                                 {20, "0"},
                                                 {30, "0"},
                                                 {3, name}});
    drawing.blocks.insert(drawing.blocks.end(), contents.begin(), contents.end());
    // Taken after the contents are appended, so that the count covers them and the handle differs
    // from those generated earlier.
    const std::string end = wiring_next_handle(drawing);
    drawing.blocks.insert(drawing.blocks.end(), {{0, "ENDBLK"}, {5, end}, {8, "0"}});
}

void wiring_wire(WiringDrawing& drawing, const std::string& handle,
                 const std::vector<std::pair<double, double>>& points,
                 const std::vector<WiringXData>& xdata) {
    // Group 90 must equal the number of 10/20 pairs that follow. Group 70 is 0, so the polyline
    // stays open and has two distinct ends.
    drawing.entities.insert(drawing.entities.end(), {{0, "LWPOLYLINE"},
                                                     {5, handle},
                                                     {330, "1F"},
                                                     {8, "0"},
                                                     {90, std::to_string(points.size())},
                                                     {70, "0"}});
    for (const auto& [x, y] : points) {
        drawing.entities.push_back({10, wiring_number(x)});
        drawing.entities.push_back({20, wiring_number(y)});
    }
    // XDATA closes an entity's data in DXF, so it comes after the last vertex.
    wiring_xdata(drawing.entities, xdata);
}

void wiring_insert(WiringDrawing& drawing, const std::string& handle, const std::string& block, double x,
                   double y, const std::vector<WiringAttribute>& attributes,
                   const std::vector<WiringXData>& xdata) {
    std::vector<DxfTestPair> pairs = {{0, "INSERT"},
                                      {5, handle},
                                      {330, "1F"},
                                      {8, "0"},
                                      {66, "1"},
                                      {2, block},
                                      {10, wiring_number(x)},
                                      {20, wiring_number(y)},
                                      {30, "0"}};
    // The XDATA must be written before the first ATTRIB. Added after the loop, it would belong to
    // the last attribute or to SEQEND and not to the INSERT.
    wiring_xdata(pairs, xdata);
    drawing.entities.insert(drawing.entities.end(), pairs.begin(), pairs.end());
    double line = 0.0;
    for (const WiringAttribute& attribute : attributes) {
        // Must be asked for inside the loop: each ATTRIB adds 11 pairs, which moves the next
        // handle on by 11. Handles fetched together beforehand would all be equal.
        const std::string attribute_handle = wiring_next_handle(drawing);
        drawing.entities.insert(drawing.entities.end(), {{0, "ATTRIB"},
                                                         {5, attribute_handle},
                                                         {330, handle},
                                                         {8, "0"},
                                                         {10, wiring_number(x)},
                                                         {20, wiring_number(y + line)},
                                                         {30, "0"},
                                                         {40, "1"},
                                                         {1, attribute.value},
                                                         {2, attribute.tag},
                                                         {70, "0"}});
        // Stacks the attribute texts upwards from the insertion point: y, y + 1.5, y + 3 and so
        // on, in the order given.
        line += 1.5;
    }
    // Written even when there are no attributes, because group 66 is always 1 and a reader then
    // expects the sequence to be closed.
    const std::string seqend = wiring_next_handle(drawing);
    drawing.entities.insert(drawing.entities.end(), {{0, "SEQEND"}, {5, seqend}, {330, handle}, {8, "0"}});
}

namespace {

void wiring_term_block(WiringDrawing& drawing) {
    wiring_block(drawing, "90", "TERM",
                 {{0, "CIRCLE"}, {5, "91"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}});
}

// A TERM reference in mode 0: wire number, branch wire and end, then further attributes.
void wiring_branch_end(WiringDrawing& drawing, const std::string& handle, double x, double y,
                       const std::string& number, const std::string& wire, const std::string& end,
                       std::vector<WiringAttribute> more = {}) {
    std::vector<WiringAttribute> attributes = {{"线号", number}};
    // An empty `wire` leaves out both branch attributes, and `end` is then ignored. That is how
    // reference 140 carries wire number 103 without being tied to a wire.
    if (!wire.empty()) {
        attributes.push_back({"分支handle", wire});
        attributes.push_back({"分支起始序号", end});
    }
    attributes.insert(attributes.end(), more.begin(), more.end());
    wiring_insert(drawing, handle, "TERM", x, y, attributes);
}

}  // namespace

WiringDrawing wiring_mode0_drawing(bool with_106) {
    WiringDrawing d;
    for (const auto& [handle, name] : std::vector<std::pair<std::string, std::string>>{
             {"A0", "ACAD"}, {"A1", "路径"}, {"A2", "blkisht"}, {"A3", "nodeblk"}, {"A4", "回路号"}})
        wiring_appid(d, handle, name);
    wiring_term_block(d);
    const std::vector<WiringXData> path = {{"路径", {"W"}}};
    // The first two wires do not touch: one ends at x = 100, the next starts at x = 100.5. Wire
    // number 101 has its references on the far ends of these two, so its run crosses the gap of
    // 0.5.
    wiring_wire(d, "2A0", {{0, 0}, {100, 0}}, path);
    wiring_wire(d, "2A1", {{100.5, 0}, {200, 0}}, path);
    wiring_wire(d, "2A2", {{0, 50}, {100, 50}}, path);
    wiring_wire(d, "2A3", {{0, 100}, {100, 100}}, path);
    wiring_branch_end(d, "100", -10, 0, "101", "2A0", "START",
                      {{"孔位", "1"}, {"基线号", "10"}, {"回路号", "L1"}});
    wiring_branch_end(d, "110", 210, 0, "101", "2A1", "END",
                      {{"孔位", "2"}, {"基线号", "10"}, {"回路号", "L1"}});
    wiring_branch_end(d, "120", -10, 50, "102", "2A2", "START", {{"基线号", "10"}});
    // The two references of 102 name different wires, 2A2 and 2A0, and only the one at 120 carries
    // a base wire number.
    wiring_branch_end(d, "130", 110, 10, "102", "2A0", "END");
    wiring_branch_end(d, "140", 50, -30, "103", "", "");
    // Wire number 104 has three references on three different wires, all with base wire number 11.
    wiring_branch_end(d, "150", -10, -20, "104", "2A0", "START", {{"基线号", "11"}});
    wiring_branch_end(d, "160", 210, -20, "104", "2A1", "END", {{"基线号", "11"}});
    wiring_branch_end(d, "170", -10, 40, "104", "2A2", "START", {{"基线号", "11"}});
    wiring_branch_end(d, "180", -10, 100, "301", "2A3", "START");
    // Four references name the same end of the same wire; the first differs from the other three
    // only in the case of its letter.
    wiring_branch_end(d, "190", 50, 150, "a105", "2A3", "END");
    wiring_branch_end(d, "1A0", 60, 150, "A105", "2A3", "END");
    wiring_branch_end(d, "1B0", 70, 150, "A105", "2A3", "END");
    wiring_branch_end(d, "1C0", 80, 150, "A105", "2A3", "END");
    wiring_insert(d, "200", "TERM", 300, 0, {{"标号", "S1"}, {"护套号", "H-01"}}, {{"blkisht", {"S"}}});
    // Placed slightly off the end of wire 2A3, by 0.3 in x and 0.2 in y, so it matches that end
    // only within a tolerance and not by equal coordinates.
    wiring_insert(d, "210", "TERM", 100.3, 100.2, {{"标号", "K1"}, {"左线号", "301"}},
                  {{"nodeblk", {"K"}}, {"回路号", {"L9"}}});
    if (with_106) {
        // Gives the handles 300, 310, 320 and 330 at x = 0, 20, 40 and 60, with holes 1 to 4. No
        // branch attributes are set, so nothing ties these references to a wire.
        for (int i = 0; i < 4; ++i)
            wiring_insert(d, std::to_string(300 + 10 * i), "TERM", 20.0 * i, -60,
                          {{"线号", "106"}, {"孔位", std::to_string(i + 1)}, {"基线号", "12"}});
    }
    return d;
}

WiringDrawing wiring_mode1_drawing(bool x1_sheath) {
    WiringDrawing d;
    for (const auto& [handle, name] : std::vector<std::pair<std::string, std::string>>{{"A0", "ACAD"},
                                                                                       {"A1", "LinkPoint"},
                                                                                       {"A2", "llentxtid"},
                                                                                       {"A3", "linelinkblk"},
                                                                                       {"A4", "blkisht"}})
        wiring_appid(d, handle, name);
    wiring_term_block(d);
    // The second LinkPoint value is the connector's own handle in decimal: 1F4 is 500, and 1F5
    // below is 501. Changing either handle means changing these numbers and the matching ones in
    // linelinkblk.
    std::vector<WiringXData> x1 = {{"LinkPoint", {"#0", "#500"}}};
    if (x1_sheath) x1.push_back({"blkisht", {"X"}});
    wiring_insert(d, "1F4", "TERM", 0, 0, {{"标号", "X1"}, {"规格", "端子：DJ621"}}, x1);
    wiring_insert(d, "1F5", "TERM", 200, 0, {{"标号", "X2"}}, {{"LinkPoint", {"#0", "#501"}}});
    wiring_wire(d, "2A0", {{0, 0}, {100, 0}}, {{"llentxtid", {"#1"}}});
    wiring_wire(d, "2A1", {{100, 0}, {200, 0}}, {{"llentxtid", {"#2"}}});
    // The endpoint refers to X1 through 500, and the one below to X2 through 501; both share the
    // first value 1.
    wiring_insert(d, "100", "TERM", 0, -20, {{"线号", "201"}, {"孔位", "1"}},
                  {{"linelinkblk", {"#1", "#500"}}});
    wiring_insert(d, "110", "TERM", 200, -20, {{"线号", "201"}, {"孔位", "2"}},
                  {{"linelinkblk", {"#1", "#501"}}});
    return d;
}

WiringDrawing wiring_mode2_drawing(bool with_p2, bool with_half) {
    WiringDrawing d;
    wiring_appid(d, "A0", "ACAD");
    wiring_term_block(d);
    // These two blocks are empty definitions; their references matter for the name and the
    // attributes they carry.
    wiring_block(d, "93", "节点长度", {});
    wiring_block(d, "94", "LOC", {});
    // A P2 location block inside a block definition: never a location of model space.
    std::vector<DxfTestPair> decoy = {{0, "INSERT"}, {5, "96"},   {8, "0"},    {66, "1"},     {2, "LOC"},
                                      {10, "999"},   {20, "999"}, {30, "0"},   {0, "ATTRIB"}, {5, "97"},
                                      {330, "96"},   {8, "0"},    {10, "999"}, {20, "999"},   {30, "0"},
                                      {40, "1"},     {1, "P2"},   {2, "位置"}, {70, "0"},     {0, "SEQEND"},
                                      {5, "98"},     {330, "96"}, {8, "0"}};
    wiring_block(d, "95", "HOLDER", decoy);
    wiring_insert(d, "100", "TERM", 0, 0, {{"线号", "12.1"}, {"位置", "P1"}});
    wiring_insert(d, "110", "TERM", 300, 0, {{"线号", "12.1"}, {"位置", "P3"}});
    if (with_half) wiring_insert(d, "120", "TERM", 0, 40, {{"线号", ".5"}, {"位置", "P9"}});
    wiring_insert(d, "130", "节点长度", 100, 40, {{"e1", "P1"}, {"e2", "P2"}});
    // Names the node "p2" where the reference before it has "P2", so the chain from P1 to P3 joins
    // only if case is ignored.
    wiring_insert(d, "140", "节点长度", 200, 40, {{"e1", "p2"}, {"e2", "P3"}});
    if (with_p2) wiring_insert(d, "150", "LOC", 150, 80, {{"位置", "P2"}});
    return d;
}

// Holds no wires at all: the two references of 401 share the first linelinkblk value, 1, and
// differ in the second, 2 and 3.
WiringDrawing wiring_mode3_drawing() {
    WiringDrawing d;
    wiring_appid(d, "A0", "ACAD");
    wiring_appid(d, "A1", "linelinkblk");
    wiring_term_block(d);
    wiring_block(d, "93", "节点长度", {});
    wiring_insert(d, "100", "TERM", 0, 0, {{"线号", "401"}}, {{"linelinkblk", {"#1", "#2"}}});
    wiring_insert(d, "110", "TERM", 50, 0, {{"线号", "401"}}, {{"linelinkblk", {"#1", "#3"}}});
    wiring_insert(d, "130", "节点长度", 100, 40, {{"e1", "P1"}, {"e2", "P2"}});
    return d;
}

std::vector<std::uint8_t> sheet_of_texts(const std::vector<std::string>& texts, ElectricalForm form) {
    std::vector<DxfTestPair> entities;
    int handle = 0x100;
    double y = 0.0;
    for (const std::string& text : texts) {
        char hex[16];
        // Written in hexadecimal, so the first text gets handle 100 and the eleventh 10A. The
        // buffer has room for the eight digits of a 32-bit value and the end mark.
        std::snprintf(hex, sizeof hex, "%X", handle++);
        entities.insert(entities.end(), {{0, "TEXT"},
                                         {5, hex},
                                         {330, "1F"},
                                         {100, "AcDbEntity"},
                                         {8, "0"},
                                         {100, "AcDbText"},
                                         {10, "0"},
                                         {20, std::to_string(y)},
                                         {30, "0"},
                                         {40, "2.5"},
                                         {1, text},
                                         {100, "AcDbText"}});
        y += 10.0;
    }
    // No `error` is passed, so a text that GBK cannot carry shows only as an empty result.
    return write_electrical_drawing({}, entities, form);
}

}  // namespace cad::test
