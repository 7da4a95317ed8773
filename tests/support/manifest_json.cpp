/*
 * Turns JSON text into a tree of Json values by recursive descent. The parser's methods share one
 * position in the text, and each leaves it just behind what it has read, which is how nested calls
 * hand over to each other. load_manifest maps the file and passes its bytes to the same parser.
 */
#include "tests/support/manifest_json.h"

#include <cctype>

#include "core/platform/mapped_file.h"

namespace cad::test {

namespace {

// Holds only a view, so the text must outlive the parser. The position is never reset, so an
// object is good for one parse.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    Json parse() {
        skip();
        // A new Json holds nullptr, the variant's first alternative, which is why the null branch
        // below only moves the position.
        Json out;
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            std::map<std::string, Json> object;
            skip();
            if (text_[pos_] == '}') {
                ++pos_;
            } else {
                for (;;) {
                    skip();
                    std::string key = string();
                    skip();
                    ++pos_;  // ':'
                    // emplace does not overwrite, so the first value of a duplicate key wins.
                    object.emplace(std::move(key), parse());
                    skip();
                    // Reads the separator and moves past it in one step; whatever is not a closing
                    // brace counts as a comma.
                    if (text_[pos_++] == '}') break;
                }
            }
            out.value = std::move(object);
        } else if (c == '[') {
            ++pos_;
            std::vector<Json> array;
            skip();
            if (text_[pos_] == ']') {
                ++pos_;
            } else {
                for (;;) {
                    array.push_back(parse());
                    skip();
                    if (text_[pos_++] == ']') break;
                }
            }
            out.value = std::move(array);
        } else if (c == '"') {
            out.value = string();
        } else if (text_.substr(pos_, 4) == "true") {
            pos_ += 4;
            out.value = true;
        } else if (text_.substr(pos_, 5) == "false") {
            pos_ += 5;
            out.value = false;
        } else if (text_.substr(pos_, 4) == "null") {
            pos_ += 4;
        } else {
            // Collects the characters a number may consist of and leaves the check to std::stod,
            // which throws when there are none. In "-12.5e3," the scan stops at the comma.
            std::size_t end = pos_;
            while (end < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[end])) ||
                    std::string_view("+-.eE").find(text_[end]) != std::string_view::npos))
                ++end;
            out.value = std::stod(std::string(text_.substr(pos_, end - pos_)));
            pos_ = end;
        }
        return out;
    }

private:
    void skip() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    // Expects the position on the opening quote and leaves it behind the closing one.
    std::string string() {
        std::string out;
        ++pos_;  // '"'
        while (text_[pos_] != '"') {
            if (text_[pos_] == '\\') {
                ++pos_;
                const char e = text_[pos_++];
                if (e == 'u') {
                    // Takes exactly four hex digits and stores the code as UTF-8: 00e9 is below
                    // 0x800 and becomes the two bytes C3 A9.
                    const unsigned cp =
                        static_cast<unsigned>(std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16));
                    pos_ += 4;
                    if (cp < 0x80) {
                        out.push_back(static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    }
                } else {
                    // An escaped quote, backslash or slash stands for itself and comes through the
                    // last branch.
                    out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
                }
            } else {
                out.push_back(text_[pos_++]);
            }
        }
        ++pos_;
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Json parse_json(std::string_view text) {
    // Text after the first complete value is not looked at.
    return JsonParser(text).parse();
}

Json load_manifest(const std::filesystem::path& root) {
    auto mapped = platform::MappedFile::open(root / "MANIFEST.json");
    auto* file = std::get_if<platform::MappedFile>(&mapped);
    if (!file) return {};
    // The view points into the mapping, but the parsed strings are copies, so the result does not
    // depend on `mapped`.
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    return parse_json(text);
}

}  // namespace cad::test
