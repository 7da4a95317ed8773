// The flat interface of the plot: a page laid out from a layout's plot settings, and the vector PDF
// of one or more display snapshots. Plain records and extern "C" functions, as the preview's
// interface; no failure unwinds into the caller. Texts are UTF-16 units, NUL-ended.
#ifndef CAD_PLOT_PLOT_H
#define CAD_PLOT_PLOT_H

#include <stddef.h>
#include <stdint.h>

#include "core/preview/preview.h"

#ifdef __cplusplus
extern "C" {
#endif

// What the caller asks of a plot.
typedef struct PlotRequest {
    // A paper that replaces the layout's, in millimetres (its orientation follows the plot area);
    // 0 and 0 for the layout's own paper, and for model space the default page (A3).
    double paper_width;
    double paper_height;
    // The margins around a paper the caller gives (and around model space's default page), in
    // millimetres; below 0 for the default of 10 mm.
    double margin;
    uint32_t flags;  // PLOT_REQUEST_*
    uint32_t reserved;
    // The drawing's path (a plot-style table is looked for beside it) and a folder of plot-style
    // tables from the settings; either may be null.
    const uint16_t* drawing_path;
    const uint16_t* style_folder;
} PlotRequest;

enum {
    PLOT_REQUEST_MONOCHROME = 1,      // everything prints black
    PLOT_REQUEST_LINEWEIGHTS = 2,     // line weights print whatever the plot settings say
    PLOT_REQUEST_PAPER_AS_GIVEN = 4,  // the caller's paper keeps its orientation (a printer's page)
    // The layout's plot-style table applies even when its plot settings say it prints without one.
    PLOT_REQUEST_PLOT_STYLES = 8
};

// A page laid out: page millimetres of a drawing point (x, y) are
// (offset_x + scale * x, offset_y + scale * y), with y upwards from the page's lower-left corner.
typedef struct PlotPage {
    double width;  // millimetres
    double height;
    double scale;  // millimetres per drawing unit
    double offset_x;
    double offset_y;
    double clip_min_x;  // the printable area, page millimetres
    double clip_min_y;
    double clip_max_x;
    double clip_max_y;
    uint32_t flags;  // PLOT_PAGE_*
    uint32_t reserved;
} PlotPage;

enum {
    PLOT_PAGE_LINEWEIGHTS = 1,  // line weights print at their widths
    PLOT_PAGE_FALLBACK = 2,     // the plot settings were missing or unusable: extents fitted on A3
    PLOT_PAGE_FITTED = 4        // the plot area was fitted to the printable area
};

// Statuses.
enum {
    PLOT_OK = 0,
    PLOT_INVALID_ARGUMENT = -1,
    PLOT_WRITE_FAILED = -2,
    PLOT_CANCELLED = -3,
    PLOT_FAILED = -4
};

// Asked now and then during a write with the pages done and the page count (and the records of the
// current page done per mille); a non-zero answer cancels the write.
typedef int32_t (*PlotProgressCallback)(void* context, uint32_t page, uint32_t page_count,
                                        uint32_t per_mille);

// The page of a snapshot's layout.
int32_t plot_page_of(const PreviewSnapshot* snapshot, const PlotRequest* request, PlotPage* out);

// Writes the snapshots as the pages of one PDF file (a temporary file beside it, then renamed over
// it; nothing is left behind when it fails or is cancelled).
int32_t plot_write_pdf(const PreviewSnapshot* const* snapshots, uint32_t count, const uint16_t* path,
                       const PlotRequest* request, PlotProgressCallback progress, void* context);

// The ink of a page: the plot-style table its layout names (looked for as the PDF looks for it, a
// failure told through plot_get_notices), monochrome, white paper, and whether the page prints line
// weights. Released on its own.
typedef struct PlotInk PlotInk;
PlotInk* plot_open_ink(const PreviewSnapshot* snapshot, const PlotRequest* request);
// The colour a scene colour prints in (red | green << 8 | blue << 16).
uint32_t plot_ink_colour(const PlotInk* ink, uint32_t colour);

// How a line prints: its colour and its width in millimetres (0 for the thinnest line the device
// draws), as the PDF prints it.
typedef struct PlotPen {
    uint32_t colour;  // red | green << 8 | blue << 16
    uint32_t reserved;
    double width_mm;
} PlotPen;
// The pen of a line of a scene colour and line weight (1/100 mm, below 0 for the default): the
// plot style's colour, screening and line weight, or the line's own weight when the page prints
// line weights. Under a named plot-style table this is the table's default style.
PlotPen plot_ink_pen(const PlotInk* ink, uint32_t colour, int32_t line_weight);

// The arrays of a snapshot, for plot_ink_record_pen.
enum {
    PLOT_RECORD_SEGMENT = 0,
    PLOT_RECORD_CURVE = 1,
    PLOT_RECORD_FILL = 2,
    PLOT_RECORD_TEXT = 3,
    PLOT_RECORD_OTHER = 4  // pictures and infinite lines: their layer's style
};
// A layer row no record has.
#define PLOT_NO_LAYER 0xFFFFFFFFu
// The pen of record `record` of one array of the snapshot the ink was opened for, drawn on scene
// layer `layer` (PLOT_NO_LAYER: not known): under a named plot-style table, the style its
// object, its layer or the block reference around it names; otherwise as plot_ink_pen. The ink must
// not outlive its snapshot.
PlotPen plot_ink_record_pen(const PlotInk* ink, uint32_t kind, uint32_t record, uint32_t layer,
                            uint32_t colour, int32_t line_weight);
void plot_release_ink(PlotInk* ink);

// The size in millimetres (portrait) of a paper named "A4", "A3", "A2", "A1" or "A0" (either case), or
// written "WxH" in millimetres: 1 when the name is one of these, 0 otherwise.
int32_t plot_paper_by_name(const uint16_t* name, double* width, double* height);

// What the last call on this thread told the user (a plot-style table not found or damaged, plot
// settings that could not be used), one line each; empty when nothing. Never null.
const uint16_t* plot_get_notices(void);
// The reason of the last failure on this thread. Never null.
const uint16_t* plot_get_last_error(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CAD_PLOT_PLOT_H
