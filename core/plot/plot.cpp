// The flat interface of the plot: pages laid out from the snapshots' plot settings, the plot-style
// tables found for them, and the PDF written whole and renamed into place.

#include "core/plot/plot.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/cache_files.h"
#include "core/platform/mapped_file.h"
#include "core/platform/outside_file.h"
#include "core/platform/utf8.h"
#include "core/plot/object_styles.h"
#include "core/plot/page_setup.h"
#include "core/plot/pdf_page.h"
#include "core/plot/plot_style.h"
#include "core/preview/worker.h"

namespace cad::plot {
namespace {

// These two buffers back the pointers that plot_get_notices and plot_get_last_error hand out. They
// are per thread, so calls on different threads don't overwrite each other's texts, and they start
// with a lone NUL so a getter called first returns an empty text. A pointer given out holds until
// the next store into the same buffer, which may reallocate it.
thread_local std::vector<std::uint16_t> notices_text{0};
thread_local std::vector<std::uint16_t> error_text{0};

// Messages in the order they first came up. A repeated line is dropped, so ten pages that name the
// same missing style table tell the user once.
struct Notices {
    std::vector<std::string> lines;
    void add(std::string line) {
        // An empty line means there is nothing to tell; callers pass a setup's notice without
        // testing it first.
        if (line.empty()) return;
        for (const std::string& known : lines)
            if (known == line) return;
        lines.push_back(std::move(line));
    }
};

// Replaces a buffer with the text in UTF-16 and a closing NUL. The callers include catch blocks of
// the flat interface, so nothing may be thrown from here.
void store(std::vector<std::uint16_t>& target, std::string_view text) noexcept {
    try {
        target.clear();
        platform::utf16_append(target, text);
        target.push_back(0);
    } catch (...) {
        // A conversion that failed halfway would leave a text without its NUL, so the text becomes
        // empty instead. The buffers start with one element and clear keeps the capacity, so this
        // needs no allocation.
        target.assign(1, 0);
    }
}

// Joins the lines with a line break between them. An empty set is stored as well, which clears
// what an earlier call on this thread had told.
void store_notices(const Notices& notices) noexcept {
    std::string joined;
    for (const std::string& line : notices.lines) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    store(notices_text, joined);
}

// A NUL-ended text of the interface (at most PREVIEW_PATH_LIMIT units are taken) in UTF-8.
std::string utf8_of(const std::uint16_t* units) {
    if (units == nullptr) return {};
    std::size_t length = 0;
    // The limit is tested before the unit is read, so a text without a NUL is read for
    // PREVIEW_PATH_LIMIT units and no further.
    while (length < PREVIEW_PATH_LIMIT && units[length] != 0)
        ++length;
    return utf16_to_utf8(units, length);
}

// The name the snapshot gives its layout, or the word for model space when it gives none.
std::string layout_name_of(const PreviewSnapshot* s, std::uint32_t index) {
    const std::uint16_t* name = preview_get_layout_name(s, index);
    return name != nullptr ? utf8_of(name) : std::string("模型");
}

// What a page is laid out from: the snapshot's layout, its plot settings and its extents.
PageInput page_input_of(const PreviewSnapshot* s, const PlotRequest& request) {
    PageInput input;
    input.request = request;
    const std::uint32_t index = preview_get_layout_index(s);
    // A snapshot without layouts counts as model space whatever index it reports.
    input.model_space = index == 0 || preview_count_layouts(s) == 0;
    PreviewPlotSettings settings{};
    // The settings stay unset unless the preview reports success, so later code tells "no plot
    // settings" from settings that are all zero.
    if (preview_count_layouts(s) > 0 && preview_get_plot_settings(s, index, &settings) == 1)
        input.settings = settings;
    preview_get_extents(s, &input.extents.min_x, &input.extents.min_y, &input.extents.max_x,
                        &input.extents.max_y);
    // Kept apart from the extents above: these are widened by the texts at their printed widths.
    input.printed = printed_extents(s);
    input.layout_name = layout_name_of(s, index);
    return input;
}

// A plot-style table found for a name: colour-dependent or named.
struct FoundTable {
    // At most one of the two is set. Both empty means that no table could be used, and the page
    // then prints in its displayed colours.
    std::optional<PlotStyleTable> by_colour;
    std::optional<NamedPlotStyleTable> named;
};

// The plot-style tables of a write, each name looked for once.
class StyleTables {
public:
    // The request's paths are converted once here. The notices are held by reference and must
    // outlive this object.
    StyleTables(const PlotRequest& request, Notices& notices)
        : drawing_path_(utf8_of(request.drawing_path)),
          folder_(utf8_of(request.style_folder)),
          notices_(notices) {}

    // Looks a name up in the cache and loads it on the first request. A failed load is cached too,
    // as an empty FoundTable, so neither the search nor its notice is repeated for later pages.
    // The result is a copy, which lets page_styles move the tables out of it without emptying the
    // cache.
    FoundTable table(const std::string& name) {
        if (name.empty()) return {};
        if (auto found = tables_.find(name); found != tables_.end()) return found->second;
        FoundTable table = load(name);
        tables_.emplace(name, table);
        return table;
    }

private:
    FoundTable load(const std::string& name) {
        // The last four characters, lowered in ASCII, decide how the file is parsed: "Acad.CTB"
        // gives ".ctb". A name shorter than four characters gives an empty extension and is turned
        // down below.
        std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension != ".ctb" && extension != ".stb") {
            notices_.add("“" + name + "”不是打印样式表（.ctb 或 .stb），按显示的颜色输出");
            return {};
        }
        // The order of the candidates is the order of preference: the places derived from the name
        // and the drawing's path come first, the settings' folder last.
        std::vector<std::filesystem::path> candidates =
            platform::outside_file_candidates(name, drawing_path_);
        // Then its file name in the settings' folder.
        const std::size_t slash = name.find_last_of("/\\");
        // Both kinds of slash count as separators, so "C:\styles\a.ctb" is looked for in the
        // folder as "a.ctb".
        const std::string file_name = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!folder_.empty() && !file_name.empty() && !platform::refused_outside_path(file_name))
            candidates.push_back(platform::path_from_utf8(folder_) / platform::path_from_utf8(file_name));
        for (const std::filesystem::path& candidate : candidates) {
            auto bytes = platform::read_outside_file(candidate, CTB_FILE_LIMIT);
            if (const auto* error = std::get_if<platform::OutsideFileError>(&bytes)) {
                // A missing file moves the search on to the next candidate. Another refusal ends
                // it with a notice, so a table that exists but can't be read is not silently
                // replaced by a namesake from elsewhere.
                if (error->refusal == platform::OutsideFileRefusal::Missing) continue;
                notices_.add("打印样式表“" + name + "”无法读取（" + error->message + "），按显示的颜色输出");
                return {};
            }
            const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
            // The first file that could be read settles the result, even when its content turns
            // out to be damaged.
            return extension == ".ctb" ? colour_table(name, data) : named_table(name, data);
        }
        notices_.add("找不到打印样式表“" + name + "”，按显示的颜色输出");
        return {};
    }

    // The table read, or none with the reason told.
    template <class Table>
    std::optional<Table> checked(const std::string& name, std::variant<Table, std::string> read) {
        if (auto* reason = std::get_if<std::string>(&read)) {
            notices_.add("打印样式表“" + name + "”已损坏（" + *reason + "），按显示的颜色输出");
            return std::nullopt;
        }
        return std::get<Table>(std::move(read));
    }

    FoundTable colour_table(const std::string& name, std::span<const std::uint8_t> data) {
        return {checked(name, read_plot_style_table(data)), std::nullopt};
    }

    FoundTable named_table(const std::string& name, std::span<const std::uint8_t> data) {
        return {std::nullopt, checked(name, read_named_plot_style_table(data))};
    }

    std::string drawing_path_;
    std::string folder_;
    Notices& notices_;
    std::map<std::string, FoundTable> tables_;
};

// The plot styles of a page: the table its layout's plot settings name, when they say the layout
// prints with it or the caller asks for it, and monochrome.
PlotStyles page_styles(const PageInput& input, const PlotRequest& request, StyleTables& tables) {
    // Monochrome is set apart from the table, so it also holds for a page without plot settings or
    // whose table was not found.
    PlotStyles styles;
    styles.monochrome = (request.flags & PLOT_REQUEST_MONOCHROME) != 0;
    const bool with_table = (request.flags & PLOT_REQUEST_PLOT_STYLES) != 0 ||
                            (input.settings && (input.settings->flags & PREVIEW_PLOT_STYLES) != 0);
    // The table's name comes from the plot settings, so without them even PLOT_REQUEST_PLOT_STYLES
    // has nothing to load.
    if (input.settings && with_table) {
        FoundTable found = tables.table(utf8_of(input.settings->style_sheet));
        styles.table = std::move(found.by_colour);
        styles.named = std::move(found.named);
    }
    return styles;
}

// The style of each record of a page printed through a named table; none for other tables. The
// style names the table lacks are told.
std::unique_ptr<ObjectStyles> object_styles(const PreviewSnapshot* s, const PlotStyles& styles,
                                            Notices& notices) {
    // The result refers to the named table inside `styles`, so `styles` must stay alive and in
    // place for as long as the result is used.
    if (!styles.named) return nullptr;
    std::vector<std::string> missing;
    // The constructor fills `missing` with the style names that the table lacks; each becomes a
    // notice naming the default style used instead.
    auto objects = std::make_unique<ObjectStyles>(*s, *styles.named, missing);
    for (const std::string& name : missing)
        notices.add("打印样式表中没有打印样式“" + name + "”，按“" + styles.named->default_style().name +
                    "”输出");
    return objects;
}

}  // namespace
}  // namespace cad::plot

// The state behind the opaque handle. `objects` refers into `styles`, so an ink must not be moved
// or copied to another address once `objects` is set. Members are destroyed in reverse order, so
// `objects` goes before the table it refers to.
struct PlotInk {
    cad::plot::PlotStyles styles;
    bool lineweights = false;
    // The style of each record, for a named table (it refers to `styles`).
    std::unique_ptr<cad::plot::ObjectStyles> objects;
};

using namespace cad::plot;

// Lays out one page without writing anything. `out` is assigned after the setup has succeeded, so
// on a failure the caller's record keeps its old content.
int32_t plot_page_of(const PreviewSnapshot* snapshot, const PlotRequest* request, PlotPage* out) {
    try {
        Notices notices;
        if (snapshot == nullptr || request == nullptr || out == nullptr) {
            store(error_text, "Invalid argument");
            store_notices(notices);
            return PLOT_INVALID_ARGUMENT;
        }
        const PageSetup setup = page_setup_of(page_input_of(snapshot, *request));
        *out = setup.page;
        notices.add(setup.notice);
        store_notices(notices);
        return PLOT_OK;
    } catch (...) {
        store(error_text, "页面设置失败");
        return PLOT_FAILED;
    }
}

int32_t plot_write_pdf(const PreviewSnapshot* const* snapshots, uint32_t count, const uint16_t* path,
                       const PlotRequest* request, PlotProgressCallback progress, void* context) {
    // Declared outside the try so that the handlers can still store what was told before a cancel
    // or a failure.
    Notices notices;
    try {
        if (snapshots == nullptr || count == 0 || path == nullptr || path[0] == 0 || request == nullptr) {
            store(error_text, "Invalid argument");
            store_notices(notices);
            return PLOT_INVALID_ARGUMENT;
        }
        PdfFile file;
        // These numbers are reserved before their content exists, because the references run both
        // ways: each page names `pages` as its parent, while the page tree lists page numbers that
        // are known after the loop.
        const std::uint32_t catalogue = file.reserve();
        const std::uint32_t pages = file.reserve();
        const std::uint32_t info = file.reserve();
        const PdfFonts fonts = write_pdf_fonts(file);
        // One cache serves the whole write, so pages that share a style table load it once.
        StyleTables tables(*request, notices);
        std::string kids;
        for (std::uint32_t p = 0; p < count; ++p) {
            const PreviewSnapshot* s = snapshots[p];
            // A null entry is found when its turn comes, after earlier pages were built. They
            // exist in memory alone, so returning here leaves the target untouched.
            if (s == nullptr) {
                store(error_text, "Invalid argument");
                store_notices(notices);
                return PLOT_INVALID_ARGUMENT;
            }
            const PageInput input = page_input_of(s, *request);
            const PageSetup setup = page_setup_of(input);
            notices.add(setup.notice);
            // `styles` must live until write_pdf_page returns, since `objects` refers to its named
            // table.
            const PlotStyles styles = page_styles(input, *request, tables);
            const std::unique_ptr<ObjectStyles> objects = object_styles(s, styles, notices);
            // Turns the page's own progress into the caller's, adding the page index and count.
            // Without a callback it answers false, so the write can't be cancelled.
            const PageProgress page_progress = [&](std::uint32_t per_mille) {
                return progress != nullptr && progress(context, p, count, per_mille) != 0;
            };
            if (page_progress(0)) throw PlotCancelled{};
            const std::uint32_t page =
                write_pdf_page(file, s, setup.page, styles, objects.get(), fonts, pages, page_progress);
            // The page tree wants indirect references: page objects 8 and 11 give "8 0 R 11 0 R ".
            kids += std::to_string(page) + " 0 R ";
        }
        file.set(pages, "<</Type/Pages/Count " + std::to_string(count) + "/Kids[" + kids + "]>>");
        file.set(catalogue, "<</Type/Catalog/Pages " + std::to_string(pages) + " 0 R>>");
        file.set(info, "<</Producer(Brenlow)/Creator(Brenlow)>>");
        const std::vector<std::uint8_t> bytes = file.finish(catalogue, info);
        // The last chance to cancel, asked with all pages done and before the target file is
        // touched. After this the outcome depends on the replacement alone.
        if (progress != nullptr && progress(context, count, count, 1000) != 0) throw PlotCancelled{};
        const std::filesystem::path target = cad::platform::path_from_utf8(utf8_of(path));
        if (std::optional<std::string> error = cad::platform::replace_file_atomically(target, bytes)) {
            store(error_text, "PDF 文件无法写入：" + *error);
            store_notices(notices);
            return PLOT_WRITE_FAILED;
        }
        store_notices(notices);
        return PLOT_OK;
    } catch (const PlotCancelled&) {
        store(error_text, "已取消");
        store_notices(notices);
        return PLOT_CANCELLED;
    } catch (...) {
        store(error_text, "PDF 导出失败");
        store_notices(notices);
        return PLOT_FAILED;
    }
}

// Resolves the styles of a single snapshot so that lines can be drawn as the PDF prints them. It
// returns null on a failure, and the pen functions accept null as an ink without styles.
PlotInk* plot_open_ink(const PreviewSnapshot* snapshot, const PlotRequest* request) {
    Notices notices;
    try {
        if (snapshot == nullptr || request == nullptr) return nullptr;
        StyleTables tables(*request, notices);
        const PageInput input = page_input_of(snapshot, *request);
        // Of the page setup, the line-weight flag alone is taken; the layout itself is not needed
        // for pens.
        const bool lineweights = (page_setup_of(input).page.flags & PLOT_PAGE_LINEWEIGHTS) != 0;
        auto ink =
            std::make_unique<PlotInk>(PlotInk{page_styles(input, *request, tables), lineweights, nullptr});
        // Filled in after the ink is on the heap, so that the reference points at the final place
        // of `styles`. Releasing the pointer afterwards does not move the object.
        ink->objects = object_styles(snapshot, ink->styles, notices);
        store_notices(notices);
        return ink.release();
    } catch (...) {
        store_notices(notices);
        return nullptr;
    }
}

uint32_t plot_ink_colour(const PlotInk* ink, uint32_t colour) {
    // The line weight has no influence on the colour, so a default one is passed.
    return plot_ink_pen(ink, colour, -1).colour;
}

PlotPen plot_ink_pen(const PlotInk* ink, uint32_t colour, int32_t line_weight) {
    // With no known layer the lookup by record is skipped, so the colour's own style or the named
    // table's default style applies.
    return plot_ink_record_pen(ink, PLOT_RECORD_OTHER, 0, PLOT_NO_LAYER, colour, line_weight);
}

PlotPen plot_ink_record_pen(const PlotInk* ink, uint32_t kind, uint32_t record, uint32_t layer,
                            uint32_t colour, int32_t line_weight) {
    // Without ink: white paper, no plot style, no line weights.
    static const PlotInk plain{};
    const PlotInk& used = ink != nullptr ? *ink : plain;
    const PenStyle* style = nullptr;
    if (used.objects != nullptr && layer != PLOT_NO_LAYER) {
        // Kinds beyond the known range are taken as Other before the cast. The values of
        // RecordKind must match those of PLOT_RECORD_* for this cast to hold.
        const RecordKind record_kind =
            kind <= PLOT_RECORD_OTHER ? static_cast<RecordKind>(kind) : RecordKind::Other;
        style = &used.objects->style_of(record_kind, record, layer);
    }
    // A null style is no error here: the pen then falls back to the style that the colour or the
    // default gives.
    const PrintedPen pen = used.styles.pen(colour, style);
    return PlotPen{pen.colour, 0, printed_width_mm(pen, line_weight, used.lineweights)};
}

void plot_release_ink(PlotInk* ink) {
    delete ink;
}

// Both outputs are written together on success and left alone otherwise. It stores no error text;
// the result 0 is the whole answer.
int32_t plot_paper_by_name(const uint16_t* name, double* width, double* height) {
    try {
        if (name == nullptr || width == nullptr || height == nullptr) return 0;
        const auto paper = paper_by_name(utf8_of(name));
        if (!paper) return 0;
        *width = paper->width;
        *height = paper->height;
        return 1;
    } catch (...) {
        return 0;
    }
}

// The text belongs to this thread's buffer and changes with the next call that stores notices, so
// a caller who keeps it must copy it.
const uint16_t* plot_get_notices(void) {
    return notices_text.empty() ? reinterpret_cast<const uint16_t*>(u"") : notices_text.data();
}

const uint16_t* plot_get_last_error(void) {
    return error_text.empty() ? reinterpret_cast<const uint16_t*>(u"") : error_text.data();
}
