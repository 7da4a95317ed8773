#include "tests/support/electrical_drawing.h"

#include "core/platform/text_codecs.h"
#include "core/platform/utf8.h"

namespace cad::test {

namespace {

bool is_valid_utf8_beyond_ascii(std::string_view bytes) {
    bool beyond_ascii = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        const char32_t cp = platform::utf8_next(bytes, pos);
        if (cp == platform::REPLACEMENT_CHARACTER && bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
        if (cp >= 0x80) beyond_ascii = true;
    }
    return beyond_ascii;
}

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
    return "?";
}

std::optional<std::string> gbk_dxf_value(std::string_view utf8, std::string* error) {
    const std::string bytes = platform::encode_from_utf8(platform::TextEncoding::Gbk, utf8);
    if (platform::decode_to_utf8(platform::TextEncoding::Gbk, bytes) != utf8) {
        set_error(error, "GBK lacks a character of \"" + std::string(utf8) + "\"");
        return std::nullopt;
    }
    if (is_valid_utf8_beyond_ascii(bytes)) {
        set_error(error, "the GBK bytes of \"" + std::string(utf8) + "\" read as UTF-8");
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::uint8_t> write_electrical_drawing(const std::vector<DxfTestPair>& blocks,
                                                   const std::vector<DxfTestPair>& entities,
                                                   ElectricalForm form, std::string* error) {
    const bool gbk = form == ElectricalForm::AsciiGbk;
    std::vector<DxfTestPair> pairs = {{0, "SECTION"},      {2, "HEADER"},
                                      {9, "$ACADVER"},     {1, gbk ? "AC1018" : "AC1027"},
                                      {9, "$DWGCODEPAGE"}, {3, gbk ? "ANSI_936" : "ANSI_1252"},
                                      {0, "ENDSEC"},       {0, "SECTION"},
                                      {2, "BLOCKS"}};
    pairs.insert(pairs.end(), blocks.begin(), blocks.end());
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "SECTION"});
    pairs.push_back({2, "ENTITIES"});
    pairs.insert(pairs.end(), entities.begin(), entities.end());
    pairs.push_back({0, "ENDSEC"});
    pairs.push_back({0, "EOF"});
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

void ranking_drawing_pairs(std::vector<DxfTestPair>& blocks, std::vector<DxfTestPair>& entities) {
    blocks = {{0, "BLOCK"}, {8, "0"},      {2, "TB"},   {70, "2"}, {10, "0"},     {20, "0"}, {30, "0"},
              {3, "TB"},    {0, "CIRCLE"}, {8, "0"},    {10, "0"}, {20, "0"},     {30, "0"}, {40, "2"},
              {0, "LINE"},  {8, "0"},      {10, "-2"},  {20, "0"}, {30, "0"},     {11, "2"}, {21, "0"},
              {31, "0"},    {0, "ATTDEF"}, {8, "0"},    {10, "0"}, {20, "3"},     {30, "0"}, {40, "1"},
              {1, ""},      {3, "备注"},   {2, "备注"}, {70, "0"}, {0, "ENDBLK"}, {8, "0"}};
    entities.clear();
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
    entities.insert(entities.end(), {{0, "MTEXT"},
                                     {5, std::to_string(handle++)},
                                     {8, "0"},
                                     {10, "0"},
                                     {20, std::to_string(y)},
                                     {30, "0"},
                                     {40, "2.5"},
                                     {71, "1"},
                                     {1, "{\\C1;101}"}});
    entities.insert(
        entities.end(),
        {{0, "INSERT"}, {5, "200"},    {8, "0"},    {66, "1"}, {2, "TB"},     {10, "100"}, {20, "0"},
         {30, "0"},     {0, "ATTRIB"}, {5, "201"},  {8, "0"},  {10, "100"},   {20, "3"},   {30, "0"},
         {40, "1"},     {1, "101"},    {2, "备注"}, {70, "0"}, {0, "ATTRIB"}, {5, "202"},  {8, "0"},
         {10, "100"},   {20, "-3"},    {30, "0"},   {40, "1"}, {1, "X1:3"},   {2, "端子"}, {70, "0"},
         {0, "SEQEND"}, {5, "203"},    {8, "0"}});
}

}  // namespace cad::test
