/*
 * Turns the edge records of an ACIS model into lines, elliptical arcs and B-spline curves in
 * placed coordinates and hands them to a visitor one by one. Each edge's vertices and curve are
 * looked up by record index, the curve's fields are flattened into tokens so that SAT text and SAB
 * tags read alike, and a reader for the curve's kind works out which part the edge covers. That
 * part is found in the body's own coordinates; the body's transform is applied last. Subtype
 * definitions and a token buffer are shared between edges through one context, and a work budget
 * limits the parameter searches on B-splines.
 */
#include "core/embedded/acis/acis_edges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/embedded_bytes.h"

namespace cad {

namespace {

using embedded_bytes::f64_at;

constexpr double ACIS_TWO_PI = 6.283185307179586;

// ---- Records by index --------------------------------------------------------------------------

// The records of a model by the index their pointers name.
class AcisRecordTable {
public:
    // When each record's index equals its position, the vector itself serves as the table and no
    // map is built. Otherwise the map leads from index to position, and of records sharing an
    // index the first is kept, since emplace does not overwrite. The table holds a reference, so
    // the model must outlive it and its record vector must stay unchanged.
    explicit AcisRecordTable(const AcisModel& model) : model_(model) {
        for (std::size_t i = 0; i < model.records.size(); ++i) {
            if (model.records[i].index != i) {
                identity_ = false;
                break;
            }
        }
        if (identity_) return;
        positions_.reserve(model.records.size());
        for (std::size_t i = 0; i < model.records.size(); ++i)
            positions_.emplace(model.records[i].index, i);
    }

    // A negative pointer is a null pointer and gives nullptr, as does an index that no record has;
    // callers test the result before using it.
    const AcisRecord* at(std::int32_t pointer) const {
        if (pointer < 0) return nullptr;
        const auto index = static_cast<std::uint32_t>(pointer);
        if (identity_) return index < model_.records.size() ? &model_.records[index] : nullptr;
        const auto found = positions_.find(index);
        return found == positions_.end() ? nullptr : &model_.records[found->second];
    }

private:
    const AcisModel& model_;
    bool identity_ = true;
    std::unordered_map<std::uint32_t, std::size_t> positions_;
};

// ---- Fields as a stream of tokens ---------------------------------------------------------------

// One value of a record as the curve readers see it, alike for SAT text and SAB tags: a number (a
// SAB position or vector gives three), a word, a subtype's opening or closing brace, a pointer.
struct AcisToken {
    enum class Kind : std::uint8_t { Number, Word, Open, Close, Pointer, Other };
    Kind kind = Kind::Other;
    double number = 0.0;
    std::string_view word;
    std::int32_t pointer = -1;
};

AcisToken number_token(double value) {
    AcisToken token;
    token.kind = AcisToken::Kind::Number;
    token.number = value;
    return token;
}

// Braces become kinds of their own, so later code can test for them without comparing text. The
// token's word is a view: the text it was made from must outlive it.
AcisToken word_token(std::string_view word) {
    AcisToken token;
    if (word == "{") {
        token.kind = AcisToken::Kind::Open;
    } else if (word == "}") {
        token.kind = AcisToken::Kind::Close;
    } else {
        token.kind = AcisToken::Kind::Word;
        token.word = word;
    }
    return token;
}

// One value gives one, two or three tokens. A value that can't be read still gives an Other token,
// so it holds its place and makes numbers_at fail there rather than letting later numbers move up.
void append_tokens(const AcisValue& value, std::vector<AcisToken>& out) {
    if (const auto* real = std::get_if<AcisReal>(&value)) {
        out.push_back(number_token(real->value));
    } else if (const auto* integer = std::get_if<AcisInteger>(&value)) {
        out.push_back(number_token(static_cast<double>(integer->value)));
    } else if (const auto* pointer = std::get_if<AcisPointer>(&value)) {
        AcisToken token;
        token.kind = AcisToken::Kind::Pointer;
        token.pointer = pointer->index;
        out.push_back(token);
    } else if (const auto* word = std::get_if<AcisWord>(&value)) {
        out.push_back(word_token(word->text));
    } else if (const auto* keyword = std::get_if<AcisKeyword>(&value)) {
        out.push_back(word_token(keyword->text));
    } else if (const auto* text = std::get_if<AcisText>(&value)) {
        out.push_back(word_token(text->text));
    } else if (std::holds_alternative<AcisTrue>(value)) {
        out.push_back(word_token("T"));
    } else if (std::holds_alternative<AcisFalse>(value)) {
        out.push_back(word_token("F"));
    } else if (const auto* raw = std::get_if<AcisRaw>(&value)) {
        const std::span<const std::uint8_t> bytes(raw->bytes);
        // Tags with a layout of their own are tested first, together with their byte count;
        // whatever fails these tests falls through to the general integer reading and then to the
        // text payload.
        if (raw->tag == 15) {
            out.push_back(word_token("{"));
        } else if (raw->tag == 16) {
            out.push_back(word_token("}"));
        } else if (raw->tag == 6 && bytes.size() == 8) {
            out.push_back(number_token(f64_at(bytes, 0)));
        } else if (raw->tag == 5 && bytes.size() == 4) {
            out.push_back(
                number_token(static_cast<double>(std::bit_cast<float>(embedded_bytes::u32_at(bytes, 0)))));
        } else if ((raw->tag == 19 || raw->tag == 20) && bytes.size() == 24) {
            for (std::size_t i = 0; i < 3; ++i)
                out.push_back(number_token(f64_at(bytes, 8 * i)));
        } else if (raw->tag == 22 && bytes.size() == 16) {
            for (std::size_t i = 0; i < 2; ++i)
                out.push_back(number_token(f64_at(bytes, 8 * i)));
        } else if (const auto integer = acis_value_as_integer(value)) {
            out.push_back(number_token(static_cast<double>(*integer)));
        } else if (const auto payload = sab_tag_payload(raw->tag, bytes)) {
            out.push_back(word_token(
                std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size())));
        } else {
            out.push_back(AcisToken{});
        }
    } else {
        out.push_back(AcisToken{});
    }
}

// The tokens of a record's fields from `first` on.
void record_tokens(const AcisRecord& record, std::size_t first, std::vector<AcisToken>& out) {
    out.clear();
    for (std::size_t i = first; i < record.fields.size(); ++i)
        append_tokens(record.fields[i], out);
}

// `count` numbers from `at` on; false when a token there is no number.
bool numbers_at(const std::vector<AcisToken>& tokens, std::size_t at, std::size_t count, double* out) {
    // Testing `at` first keeps the unsigned subtraction from wrapping. Infinite and NaN numbers
    // also fail, and on failure `out` may already be partly filled.
    if (at > tokens.size() || tokens.size() - at < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (tokens[at + i].kind != AcisToken::Kind::Number || !std::isfinite(tokens[at + i].number))
            return false;
        out[i] = tokens[at + i].number;
    }
    return true;
}

std::optional<std::int32_t> pointer_field(const AcisRecord& record, std::size_t at) {
    if (at >= record.fields.size()) return std::nullopt;
    if (const auto* pointer = std::get_if<AcisPointer>(&record.fields[at])) return pointer->index;
    return std::nullopt;
}

// Takes a real, an eight-byte SAB double or an integer. Unlike numbers_at it lets infinite and NaN
// values through, so the caller has to test for them.
std::optional<double> number_field(const AcisRecord& record, std::size_t at) {
    if (at >= record.fields.size()) return std::nullopt;
    const AcisValue& value = record.fields[at];
    if (const auto* real = std::get_if<AcisReal>(&value)) return real->value;
    if (const auto* raw = std::get_if<AcisRaw>(&value);
        raw != nullptr && raw->tag == 6 && raw->bytes.size() == 8)
        return f64_at(std::span<const std::uint8_t>(raw->bytes), 0);
    if (const auto integer = acis_value_as_integer(value)) return static_cast<double>(*integer);
    return std::nullopt;
}

bool keyword_field_is(const AcisRecord& record, std::size_t at, std::string_view word) {
    if (at >= record.fields.size()) return false;
    if (const auto* keyword = std::get_if<AcisKeyword>(&record.fields[at])) return keyword->text == word;
    if (const auto* text = std::get_if<AcisWord>(&record.fields[at])) return text->text == word;
    return false;
}

// ---- The body's transform ----------------------------------------------------------------------

Point3 placed_point(const AcisTransform& t, const Point3& p) {
    // The point is a row vector multiplied from the left, so the matrix's first three numbers are
    // the image of the x axis. The scale applies before the translation: with an identity matrix,
    // scale 2 and translation (5, 0, 0), the point (1, 0, 0) goes to (7, 0, 0).
    const auto& m = t.matrix;
    return {(p.x * m[0] + p.y * m[3] + p.z * m[6]) * t.scale + t.translation[0],
            (p.x * m[1] + p.y * m[4] + p.z * m[7]) * t.scale + t.translation[1],
            (p.x * m[2] + p.y * m[5] + p.z * m[8]) * t.scale + t.translation[2]};
}

// Directions and axes turn and scale like points but are not translated; an ellipse's axes would
// otherwise move with the body's position.
Vector3 placed_vector(const AcisTransform& t, const Vector3& v) {
    const auto& m = t.matrix;
    return {(v.x * m[0] + v.y * m[3] + v.z * m[6]) * t.scale,
            (v.x * m[1] + v.y * m[4] + v.z * m[7]) * t.scale,
            (v.x * m[2] + v.y * m[5] + v.z * m[8]) * t.scale};
}

// ---- B-spline curves of intcurves ----------------------------------------------------------------

// Words that name a B-spline's form.
bool is_spline_form(std::string_view word) {
    // "nullbs" counts as a form so that subtype_spline stops its search there; spline_at then
    // refuses it, and the curve has no B-spline.
    return word == "nubs" || word == "nurbs" || word == "nullbs";
}

// The B-spline at `at` (the word "nubs" or "nurbs"): degree, closure, distinct knots with their
// multiplicities, then the control points (x y z, and a weight for "nurbs"). ACIS keeps one knot
// less at each end than the full knot vector: the end knots are repeated once more (or, where an
// end is not clamped, extended by the spacing next to it).
std::optional<NurbsCurve> spline_at(const std::vector<AcisToken>& tokens, std::size_t at, bool& closed) {
    // Worked example: degree 3 with knots 0 and 1, each of multiplicity 3, stores 6 knots. That
    // means 6 + 1 - 3 = 4 control points, and one more knot at each end gives the 8 = 4 + 3 + 1
    // knots of a full vector.
    if (at >= tokens.size() || tokens[at].kind != AcisToken::Kind::Word) return std::nullopt;
    const bool rational = tokens[at].word == "nurbs";
    if (!rational && tokens[at].word != "nubs") return std::nullopt;
    double header[1];
    if (!numbers_at(tokens, at + 1, 1, header)) return std::nullopt;
    const double degree_value = header[0];
    if (!(degree_value >= 1.0 && degree_value <= static_cast<double>(NURBS_MAX_DEGREE))) return std::nullopt;
    const auto degree = static_cast<std::uint64_t>(degree_value);
    // The closure: a word (open, closed, periodic) or a SAB enumeration (0, 1, 2).
    if (at + 2 >= tokens.size()) return std::nullopt;
    const AcisToken& closure = tokens[at + 2];
    // A word other than "open" counts as closed, so a periodic curve is treated as closed too, and
    // so does a number other than 0.
    closed = closure.kind == AcisToken::Kind::Word
                 ? closure.word != "open"
                 : closure.kind == AcisToken::Kind::Number && closure.number != 0.0;
    double count_value[1];
    if (!numbers_at(tokens, at + 3, 1, count_value)) return std::nullopt;
    // Each distinct knot takes two tokens: the count is held to the tokens left.
    const std::size_t left = tokens.size() - (at + 4);
    // The range is tested on the double, before the cast to an unsigned count. The count's own
    // token has been read, so `left` can't have wrapped.
    if (!(count_value[0] >= 2.0) || count_value[0] > static_cast<double>(left / 2)) return std::nullopt;
    const auto distinct = static_cast<std::size_t>(count_value[0]);
    std::vector<double> knots;
    std::size_t position = at + 4;
    for (std::size_t i = 0; i < distinct; ++i, position += 2) {
        double pair[2];
        if (!numbers_at(tokens, position, 2, pair)) return std::nullopt;
        if (!(pair[1] >= 1.0) || pair[1] > static_cast<double>(degree + 1)) return std::nullopt;
        // Knots may not descend. An equal neighbour is let through and simply adds to the
        // multiplicity.
        if (!knots.empty() && pair[0] < knots.back()) return std::nullopt;
        const auto multiplicity = static_cast<std::size_t>(pair[1]);
        // Keeps the expanded knots within the number of tokens, so large multiplicities can't make
        // the vector outgrow the input.
        if (knots.size() + multiplicity > tokens.size()) return std::nullopt;
        knots.insert(knots.end(), multiplicity, pair[0]);
    }
    // Control points: the stored knots are count + degree - 1.
    if (knots.size() + 1 < degree + 2) return std::nullopt;
    // The test above leaves at least degree + 1 stored knots, so this can't wrap and gives two
    // points or more. It also makes knots[1] and knots[size - 2] valid below.
    const std::size_t count = knots.size() + 1 - degree;
    const std::size_t dimension = rational ? 4 : 3;
    // Dividing the tokens left, rather than multiplying the count, avoids overflow, and the test
    // comes before memory is reserved for the points.
    if (count > (tokens.size() - position) / dimension) return std::nullopt;
    std::vector<Point3> points;
    std::vector<double> weights;
    points.reserve(count);
    if (rational) weights.reserve(count);
    for (std::size_t i = 0; i < count; ++i, position += dimension) {
        double values[4];
        if (!numbers_at(tokens, position, dimension, values)) return std::nullopt;
        points.push_back({values[0], values[1], values[2]});
        if (rational) weights.push_back(values[3]);
    }
    // The full knot vector.
    const auto end_clamped = [&](bool front) {
        // An end is clamped when its knot occurs at least `degree` times in the stored vector.
        // Exact comparison works because a multiplicity was expanded into copies of one value.
        const double end = front ? knots.front() : knots.back();
        std::size_t same = 0;
        for (std::size_t i = 0; i < knots.size(); ++i)
            if ((front ? knots[i] : knots[knots.size() - 1 - i]) == end) ++same;
        return same >= degree;
    };
    // Both outer knots are worked out before either is inserted, because the indexes and
    // end_clamped refer to the stored vector. For degree 3 and stored knots 0, 1, 2, 3, 4, 5 no
    // end is clamped, so -1 and 6 are added and the curve's range is 2 to 3.
    const double front = end_clamped(true) ? knots.front() : knots.front() - (knots[1] - knots[0]);
    const double back = end_clamped(false)
                            ? knots.back()
                            : knots.back() + (knots[knots.size() - 1] - knots[knots.size() - 2]);
    knots.insert(knots.begin(), front);
    knots.push_back(back);
    return nurbs_curve_new(degree, std::move(points), std::move(knots),
                           rational ? std::optional<std::vector<double>>(std::move(weights)) : std::nullopt);
}

// The start of each subtype definition ("{" and a name other than "ref"), in file order, as the
// record and the token after its brace: "ref n" names the n-th of them.
struct SubtypeDefinitions {
    // Tells a list not yet collected from one that is empty because the model has no definitions;
    // the scan of all records runs once, at the first reference.
    bool built = false;
    // The pointers lead into the model's record vector, which must not change while this is in
    // use. The token positions count from field 0 of the record.
    std::vector<std::pair<const AcisRecord*, std::size_t>> starts;
    // The B-spline of each definition a reference named, read once.
    std::unordered_map<std::size_t, std::pair<std::optional<NurbsCurve>, bool>> splines;
};

void build_subtype_definitions(const AcisModel& model, SubtypeDefinitions& definitions) {
    definitions.built = true;
    std::vector<AcisToken> tokens;
    for (const AcisRecord& record : model.records) {
        // A quick look for an opening brace spares records without a subtype the work of being
        // turned into tokens.
        bool has_brace = false;
        for (const AcisValue& value : record.fields) {
            const auto* word = std::get_if<AcisWord>(&value);
            const auto* raw = std::get_if<AcisRaw>(&value);
            if ((word != nullptr && word->text == "{") || (raw != nullptr && raw->tag == 15)) {
                has_brace = true;
                break;
            }
        }
        if (!has_brace) continue;
        record_tokens(record, 0, tokens);
        // Nested definitions are counted too, in the order of their opening braces. References are
        // left out, as counting them would shift each later number.
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind != AcisToken::Kind::Open) continue;
            if (tokens[i + 1].kind == AcisToken::Kind::Word && tokens[i + 1].word == "ref") continue;
            definitions.starts.emplace_back(&record, i + 1);
        }
    }
}

// The B-spline of a subtype whose name is at `at`: after the name, the words (or SAB enumerations)
// before the B-spline's form.
std::optional<NurbsCurve> subtype_spline(const std::vector<AcisToken>& tokens, std::size_t at, bool& closed) {
    // Looks at eight tokens at most, the name included. In "exactcur full nubs 3" the third token
    // is the form, and spline_at starts there.
    for (std::size_t seen = 0; at < tokens.size() && seen < 8; ++at, ++seen) {
        const AcisToken& token = tokens[at];
        if (token.kind == AcisToken::Kind::Word && is_spline_form(token.word))
            return spline_at(tokens, at, closed);
        // A brace, a pointer or an unreadable value before the form ends the search, so a B-spline
        // of a nested subtype is not taken for this one's.
        if (token.kind != AcisToken::Kind::Word && token.kind != AcisToken::Kind::Number) return std::nullopt;
    }
    return std::nullopt;
}

// The B-spline of an intcurve record: the first one inside its subtype, or that of the earlier
// definition its reference names (each definition read once).
std::optional<NurbsCurve> intcurve_spline(const AcisRecord& record, const AcisModel& model,
                                          SubtypeDefinitions& definitions, bool& closed) {
    std::vector<AcisToken> tokens;
    record_tokens(record, 0, tokens);
    std::size_t at = 0;
    while (at < tokens.size() && tokens[at].kind != AcisToken::Kind::Open)
        ++at;
    // Steps past the brace. With no brace `at` now lies beyond the tokens; the test below fails
    // and subtype_spline returns nothing.
    ++at;
    if (!(at + 1 < tokens.size() && tokens[at].kind == AcisToken::Kind::Word && tokens[at].word == "ref"))
        return subtype_spline(tokens, at, closed);
    if (tokens[at + 1].kind != AcisToken::Kind::Number) return std::nullopt;
    if (!definitions.built) build_subtype_definitions(model, definitions);
    const double n = tokens[at + 1].number;
    // The reference number is compared as a double, so a negative or too large one is refused
    // before it is cast to an index.
    if (!(n >= 0.0) || n >= static_cast<double>(definitions.starts.size())) return std::nullopt;
    const auto index = static_cast<std::size_t>(n);
    auto known = definitions.splines.find(index);
    // A definition that can't be read is stored as well, as an empty result, so later references
    // to it don't try again. Definitions are not references themselves, so one lookup is enough
    // and there is no chain to follow.
    if (known == definitions.splines.end()) {
        const auto& [defining, start] = definitions.starts[index];
        // This overwrites the referring record's tokens; the number needed from them has been
        // copied into `index`. Reading from field 0 matches the positions kept in `starts`.
        record_tokens(*defining, 0, tokens);
        bool defined_closed = false;
        std::optional<NurbsCurve> spline = subtype_spline(tokens, start, defined_closed);
        known = definitions.splines.emplace(index, std::make_pair(std::move(spline), defined_closed)).first;
    }
    closed = known->second.second;
    // Returns a copy, which spline_edge needs: it moves the control points into placed
    // coordinates, while the stored curve must stay in the body's own for the next edge that
    // refers to it.
    return known->second.first;
}

// Curve points a parameter search evaluates at most: its samples and the refining steps.
constexpr std::size_t NEAREST_SAMPLES = 1024;
// Each step keeps about 0.618 of the interval, so 60 steps shrink it to roughly 3e-13 of its first
// length.
constexpr int NEAREST_STEPS = 60;

// The work of one parameter search on `curve`.
std::uint64_t nearest_parameter_work(const NurbsCurve& curve) {
    // Takes the cost of one curve point as the order squared. A cubic has order 4, so one search
    // counts as (1024 + 16 + 120 + 1) * 16 = 18576. This is an upper estimate, as the refinement
    // needs one new point per step.
    const std::uint64_t order = curve.degree + 1;
    return (NEAREST_SAMPLES + 16 + 2 * NEAREST_STEPS + 1) * order * order;
}

// The curve parameter nearest to `target`: the best of a few samples per knot span, refined by
// golden-section search between its neighbours.
double nearest_parameter(const NurbsCurve& curve, const Point3& target) {
    // The curve is defined between these two knots; the ones outside them merely shape its ends.
    // The caller has made sure that the range is not empty.
    const double low = curve.knots[curve.degree];
    const double high = curve.knots[curve.control_points.size()];
    const auto distance = [&](double u) { return vector3_length_squared(nurbs_point_at(curve, u) - target); };
    std::vector<double> samples;
    const std::size_t spans = curve.control_points.size() - curve.degree;
    // Short curves get 16 samples per span and long ones fewer: 4 spans give 16 each, 200 spans
    // give 1024 / 200 = 5, and beyond 1024 spans the clamp leaves 1.
    const std::size_t per_span =
        std::clamp<std::size_t>(NEAREST_SAMPLES / std::max<std::size_t>(spans, 1), 1, 16);
    for (std::size_t k = curve.degree; k < curve.control_points.size(); ++k) {
        const double a = curve.knots[k];
        const double b = curve.knots[k + 1];
        // Repeated knots make spans of no length, which would only add the same sample again.
        if (!(b > a)) continue;
        for (std::size_t i = 0; i < per_span; ++i)
            samples.push_back(a + (b - a) * static_cast<double>(i) / static_cast<double>(per_span));
        if (samples.size() >= NEAREST_SAMPLES) break;
    }
    // Spans are sampled from their start and without their end, so the curve's last parameter has
    // to be added here.
    samples.push_back(high);
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double d = distance(samples[i]);
        // The strict comparison keeps the first of equally near samples. On a closed curve a
        // target at the seam therefore gets the low end when both ends are equally near.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    // The search runs between the neighbours of the best sample; at either end of the curve the
    // sample itself is the limit, so the result stays within the range.
    double a = best > 0 ? samples[best - 1] : low;
    double b = best + 1 < samples.size() ? samples[best + 1] : high;
    constexpr double RATIO = 0.6180339887498949;
    double c = b - RATIO * (b - a);
    double d = a + RATIO * (b - a);
    double fc = distance(c);
    double fd = distance(d);
    for (int i = 0; i < NEAREST_STEPS; ++i) {
        // One inner point is reused in each step. On 0 to 1 the inner points are 0.382 and 0.618;
        // when the first is nearer, the interval becomes 0 to 0.618, 0.382 turns into its upper
        // inner point, and just 0.236 is evaluated anew.
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - RATIO * (b - a);
            fc = distance(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + RATIO * (b - a);
            fd = distance(d);
        }
    }
    const double found = (a + b) / 2.0;
    // The distance can have more than one minimum between the neighbours, and the refinement may
    // settle in a worse one; the best sample is then returned instead.
    return distance(found) <= best_distance ? found : samples[best];
}

// ---- One edge ------------------------------------------------------------------------------------

struct EdgeContext {
    const AcisModel& model;
    const AcisRecordTable& table;
    AcisTransform transform;
    bool stored_parameters = false;  // version 7 on: edges store their parameter range
    // The caller's remaining budget, held by reference: what one edge spends is gone for the edges
    // after it.
    std::uint64_t& spline_work;
    SubtypeDefinitions definitions;
    // A scratch buffer reused by vertex_point and ellipse_edge. Each use overwrites it, so values
    // must be copied out before the next call.
    std::vector<AcisToken> tokens;
};

// A vertex's point in the body's own coordinates.
std::optional<Point3> vertex_point(EdgeContext& context, std::int32_t pointer) {
    const AcisRecord* vertex = context.table.at(pointer);
    if (vertex == nullptr || acis_base_name(vertex->type_name) != "vertex") return std::nullopt;
    // The point is the vertex's first pointer after its edge to a point record (newer data put a
    // count between the two).
    const AcisRecord* point = nullptr;
    // The search starts behind the first two fields and stops at the first pointer that leads to a
    // point record; counts and pointers to other records are passed over.
    for (std::size_t at = 2; at < vertex->fields.size() && point == nullptr; ++at) {
        const auto pointer = pointer_field(*vertex, at);
        const AcisRecord* named = pointer ? context.table.at(*pointer) : nullptr;
        if (named != nullptr && acis_base_name(named->type_name) == "point") point = named;
    }
    if (point == nullptr) return std::nullopt;
    // The coordinates start at field 1. Whether they are three reals or one SAB position makes no
    // difference once they are tokens.
    record_tokens(*point, 1, context.tokens);
    double values[3];
    if (!numbers_at(context.tokens, 0, 3, values)) return std::nullopt;
    return Point3{values[0], values[1], values[2]};
}

// The angle of `p` on the ellipse centre + major·cos t + minor·sin t.
double ellipse_angle(const Point3& centre, const Vector3& major, const Vector3& minor, const Point3& p) {
    // Dividing by the squared lengths undoes the axes' different sizes. With major (2, 0, 0) and
    // minor (0, 1, 0), the point (1.414, 0.707) gives 0.707 for both and so 45 degrees; without
    // the division it would be about 14. Neither axis may be zero, which ellipse_edge tests first.
    const Vector3 d = p - centre;
    return std::atan2(vector3_dot(d, minor) / vector3_length_squared(minor),
                      vector3_dot(d, major) / vector3_length_squared(major));
}

// A sweep in (0, 2π]; a difference of 0 gives 2π.
double positive_sweep(double difference) {
    // fmod keeps the sign of its argument, so a negative difference needs a full turn added: -π/2
    // becomes 3π/2.
    double sweep = std::fmod(difference, ACIS_TWO_PI);
    if (sweep <= 0.0) sweep += ACIS_TWO_PI;
    return sweep;
}

// The points are in the body's own coordinates and are empty when the vertex could not be read. A
// stored range is finite and ascending, as acis_for_each_edge drops others.
struct EdgeEnds {
    std::optional<Point3> start;
    std::optional<Point3> end;
    bool same_vertex = false;  // both ends are one vertex: a closed edge
    bool forward = true;
    std::optional<std::array<double, 2>> parameters;  // the edge's stored range, when it has one
};

std::optional<AcisEdge> ellipse_edge(EdgeContext& context, const AcisRecord& curve, const EdgeEnds& ends) {
    record_tokens(curve, 1, context.tokens);
    double values[10];
    if (!numbers_at(context.tokens, 0, 10, values)) return std::nullopt;
    const Point3 centre{values[0], values[1], values[2]};
    // The normal is brought to length 1 so that the minor axis gets its length from the ratio and
    // the major axis alone: normal (0, 0, 1), major (2, 0, 0) and ratio 0.5 give minor (0, 1, 0).
    const Vector3 normal = vector3_normalized(Vector3{values[3], values[4], values[5]});
    const Vector3 major{values[6], values[7], values[8]};
    const Vector3 minor = values[9] * vector3_cross(normal, major);
    // Written as a negated comparison so that a NaN length is refused along with a zero one.
    if (!(vector3_length_squared(major) > 0.0) || !(vector3_length_squared(minor) > 0.0)) return std::nullopt;
    AcisArcEdge arc;
    if (ends.start && ends.end && !ends.same_vertex) {
        const double from = ellipse_angle(centre, major, minor, *ends.start);
        const double to = ellipse_angle(centre, major, minor, *ends.end);
        // An arc runs towards growing angles, so a reversed edge swaps its ends. With its start at
        // 0 and its end at 90 degrees, a reversed edge becomes an arc from 90 degrees with a sweep
        // of 270.
        arc.start = ends.forward ? from : to;
        arc.sweep = positive_sweep(ends.forward ? to - from : from - to);
    } else if (!ends.same_vertex && ends.parameters) {
        const auto [p0, p1] = *ends.parameters;
        // A reversed edge's parameter is the negated curve parameter: the range 1 to 3 covers -3
        // to -1 on the curve, so the arc starts at -3 and sweeps 2.
        arc.start = ends.forward ? p0 : -p1;
        arc.sweep = std::min(p1 - p0, ACIS_TWO_PI);
    } else {
        // An edge with one vertex at both ends is the whole ellipse, and so is one for which
        // neither both points nor a range are known.
        arc.start = 0.0;
        arc.sweep = ACIS_TWO_PI;
    }
    // The angles found above stay valid, because the transform maps centre, major and minor
    // linearly and each point keeps its angle with respect to the placed axes.
    arc.centre = placed_point(context.transform, centre);
    arc.major = placed_vector(context.transform, major);
    arc.minor = placed_vector(context.transform, minor);
    return arc;
}

std::optional<AcisEdge> spline_edge(EdgeContext& context, const AcisRecord& curve, const EdgeEnds& ends) {
    bool closed = false;
    std::optional<NurbsCurve> spline = intcurve_spline(curve, context.model, context.definitions, closed);
    if (!spline) return std::nullopt;
    NurbsCurve& c = *spline;
    const double low = c.knots[c.degree];
    const double high = c.knots[c.control_points.size()];
    if (!(high > low)) return std::nullopt;
    // Curves marked open are also treated as closed when their first and last control points are
    // equal, so that an edge across the seam can be split.
    closed = closed || c.control_points.front() == c.control_points.back();
    // The intcurve's own sense: its parameter runs against the B-spline's when reversed.
    const bool curve_forward = !keyword_field_is(curve, 1, "reversed");
    // Two reversals cancel out: the edge runs with the B-spline's parameter when both senses
    // agree.
    const bool forward = ends.forward == curve_forward;
    AcisSplineEdge edge;
    const auto add_range = [&edge](double a, double b) {
        // Empty ranges are dropped, and two are enough because a piece of a closed curve crosses
        // the seam once at most.
        if (b > a && edge.range_count < 2) edge.ranges[edge.range_count++] = {a, b};
    };
    // The piece from parameter `from` to `to` in the running direction.
    const auto add_piece = [&](double from, double to) {
        // Puts the piece in the B-spline's growing direction. On an open curve the smaller
        // parameter goes first. On a closed one with range 0 to 10, a piece from 8 to 3 crosses
        // the seam and becomes 8 to 10 and 0 to 3.
        double a = forward ? from : to;
        double b = forward ? to : from;
        if (!closed) {
            add_range(std::max(low, std::min(a, b)), std::min(high, std::max(a, b)));
        } else if (a < b) {
            add_range(a, b);
        } else {
            add_range(a, high);
            add_range(low, b);
        }
    };
    // A measure of the parameters' magnitude; the tolerances of 1e-9 below are relative to it, so
    // they work for large and small knot values alike.
    const double size = std::max(std::fabs(high), std::fabs(low)) + (high - low);
    bool placed = false;
    if (ends.same_vertex) {
        add_range(low, high);
        placed = true;
    } else if (ends.parameters && context.stored_parameters) {
        // The edge's range in the curve's parameter, then in the B-spline's; kept when its start lies
        // on the start vertex (within a thousandth of the curve's size).
        auto [p0, p1] = *ends.parameters;
        // Each reversal negates the range and swaps its ends. An edge range of 2 to 5 becomes -5
        // to -2 for a reversed edge, and 2 to 5 again when the curve is reversed as well.
        double a = ends.forward ? p0 : -p1;
        double b = ends.forward ? p1 : -p0;
        if (!curve_forward) {
            const double na = -b;
            b = -a;
            a = na;
        }
        // A closed curve's range may lie whole periods away and is shifted so that it starts
        // inside the B-spline's own. For 0 to 10, the range 12 to 15 becomes 2 to 5, and -2 to 3
        // becomes 8 to 13, which is split at the seam below.
        if (closed && (a < low - 1e-9 * size || b > high + 1e-9 * size)) {
            const double period = high - low;
            const double shift = std::floor((a - low) / period) * period;
            a -= shift;
            b -= shift;
        }
        if (b > a && a >= low - 1e-9 * size && (closed || b <= high + 1e-9 * size)) {
            const Point3 first = nurbs_point_at(c, forward ? a : b);
            double extent = 0.0;
            for (const Point3& p : c.control_points)
                extent = std::max(extent, vector3_length(p - c.control_points.front()));
            // The size is the largest distance from the first control point to another. The lower
            // limit keeps the tolerance above zero when all points coincide, and without a start
            // point the range is accepted unchecked.
            if (!ends.start || vector3_length(first - *ends.start) <= 1e-3 * std::max(extent, 1e-12)) {
                if (!closed || b <= high) {
                    add_range(std::max(a, low), std::min(b, high));
                } else {
                    add_range(a, high);
                    add_range(low, b - (high - low));
                }
                // When no range was left, `placed` stays false and the ends are searched for from
                // the vertices instead.
                placed = edge.range_count > 0;
            }
        }
    }
    if (!placed) {
        if (ends.start && ends.end) {
            // The budget is charged for both searches before they run. When it doesn't suffice,
            // the edge counts as not read and the budget is left as it was, so a later edge with a
            // cheaper curve may still fit.
            const std::uint64_t work = 2 * nearest_parameter_work(c);
            if (work > context.spline_work) return std::nullopt;
            context.spline_work -= work;
            // Vertices and control points are both still in the body's own coordinates here;
            // transforming the curve earlier would make these distances meaningless.
            add_piece(nearest_parameter(c, *ends.start), nearest_parameter(c, *ends.end));
        } else {
            add_range(low, high);
        }
    }
    // Happens, for example, when both ends of an open curve are nearest to the same parameter.
    if (edge.range_count == 0) return std::nullopt;
    // Moving the control points moves the whole curve by the same transform, so knots, weights and
    // the ranges found above remain valid.
    for (Point3& p : c.control_points)
        p = placed_point(context.transform, p);
    edge.curve = std::move(c);
    return edge;
}

}  // namespace

AcisEdgeCounts acis_for_each_edge(const AcisModel& model, const std::function<bool(const AcisEdge&)>& visit) {
    // Each call of this overload starts with a full budget. To limit several models together, the
    // other overload takes one variable that its calls reduce in turn.
    std::uint64_t spline_work = ACIS_SPLINE_WORK;
    return acis_for_each_edge(model, visit, spline_work);
}

AcisEdgeCounts acis_for_each_edge(const AcisModel& model, const std::function<bool(const AcisEdge&)>& visit,
                                  std::uint64_t& spline_work) {
    AcisEdgeCounts counts;
    const AcisRecordTable table(model);
    EdgeContext context{
        model, table, acis_model_transform(model), acis_version_number(model) >= 700, spline_work, {}, {}};
    for (const AcisRecord& record : model.records) {
        if (acis_base_name(record.type_name) != "edge") continue;
        // Fields: 1 start vertex, 2 its parameter, 3 end vertex, 4 its parameter, 6 the curve, 7 the
        // sense.
        const auto start_vertex = pointer_field(record, 1);
        const auto end_vertex = pointer_field(record, 3);
        const auto curve_pointer = pointer_field(record, 6);
        const AcisRecord* curve = curve_pointer ? table.at(*curve_pointer) : nullptr;
        // Covers a missing or null curve pointer as well as one that names no record.
        if (curve == nullptr) {
            ++counts.without_curve;
            continue;
        }
        EdgeEnds ends;
        ends.forward = !keyword_field_is(record, 7, "reversed");
        if (start_vertex) ends.start = vertex_point(context, *start_vertex);
        if (end_vertex) ends.end = vertex_point(context, *end_vertex);
        // Compares the pointers and not the points: two vertices at one place are not a closed
        // edge here. The test for 0 or more keeps two null pointers from passing as a shared
        // vertex.
        ends.same_vertex = start_vertex && end_vertex && *start_vertex == *end_vertex && *start_vertex >= 0;
        const auto p0 = number_field(record, 2);
        const auto p1 = number_field(record, 4);
        if (p0 && p1 && std::isfinite(*p0) && std::isfinite(*p1) && *p1 > *p0)
            ends.parameters = std::array<double, 2>{*p0, *p1};

        std::optional<AcisEdge> edge;
        const std::string_view kind = curve->type_name;
        if (kind.starts_with("straight")) {
            if (!ends.start || !ends.end) {
                ++counts.not_read;
                continue;
            }
            // A straight edge whose ends coincide has no length, so it is counted with the edges
            // that have no curve and not as a failure to read.
            if (ends.same_vertex || *ends.start == *ends.end) {
                ++counts.without_curve;
                continue;
            }
            edge = AcisLineEdge{placed_point(context.transform, *ends.start),
                                placed_point(context.transform, *ends.end)};
        } else if (kind.starts_with("ellipse")) {
            edge = ellipse_edge(context, *curve, ends);
        } else if (kind.starts_with("intcurve")) {
            edge = spline_edge(context, *curve, ends);
        } else if (kind.starts_with("degenerate")) {
            ++counts.without_curve;
            continue;
        }
        // Reached without an edge when a reader refused its curve or when the curve's kind is none
        // of those above.
        if (!edge) {
            ++counts.not_read;
            continue;
        }
        // The edge is counted before the visitor sees it, so the one at which the visitor stops is
        // included, while the edges after it appear in no count.
        ++counts.drawn;
        if (!visit(*edge)) break;
    }
    return counts;
}

}  // namespace cad
