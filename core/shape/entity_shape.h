#pragma once
// The operations every entity kind answers, whatever its kind: the common accessors, the world box,
// the move by a world offset and the DXF type name. `entity_as_shape` binds an `Entity` to its kind's
// operations without allocating; `translate_entity` moves any entity.
//
// Each kind provides three free functions found by overload resolution:
//   BoundingBox kind_bounding_box(const K&);
//   void kind_translate(K&, const Vector3&);
//   std::string_view kind_dxf_name(const K&);
// The table of every `Entity` alternative is built from them, so a kind without its operations does
// not compile (see `HasShapeOperations`).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entity.h"
#include "core/shape/area_operations.h"
#include "core/shape/block_reference_operations.h"
#include "core/shape/dimension_operations.h"
#include "core/shape/leader_operations.h"
#include "core/shape/modeler_operations.h"
#include "core/shape/point_curve_operations.h"
#include "core/shape/polyline_operations.h"
#include "core/shape/provided_transforms.h"
#include "core/shape/text_operations.h"

namespace cad {

// True for a kind record with its box, move and type name.
template <class K>
concept HasShapeOperations = requires(K& record, const K& view, const Vector3& offset) {
    { kind_bounding_box(view) } -> std::same_as<BoundingBox>;
    { kind_translate(record, offset) } -> std::same_as<void>;
    { kind_dxf_name(view) } -> std::same_as<std::string_view>;
};

// The operations of one kind, in interface order. Operations 0 to 11 are common to all kinds and work
// through `common`; the attribute kinds add their own flag to `is_invisible`.
struct ShapeOperations {
    EntityCommon& (*common)(void* record);
    const EntityCommon& (*common_of)(const void* record);
    bool (*is_invisible)(const void* record);
    BoundingBox (*bounding_box)(const void* record);
    void (*translate)(void* record, const Vector3& offset);
    std::string_view (*dxf_name)(const void* record);
    void (*transform)(void* record, const Matrix4& m);
    void (*transform_mirrored)(void* record, const Matrix4& m);
};

// A read-only view of one entity through its kind's operations. It borrows the entity.
class ConstEntityShape {
public:
    ConstEntityShape(const ShapeOperations* operations, const void* record)
        : operations_(operations), record_(record) {}

    Handle handle() const { return common().handle; }                                // 0
    std::string_view layer() const { return common().layer; }                        // 2
    EntityColor color() const { return common().color; }                             // 4
    LineWeight line_weight() const { return common().line_weight; }                  // 6
    std::uint8_t transparency() const { return common().transparency; }              // 8
    bool is_invisible() const { return operations_->is_invisible(record_); }         // 10
    BoundingBox bounding_box() const { return operations_->bounding_box(record_); }  // 12
    std::string_view dxf_name() const { return operations_->dxf_name(record_); }     // 14

protected:
    const EntityCommon& common() const { return operations_->common_of(record_); }

    const ShapeOperations* operations_;
    const void* record_;
};

// A view of one entity that may change it. It borrows the entity; in the entity store, take the entity
// through `entity_by_handle_mut` first.
class EntityShape : public ConstEntityShape {
public:
    EntityShape(const ShapeOperations* operations, void* record) : ConstEntityShape(operations, record) {}

    void set_handle(Handle handle) { common_mut().handle = handle; }              // 1
    void set_layer(std::string layer) { common_mut().layer = std::move(layer); }  // 3
    void set_color(EntityColor color) { common_mut().color = color; }             // 5
    void set_line_weight(std::uint16_t kind, std::int16_t value) {                // 7
        common_mut().line_weight = {static_cast<LineWeightKind>(kind), value};
    }
    void set_transparency(std::uint8_t transparency) { common_mut().transparency = transparency; }  // 9
    void set_invisible(bool invisible) { common_mut().invisible = invisible; }                      // 11
    void translate(const Vector3& offset) { operations_->translate(record_mut(), offset); }         // 13
    void transform(const Matrix4& m) { operations_->transform(record_mut(), m); }                   // 15
    void rotate(const Vector3& axis, double angle) { transform(rotation_matrix(axis, angle)); }     // 16
    void scale(double factor) { transform(matrix4_scale(factor, factor, factor)); }                 // 17
    void scale_xyz(const Vector3& f) { transform(matrix4_scale(f.x, f.y, f.z)); }                   // 18
    void scale_about(const Vector3& f, const Point3& center) {
        transform(scale_about_matrix(f, center));
    }                                                                                                // 19
    void transform_mirrored(const Matrix4& m) { operations_->transform_mirrored(record_mut(), m); }  // 20
    void mirror_x() { transform_mirrored(matrix4_scale(-1.0, 1.0, 1.0)); }                           // 21
    void mirror_y() { transform_mirrored(matrix4_scale(1.0, -1.0, 1.0)); }                           // 22
    void mirror_z() { transform_mirrored(matrix4_scale(1.0, 1.0, -1.0)); }                           // 23
    void mirror_about_line(const Point3& first, const Point3& second) {                              // 24
        transform_mirrored(mirror_about_line_matrix(first, second));
    }
    void mirror_about_plane(const Point3& point, const Vector3& normal) {  // 25
        transform_mirrored(mirror_about_plane_matrix(point, normal));
    }

private:
    // The record was given mutable to the constructor.
    void* record_mut() const { return const_cast<void*>(record_); }
    EntityCommon& common_mut() { return operations_->common(record_mut()); }
};

EntityShape entity_as_shape(Entity& entity);
ConstEntityShape entity_as_shape(const Entity& entity);

// The matrix transforms (operations 15 to 25) are in provided_transforms.h and on `EntityShape`.

// Moves the entity by a world offset with its kind's `translate` (every kind, SECTIONLINE and
// DRAWINGVIEW included).
void translate_entity(Entity& entity, const Vector3& offset);

}  // namespace cad
