/*
 * Answers keyword searches over the records of a drawing's search index and reads the wire
 * numbers, attributes and extended data of block references. Record texts are lower-cased once
 * into one shared byte buffer; from it the trimmed texts and aliases are derived as offset and
 * length slices, which stay valid when the buffer grows. A query is split into sorted lower-case
 * terms, compared with these slices under a kind filter, and its hits are ordered with exact ones
 * first. The slices run parallel to the index's records, so they must be built again after the
 * records change and before the next query.
 */
#include "core/search/drawing_search.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"

namespace cad {

namespace {

// White space parts query terms, unlike in wire-number lists: "A 1" is two terms here but a single
// wire number for is_list_separator. 0xFF0C and 0xFF1B are the full-width comma and semicolon.
bool is_query_separator(char32_t cp) {
    return cp == U',' || cp == U';' || cp == 0xFF0C || cp == 0xFF1B || platform::is_white_space(cp);
}

// Apart from the two special filters, a filter is the numeric value of the one kind it lets
// through, so no kind may share a value with SEARCH_FILTER_ALL or SEARCH_FILTER_TEXTS.
bool accepts(std::uint8_t filter, SearchRecordKind kind) {
    if (filter == SEARCH_FILTER_ALL) return true;
    if (filter == SEARCH_FILTER_TEXTS) {
        return kind == SearchRecordKind::Text || kind == SearchRecordKind::Mtext ||
               kind == SearchRecordKind::Attribute;
    }
    return static_cast<std::uint8_t>(kind) == filter;
}

// A binary search, so `terms` must be sorted bytewise as split_query_terms leaves them; the text
// must already be lower-cased.
bool is_term(const std::vector<std::string>& terms, std::string_view text) {
    return std::binary_search(terms.begin(), terms.end(), text);
}

// Needs no order among the terms, but an empty term would match any text; next_query_term hands
// out none. With no terms at all the answer is false, so a caller that wants "everything" must
// test for that itself.
bool contains_term(const std::vector<std::string>& terms, std::string_view text) {
    for (const std::string& term : terms) {
        if (text.find(term) != std::string_view::npos) return true;
    }
    return false;
}

// Sorts hits by (not exact, kind, lower-cased text, key), keeping index order among equals.
void sort_hits(std::vector<std::size_t>& hits, const DrawingSearchIndex& index, const SearchQueryTexts& texts,
               const std::vector<std::string>& terms, const std::vector<QueryTextSlice>& exact_basis) {
    // Indexed by record, not by position among the hits, so the comparison can look up a record
    // number directly and need not repeat the term search for each pair.
    std::vector<std::uint8_t> inexact(index.records.size(), 0);
    for (const std::size_t hit : hits)
        inexact[hit] = is_term(terms, texts.text(exact_basis[hit])) ? 0 : 1;
    // The hits arrive in ascending record order, and the stable sort keeps it where kind, text and
    // key are all equal, which makes the result repeatable.
    std::stable_sort(hits.begin(), hits.end(), [&](std::size_t a, std::size_t b) {
        if (inexact[a] != inexact[b]) return inexact[a] < inexact[b];
        const SearchRecord& ra = index.records[a];
        const SearchRecord& rb = index.records[b];
        if (ra.kind != rb.kind) return ra.kind < rb.kind;
        if (const int c = texts.text(texts.lowered[a]).compare(texts.text(texts.lowered[b])); c != 0)
            return c < 0;
        return ra.key < rb.key;
    });
}

// The brackets stripped from both ends of a wire-number list.
bool is_list_bracket(char32_t cp) {
    return cp == U'(' || cp == U')' || cp == 0xFF08 || cp == 0xFF09;
}

bool is_list_separator(char32_t cp) {
    return cp == U',' || cp == 0xFF0C || cp == U';' || cp == 0xFF1B || cp == U'\r' || cp == U'\n';
}

// The length of the bracket ending `text` (1 or 3 bytes), or 0.
std::size_t trailing_bracket_length(std::string_view text) {
    // Looks at the raw bytes from the end, since UTF-8 is awkward to decode backwards. An ASCII
    // bracket byte cannot be part of a longer UTF-8 sequence, so testing the last byte alone is
    // enough.
    if (!text.empty() && (text.back() == '(' || text.back() == ')')) return 1;
    if (text.ends_with("\xEF\xBC\x88") || text.ends_with("\xEF\xBC\x89")) return 3;
    return 0;
}

// The tag groups of a wire-number attribute, in the order they are tried.
constexpr std::string_view TAG_LINE = "\xE7\xBA\xBF\xE5\x8F\xB7";                   // 线号
constexpr std::string_view TAG_LEFT = "\xE5\xB7\xA6\xE7\xBA\xBF\xE5\x8F\xB7";       // 左线号
constexpr std::string_view TAG_RIGHT = "\xE5\x8F\xB3\xE7\xBA\xBF\xE5\x8F\xB7";      // 右线号
constexpr std::string_view TAG_CONTAINED = "\xE5\x90\xAB\xE7\xBA\xBF\xE5\x8F\xB7";  // 含线号

// The tags read for the wire numbers a block reference lists, in this order.
constexpr std::array<std::string_view, 4> TAGGED_WIRE_NUMBER_TAGS{TAG_LINE, TAG_CONTAINED, TAG_LEFT,
                                                                  TAG_RIGHT};

}  // namespace

std::string_view search_record_kind_name(SearchRecordKind kind) {
    switch (kind) {
        case SearchRecordKind::Wire:
            return "wire";
        case SearchRecordKind::Baseline:
            return "baseline";
        case SearchRecordKind::Circuit:
            return "circuit";
        case SearchRecordKind::Sheath:
            return "sheath";
        case SearchRecordKind::Clip:
            return "clip";
        case SearchRecordKind::Text:
            return "text";
        case SearchRecordKind::Mtext:
            return "mtext";
        case SearchRecordKind::Attribute:
            return "attribute";
        case SearchRecordKind::Annotation:
            return "annotation";
    }
    // Reached only by a value outside the cases above; it is named like an annotation, and
    // search_kind_code falls back to the matching 9.
    return "annotation";
}

// The codes are written out case by case, so reordering the enumerators leaves them unchanged.
// They are a different numbering from the kind values that accepts compares with a filter.
std::uint32_t search_kind_code(SearchRecordKind kind) {
    switch (kind) {
        case SearchRecordKind::Text:
            return 1;
        case SearchRecordKind::Mtext:
            return 2;
        case SearchRecordKind::Attribute:
            return 3;
        case SearchRecordKind::Wire:
            return 4;
        case SearchRecordKind::Baseline:
            return 5;
        case SearchRecordKind::Circuit:
            return 6;
        case SearchRecordKind::Sheath:
            return 7;
        case SearchRecordKind::Clip:
            return 8;
        case SearchRecordKind::Annotation:
            return 9;
    }
    return 9;
}

// Without a wire part the result is one shared empty part, so readers need no presence test.
// Otherwise it refers into the record and lasts only as long as the record keeps that part.
const WireRecordPart& SearchRecord::wire_part() const {
    static const WireRecordPart EMPTY;
    return wire ? *wire : EMPTY;
}

// The first call creates the part and later ones return the same one, so it can be filled in
// steps. For reading use wire_part, because this call leaves an empty part behind on a record that
// had none.
WireRecordPart& SearchRecord::wire_part_to_fill() {
    return wire ? *wire : wire.emplace();
}

// Empty both for a record without a wire part and for one whose wire part has no anchor terminal.
std::optional<BoundingBox> SearchRecord::anchor_box() const {
    if (wire && wire->anchor_terminal) return wire->anchor_terminal->bounds;
    return std::nullopt;
}

// The record's own text comes first, then the further aliases in stored order. One that equals the
// text is not dropped here, while query_texts_piece skips it.
std::vector<std::string> SearchRecord::alias_list() const {
    std::vector<std::string> list;
    list.reserve(alias_count());
    list.push_back(text);
    for (std::size_t i = 0; i < more.alias_count(); ++i)
        list.emplace_back(more.alias(i));
    return list;
}

DrawingSearchIndex drawing_search_index_empty() {
    return DrawingSearchIndex{};
}

// The map holds positions, so it must be rebuilt whenever records are added, removed or reordered.
// The key sizes are summed first to reserve the space in one go. When two records share a key the
// later one wins, and positions must fit in 32 bits.
void rebuild_record_index(DrawingSearchIndex& index) {
    index.record_index.clear();
    std::size_t key_bytes = 0;
    for (const SearchRecord& record : index.records)
        key_bytes += record.key.size();
    index.record_index.reserve(index.records.size(), key_bytes);
    for (std::size_t i = 0; i < index.records.size(); ++i)
        index.record_index.insert_or_assign(index.records[i].key, static_cast<std::uint32_t>(i));
}

namespace {

// Hands each wire number of a list to `take` in order, until it returns false.
template <class Take>
void visit_wire_numbers(std::string_view text, Take take) {
    // Outer white space goes first so that brackets stand at the very ends. They are stripped in
    // runs and need not pair up: "((W1, W2)" gives "W1" and "W2". A space between two opening
    // brackets ends the run, so the second one stays in the piece.
    std::string_view rest = platform::trim_white_space(text);
    while (!rest.empty()) {
        std::size_t next = 0;
        if (!is_list_bracket(platform::utf8_next(rest, next))) break;
        rest.remove_prefix(next);
    }
    while (const std::size_t length = trailing_bracket_length(rest))
        rest.remove_suffix(length);
    std::size_t start = 0;
    std::size_t pos = 0;
    // False once `take` has had enough.
    const auto take_piece = [&](std::size_t end) {
        // An empty piece is skipped and counts as "go on", so "W1,,W2" gives two numbers and
        // `take` is not called with an empty text.
        const std::string_view piece = platform::trim_white_space(rest.substr(start, end - start));
        return piece.empty() || take(piece);
    };
    // `at` is where the separator begins and `pos` where it ends, so a three-byte full-width comma
    // is left out of both neighbouring pieces.
    while (pos < rest.size()) {
        const std::size_t at = pos;
        if (is_list_separator(platform::utf8_next(rest, pos))) {
            if (!take_piece(at)) return;
            start = pos;
        }
    }
    // The last piece has no separator after it and would be lost without this call; its answer no
    // longer matters.
    take_piece(rest.size());
}

// Compares whole pieces and case-sensitively: "W1" is not found in "W10,w1". The visit has to stop
// at the match, because the next piece would overwrite `found`.
bool lists_wire_number(std::string_view text, std::string_view wire_number) {
    bool found = false;
    visit_wire_numbers(text, [&](std::string_view piece) {
        found = piece == wire_number;
        return !found;
    });
    return found;
}

}  // namespace

// Order, letter case and duplicates are kept: "W1;W1" gives two entries.
std::vector<std::string> split_wire_numbers(std::string_view text) {
    std::vector<std::string> pieces;
    visit_wire_numbers(text, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
    return pieces;
}

// Finds the one visible attribute that lists the wire number, trying the tag groups in order. Left
// and right tags form one group, so a number listed under both is ambiguous. Tags must match
// exactly here, whereas next_tagged_wire_number trims them and ignores ASCII case.
std::optional<WireNumberSource> read_wire_number_attributes(const Insert& insert,
                                                            std::string_view wire_number) {
    static constexpr std::array<std::array<std::string_view, 2>, 3> GROUPS{{
        {TAG_LINE, TAG_LINE},
        {TAG_LEFT, TAG_RIGHT},
        {TAG_CONTAINED, TAG_CONTAINED},
    }};
    for (const auto& group : GROUPS) {
        const Attribute* found = nullptr;
        std::size_t matches = 0;
        for (const Attribute& attribute : insert.attributes) {
            if (attribute.invisible) continue;
            if (attribute.tag != group[0] && attribute.tag != group[1]) continue;
            if (!lists_wire_number(attribute.text.value, wire_number)) continue;
            found = &attribute;
            ++matches;
        }
        // Two matches in a group end the search with no result; later groups are not asked to
        // settle it. Only a group without a match passes on to the next one.
        if (matches > 1) return std::nullopt;
        if (matches == 1) {
            WireNumberSource source;
            source.attribute_tag = found->tag;
            source.block_name = insert.block_name;
            source.source_kind = "attrib";
            source.attribute_handle = found->common.handle;
            source.block_handle = insert.common.handle;
            return source;
        }
    }
    return std::nullopt;
}

// The first group of the application, by name without regard to ASCII case, decides alone, and in
// it the first text item. If that text is blank the result is empty, even when later items or a
// second group of the same name hold text.
std::optional<std::string> xdata_first_text(const EntityCommon& common, std::string_view application) {
    for (const XDataApplicationView group : common.extras->extended_data.applications()) {
        if (!platform::eq_ignore_ascii_case(group.name, application)) continue;
        for (const XDataItem& item : group.items) {
            if (item.kind != XDataItemKind::Text) continue;
            const std::string* value = item.as_text();
            if (value == nullptr) return std::nullopt;
            const std::string_view trimmed = platform::trim_white_space(*value);
            if (trimmed.empty()) return std::nullopt;
            return std::string(trimmed);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The group name is trimmed before it becomes part of the key, so " A " and "A" of one owner are
// the same group. A blank name adds nothing, and the member is stored as given.
void add_group_member(WireGroupMap& groups, Handle owner, std::string_view group, std::string_view member) {
    const std::string_view trimmed = platform::trim_white_space(group);
    if (trimmed.empty()) return;
    groups[{owner, std::string(trimmed)}].emplace(member);
}

// Call it repeatedly with the same reference and cursor, which carries the position between calls.
// With "W1,W2" under the first tag and "W3" under the second, a new cursor yields W1, W2, W3 and
// then nothing, also on further calls. Invisible attributes are read too.
std::optional<std::string> next_tagged_wire_number(const Insert& insert, TaggedWireNumbers& cursor) {
    // A loop rather than a single test, because a tag whose attribute is missing, blank or only
    // separators leaves no pieces and the next tag must be tried.
    while (cursor.piece >= cursor.pieces.size()) {
        if (cursor.tag >= TAGGED_WIRE_NUMBER_TAGS.size()) return std::nullopt;
        const std::string_view tag = TAGGED_WIRE_NUMBER_TAGS[cursor.tag++];
        cursor.pieces.clear();
        cursor.piece = 0;
        for (const Attribute& attribute : insert.attributes) {
            if (!platform::eq_ignore_ascii_case(platform::trim_white_space(attribute.tag), tag)) continue;
            if (!platform::trim_white_space(attribute.text.value).empty())
                cursor.pieces = split_wire_numbers(attribute.text.value);
            // Only the first attribute with this tag counts, even when it is blank.
            break;
        }
    }
    return cursor.pieces[cursor.piece++];
}

// Appends one slice per record after those already held, so it can be called for successive
// batches; the batches must follow index order for `lowered[i]` to belong to record i.
void lower_record_texts(const std::vector<SearchRecord>& records, SearchQueryTexts& texts) {
    std::size_t bytes = texts.bytes.size();
    for (const SearchRecord& record : records)
        bytes += record.text.size();
    texts.bytes.reserve(bytes);
    texts.lowered.reserve(texts.lowered.size() + records.size());
    for (const SearchRecord& record : records) {
        const std::size_t offset = texts.bytes.size();
        platform::append_lower(texts.bytes, record.text);
        // The length is how far the buffer grew, not the size of the source text, so it stays
        // right if lower-casing changes the byte count.
        texts.lowered.push_back(QueryTextSlice{offset, texts.bytes.size() - offset});
    }
}

SearchQueryTexts search_query_texts(const DrawingSearchIndex& index) {
    SearchQueryTexts lowered;
    lower_record_texts(index.records, lowered);
    return search_query_texts(index, std::move(lowered));
}

namespace {

// What the query texts of records [begin, end) add: the bytes appended after those already held, in
// record order, and the pieces; an alias piece, and a trimmed text's piece marked `own`, lie in these
// bytes, counted from their start.
struct QueryTextsPiece {
    std::string bytes;
    std::vector<QueryTextSlice> normalised;
    // One flag per record: 1 when the slice lies in this piece's `bytes` and must be shifted on
    // joining, 0 when it points into the shared lower-cased bytes and must stay as it is.
    std::vector<std::uint8_t> own;
    std::vector<QueryTextSlice> alias_texts;
    std::vector<std::size_t> alias_ends;  // counted from the range's first alias
};

// Needs `texts.lowered` to hold a slice for each record of the range. It only reads `index` and
// `texts` and writes to `piece`, which is what lets several ranges run at the same time.
void query_texts_piece(const DrawingSearchIndex& index, const SearchQueryTexts& texts, std::size_t begin,
                       std::size_t end, QueryTextsPiece& piece) {
    piece.normalised.reserve(end - begin);
    piece.own.reserve(end - begin);
    piece.alias_ends.reserve(end - begin);
    // The last alias lower-cased and its piece: records of one kind mostly share their later
    // aliases (an attribute's tag), whose lower-cased bytes are then copied.
    std::optional<std::string_view> last_alias;
    QueryTextSlice last_lowered;
    auto append_lowered = [&](std::string_view text) {
        const std::size_t offset = piece.bytes.size();
        // No alias has been seen at first, and an empty optional equals no text, so the first
        // alias is lower-cased properly.
        if (last_alias == text) {
            // The source lies in the string being appended to; std::string::append copes with this
            // even when it has to reallocate.
            piece.bytes.append(piece.bytes, last_lowered.offset, last_lowered.length);
        } else {
            platform::append_lower(piece.bytes, text);
        }
        last_alias = text;
        last_lowered = QueryTextSlice{offset, piece.bytes.size() - offset};
        return last_lowered;
    };
    for (std::size_t i = begin; i < end; ++i) {
        const SearchRecord& record = index.records[i];
        const QueryTextSlice lowered_slice = texts.lowered[i];
        // The trimmed text: the lower-cased text itself when there is no white space to trim, else
        // looked for where the white space ends in the lower-cased one.
        const std::string_view trimmed = platform::trim_white_space(record.text);
        if (trimmed.size() == record.text.size()) {
            piece.normalised.push_back(lowered_slice);
            piece.own.push_back(0);
        } else {
            const std::string normalised = platform::to_lower(trimmed);
            const std::string_view lowered_text = texts.text(lowered_slice);
            // `trimmed` is a view into the record's text, so the pointer difference is the number
            // of white-space bytes in front. For an empty result the view may point elsewhere,
            // hence the fixed 0.
            const std::size_t lead =
                trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - record.text.data());
            // Confirms that the lower-cased whole text holds the same bytes at this place before
            // sharing them. For "  W1 " the lead is 2 and "w1" is found at 2, so no bytes are
            // added. The size test must come first, as substr throws when its start is past the
            // end.
            if (lead + normalised.size() <= lowered_text.size() &&
                lowered_text.substr(lead, normalised.size()) == normalised) {
                piece.normalised.push_back(QueryTextSlice{lowered_slice.offset + lead, normalised.size()});
                piece.own.push_back(0);
            } else {
                // The offset is taken before the bytes are appended, and is relative to this piece
                // until the join shifts it.
                piece.normalised.push_back(QueryTextSlice{piece.bytes.size(), normalised.size()});
                piece.own.push_back(1);
                piece.bytes.append(normalised);
            }
        }
        // The first alias is the text, which `lowered` holds; a later one equal to it is not repeated.
        for (std::size_t a = 0; a < record.more.alias_count(); ++a) {
            const std::string_view alias = record.more.alias(a);
            // Nothing is lost for searching, because search_query_any tests the lower-cased text
            // before the aliases.
            if (alias == record.text) continue;
            piece.alias_texts.push_back(append_lowered(alias));
        }
        // Written for records without aliases too: record i's aliases begin where those of record
        // i - 1 end, so a missing entry would shift the ones after it.
        piece.alias_ends.push_back(piece.alias_texts.size());
    }
}

}  // namespace

// Completes texts that already hold the lower-cased slices, from lower_record_texts in index
// order, and takes them over. The trimmed texts and aliases are derived anew in pieces, which are
// then joined into the one buffer.
SearchQueryTexts search_query_texts(const DrawingSearchIndex& index, SearchQueryTexts lowered,
                                    platform::WorkPool* pool) {
    SearchQueryTexts texts = std::move(lowered);
    const std::size_t count = index.records.size();
    // Gives each record a slice to read, whatever number was passed in: missing ones become empty
    // and surplus ones are cut off.
    texts.lowered.resize(count);
    texts.normalised.clear();
    texts.alias_texts.clear();
    texts.alias_ends.clear();
    std::vector<QueryTextsPiece> pieces;
    if (pool == nullptr) {
        query_texts_piece(index, texts, 0, count, pieces.emplace_back());
    } else {
        // The workers share `texts` by reference, so it must stay unchanged until all pieces are
        // back; appending starts only in the join below. The join relies on the pieces coming back
        // in range order.
        pieces = pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            QueryTextsPiece piece;
            query_texts_piece(index, texts, begin, end, piece);
            return piece;
        });
    }
    // Joined in record order: the bytes and pieces one pass over all records gives.
    std::size_t bytes = texts.bytes.size();
    std::size_t aliases = 0;
    for (const QueryTextsPiece& piece : pieces) {
        bytes += piece.bytes.size();
        aliases += piece.alias_texts.size();
    }
    texts.bytes.reserve(bytes);
    texts.normalised.reserve(count);
    texts.alias_texts.reserve(aliases);
    texts.alias_ends.reserve(count);
    for (QueryTextsPiece& piece : pieces) {
        // Both bases must be read before anything of this piece is appended. With 100 bytes and 3
        // aliases already held, an own slice at offset 5 moves to 105 and an alias end of 2
        // becomes 5.
        const std::size_t base = texts.bytes.size();
        const std::size_t alias_base = texts.alias_texts.size();
        texts.bytes.append(piece.bytes);
        for (std::size_t k = 0; k < piece.normalised.size(); ++k) {
            QueryTextSlice slice = piece.normalised[k];
            // A slice that is not the piece's own already counts from the start of the shared
            // buffer; shifting it would point it at other text.
            if (piece.own[k] != 0) slice.offset += base;
            texts.normalised.push_back(slice);
        }
        for (const QueryTextSlice& slice : piece.alias_texts)
            texts.alias_texts.push_back(QueryTextSlice{slice.offset + base, slice.length});
        for (const std::size_t alias_end : piece.alias_ends)
            texts.alias_ends.push_back(alias_base + alias_end);
        // Frees the piece as soon as it is joined, so that the copies do not all stay in memory
        // until the end.
        piece = QueryTextsPiece{};
    }
    texts.bytes.shrink_to_fit();
    texts.lowered.shrink_to_fit();
    texts.alias_texts.shrink_to_fit();
    return texts;
}

// The caller keeps `pos`, starting at 0, and calls until the result is empty. "W1; w2" gives "w1",
// then "w2", then nothing.
std::optional<std::string> next_query_term(std::string_view keyword, std::size_t& pos) {
    while (pos < keyword.size()) {
        // Skip separators, then take the piece up to the next one.
        std::size_t start = pos;
        while (start < keyword.size()) {
            std::size_t next = start;
            // Decoding moves `next`, not `start`, so the character that ends the run of separators
            // is still there for the term.
            if (!is_query_separator(platform::utf8_next(keyword, next))) break;
            start = next;
        }
        std::size_t end = start;
        while (end < keyword.size()) {
            std::size_t next = end;
            if (is_query_separator(platform::utf8_next(keyword, next))) break;
            end = next;
        }
        pos = end;
        const std::string_view piece = platform::trim_white_space(keyword.substr(start, end - start));
        // An empty piece arises when only separators are left; `pos` is then at the end and the
        // outer loop stops.
        if (!piece.empty()) return platform::to_lower(piece);
    }
    return std::nullopt;
}

// Sorting is required by the binary search in is_term, and removing duplicates spares
// contains_term repeated work: "B a b" becomes "a", "b".
std::vector<std::string> split_query_terms(std::string_view keyword) {
    std::vector<std::string> terms;
    std::size_t pos = 0;
    while (std::optional<std::string> term = next_query_term(keyword, pos))
        terms.push_back(std::move(*term));
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms;
}

// Categories 0 and 1 give the two special filters; 2 to 6 give the kind values 0 to 4, so category
// 3 lets through the kind numbered 1. The table depends on the numbering of SearchRecordKind and
// must change with it.
std::optional<std::uint8_t> search_category_filter(std::uint32_t category) {
    static constexpr std::uint8_t FILTERS[7] = {SEARCH_FILTER_ALL, SEARCH_FILTER_TEXTS, 0, 1, 2, 3, 4};
    if (category > 6) return std::nullopt;
    return FILTERS[category];
}

// Mode 0 also searches aliases and is passed on. Mode 1 wants the trimmed text to equal a term,
// and other values want it to contain one: "w1" finds " W1 " in both, but "W10" only in the
// latter. These modes keep records that share a key.
std::vector<std::size_t> search_query(const DrawingSearchIndex& index, const SearchQueryTexts& texts,
                                      std::uint8_t filter, std::string_view keyword, std::uint32_t mode) {
    const std::vector<std::string> terms = split_query_terms(keyword);
    if (mode == 0) return search_query_any(index, texts, filter, terms);
    std::vector<std::size_t> hits;
    // A keyword without terms finds nothing here, while in mode 0 it lists each record the filter
    // accepts, once per key.
    if (terms.empty()) return hits;
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        if (!accepts(filter, index.records[i].kind)) continue;
        const std::string_view text = texts.text(texts.normalised[i]);
        const bool accepted = mode == 1 ? is_term(terms, text) : contains_term(terms, text);
        if (accepted) hits.push_back(i);
    }
    sort_hits(hits, index, texts, terms, texts.normalised);
    return hits;
}

// Accepts a record when its lower-cased text or an alias contains one of the terms; a single term
// is enough. `terms` must be sorted and lower-cased, since sort_hits looks them up by binary
// search.
std::vector<std::size_t> search_query_any(const DrawingSearchIndex& index, const SearchQueryTexts& texts,
                                          std::uint8_t filter, const std::vector<std::string>& terms) {
    std::vector<std::size_t> hits;
    std::unordered_set<std::string_view> keys;
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        const SearchRecord& record = index.records[i];
        if (!accepts(filter, record.kind)) continue;
        bool accepted = terms.empty() || contains_term(terms, texts.text(texts.lowered[i]));
        // Walks the record's stretch of the flat alias list, from the previous record's end to its
        // own, and stops at the first match. Record 0 has no predecessor, so it starts at 0.
        for (std::size_t a = i == 0 ? 0 : texts.alias_ends[i - 1]; !accepted && a < texts.alias_ends[i]; ++a)
            accepted = contains_term(terms, texts.text(texts.alias_texts[a]));
        if (!accepted) continue;
        // Tested after acceptance, so a record that does not match cannot keep out a later one
        // with the same key. The first accepted record stays; the views in `keys` point into the
        // index's records.
        if (!keys.insert(record.key).second) continue;
        hits.push_back(i);
    }
    // Exactness is judged on the untrimmed text, so a record found only through an alias, or whose
    // text has white space around it, sorts behind the exact ones.
    sort_hits(hits, index, texts, terms, texts.lowered);
    return hits;
}

// Counts the run of exact hits at the front and stops at the first other one, so the hits must
// come sorted with exact ones first and `terms` must be sorted. Exact here means that the trimmed
// text equals a term.
std::size_t count_exact_term_hits(const SearchQueryTexts& texts, const std::vector<std::size_t>& hits,
                                  const std::vector<std::string>& terms) {
    std::size_t count = 0;
    for (const std::size_t hit : hits) {
        if (!is_term(terms, texts.text(texts.normalised[hit]))) break;
        ++count;
    }
    return count;
}

}  // namespace cad
