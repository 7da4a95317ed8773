#pragma once
// The record readers of the TABLES section, one per table: each is called after the table header,
// reads the table's records up to and including (0, "ENDTAB") or to the end of the stream, and
// stores them in the document.

#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

Result<void> dxf_read_table_layer(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_linetype(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_view(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_ucs(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_vport(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_dim_style(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_block_record(DxfSectionContext& context, Document& document);
Result<void> dxf_read_table_app_id(DxfSectionContext& context, Document& document);
// The STYLE table (read in core/dxf/entities/table_style.cpp).
Result<void> dxf_read_table_style(DxfSectionContext& context, Document& document);

}  // namespace cad
