/*
 * Checks how UTF-8 text is measured in display cells and how it is cut, either to a number of
 * cells or to a number of bytes. The three table-driven tests share the same rules: a character is
 * kept whole or dropped, and each byte that is not part of valid UTF-8 counts as a unit of its
 * own. Both cutting tests use one case type, with the limit read in different units.
 */
#include "platform/text_cells.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace std::string_view_literals;

struct CellsCase {
    const char* name;
    std::string_view text;
    int cells;
};

class DisplayCells : public testing::TestWithParam<CellsCase> {};

TEST_P(DisplayCells, Counts) {
    EXPECT_EQ(displayCells(GetParam().text), GetParam().cells);
}

// Wide characters take two cells, so the mixed row is 3 + 6 + 5 = 14, and a combining mark adds
// none. Malformed sequences count one cell per byte: the surrogate gives 3 and the value past
// U+10FFFF gives 4. The 8-byte view holds two whole characters and two stray bytes, hence 4 + 2 =
// 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCells,
    testing::Values(
        CellsCase{"empty", ""sv, 0}, CellsCase{"ascii", "Name: 01"sv, 8},
        CellsCase{"id_card_word", "身份证"sv, 6}, CellsCase{"mixed", "ID:身份证 No.1"sv, 14},
        CellsCase{"hiragana_katakana", "ひらカナ"sv, 8}, CellsCase{"hangul", "한국"sv, 4},
        CellsCase{"cjk_space_and_punctuation", "\u3000。"sv, 4},
        CellsCase{"fullwidth_forms", "ＡＢ￥"sv, 6}, CellsCase{"halfwidth_katakana", "ｱｲ"sv, 2},
        CellsCase{"cjk_extension_b", "𠀀"sv, 2}, CellsCase{"emoji", "😀"sv, 2},
        CellsCase{"latin_accented", "é"sv, 1}, CellsCase{"combining_mark", "e\u0301"sv, 1},
        CellsCase{"lone_continuation_byte", "\x80"sv, 1},
        CellsCase{"invalid_lead_byte", "a\xFF!"sv, 3}, CellsCase{"overlong_slash", "\xC0\xAF"sv, 2},
        CellsCase{"surrogate", "\xED\xA0\x80"sv, 3},
        CellsCase{"past_u10ffff", "\xF4\x90\x80\x80"sv, 4},
        CellsCase{"truncated_at_end", "ab\xE8\xBA"sv, 4},
        // 身份 then the first two bytes of 证: what follows in memory must not be read.
        CellsCase{"cut_view_does_not_peek", std::string_view("身份证", 8), 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct TruncateCase {
    const char* name;
    std::string_view text;
    // Cells for TruncateToCells, bytes for TruncateUtf8Bytes.
    int limit;
    std::string_view expected;
};

class TruncateToCells : public testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateToCells, KeepsWholeCharacters) {
    const TruncateCase& c = GetParam();
    EXPECT_EQ(truncateToCells(c.text, c.limit), c.expected);
}

// With a limit of 5, two wide characters use 4 cells and a third would need 6, so one cell stays
// unused. A combining mark needs no cell, so it stays with its base even when the limit is already
// reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateToCells,
    testing::Values(TruncateCase{"fits_whole", "abc"sv, 5, "abc"sv},
                    TruncateCase{"ascii_cut", "abcdef"sv, 3, "abc"sv},
                    TruncateCase{"wide_not_halved", "身份证"sv, 5, "身份"sv},
                    TruncateCase{"wide_exact", "身份证"sv, 4, "身份"sv},
                    TruncateCase{"nothing_fits", "身"sv, 1, ""sv},
                    TruncateCase{"mixed", "ID身份证"sv, 5, "ID身"sv},
                    TruncateCase{"mark_stays_with_base", "e\u0301x"sv, 1, "e\u0301"sv},
                    TruncateCase{"invalid_byte_is_one_cell", "a\xFF身"sv, 3, "a\xFF"sv}),
    [](const auto& info) { return std::string(info.param.name); });

class TruncateUtf8Bytes : public testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateUtf8Bytes, NeverSplitsACharacter) {
    const TruncateCase& c = GetParam();
    EXPECT_EQ(truncateUtf8Bytes(c.text, static_cast<std::size_t>(c.limit)), c.expected);
}

// Each Chinese character here has 3 bytes, so a limit of 8 keeps 6. The emoji needs 4 bytes after
// the 1 for a, 5 in total, and is dropped at limit 4. An incomplete sequence may be cut between
// its bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateUtf8Bytes,
    testing::Values(TruncateCase{"fits_whole", "身份证"sv, 9, "身份证"sv},
                    TruncateCase{"cut_inside_character", "身份证"sv, 8, "身份"sv},
                    TruncateCase{"cut_on_boundary", "身份证"sv, 6, "身份"sv},
                    TruncateCase{"ascii", "abc"sv, 2, "ab"sv},
                    TruncateCase{"four_byte_character", "a😀"sv, 4, "a"sv},
                    TruncateCase{"zero", "abc"sv, 0, ""sv},
                    TruncateCase{"invalid_bytes_cut_singly", "ab\xE8\xBA"sv, 3, "ab\xE8"sv}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
