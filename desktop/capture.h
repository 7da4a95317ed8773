// PNG capture of the canvas.
#pragma once

namespace cad::desktop {

// Paints the canvas into a bitmap and writes it as a PNG to render_output_path; false without a drawing
// or output path, and on any failure (reported on standard error).
bool save_canvas_png();

// A line of a hidden render's failure, on standard error.
void write_standard_error(const char* text);

}  // namespace cad::desktop
