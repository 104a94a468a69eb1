// The page finder on generated scenes of known answer, the detector's two slots, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/document_detector.h"
#include "analysis/packed_picture.h"
#include "tools/scenegen/scene.h"

namespace kv::analysis {
namespace {

using scenegen::Desk;
using scenegen::DocumentKind;
using scenegen::SceneOptions;

// Small frames keep the run short; the finder works the same at any size.
const cv::Size kFrame(960, 540);

struct SceneCase {
    std::string name;
    SceneOptions options;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

SceneOptions scene(std::uint64_t seed, Desk desk, int count, std::vector<DocumentKind> kinds = {}) {
    SceneOptions o;
    o.seed = seed;
    o.size = kFrame;
    o.desk = desk;
    o.documentCount = count;
    o.kinds = std::move(kinds);
    return o;
}

// A scene of the quality benchmark's set, or of another set it generates, as it is rendered
// there: at full size.
SceneOptions qualitySetScene(int index, std::uint64_t seed = scenegen::kQualitySetSeed) {
    return scenegen::sceneSet(index + 1, seed)[static_cast<std::size_t>(index)];
}

SceneOptions with(SceneOptions o, bool SceneOptions::*flag) {
    o.*flag = true;
    return o;
}

SceneOptions atSize(SceneOptions o, cv::Size size) {
    o.size = size;
    return o;
}

class FindsEveryDocument : public testing::TestWithParam<SceneCase> {};

TEST_P(FindsEveryDocument, WithinTolerance) {
    const auto s = scenegen::renderScene(GetParam().options);
    ASSERT_FALSE(s.documents.empty());
    const auto found = findDocuments(s.image, 128);
    EXPECT_EQ(found.size(), s.documents.size());
    for (const auto& truth : s.documents) {
        double best = 0;
        for (const auto& q : found) best = std::max(best, jaccard(truth.quad, q, s.image.size()));
        EXPECT_GT(best, 0.95) << scenegen::kindName(truth.kind);
    }
}

const SceneCase kScenes[] = {
    {"page_on_wood", scene(11, Desk::Wood, 1, {DocumentKind::TextPage})},
    {"form_on_cloth", scene(12, Desk::Cloth, 1, {DocumentKind::Form})},
    {"receipt_on_dark_desk", scene(13, Desk::Dark, 1, {DocumentKind::Receipt})},
    {"card_on_wood", scene(14, Desk::Wood, 1, {DocumentKind::IdCard})},
    {"book_spread_on_dark_desk", scene(15, Desk::Dark, 1, {DocumentKind::BookSpread})},
    {"white_page_on_light_grey_desk", scene(16, Desk::PlainLightGrey, 1, {DocumentKind::TextPage})},
    {"three_documents_side_by_side",
     scene(17, Desk::Wood, 3,
           {DocumentKind::TextPage, DocumentKind::IdCard, DocumentKind::Receipt})},
    {"two_documents_on_cloth", scene(18, Desk::Cloth, 2)},
    {"page_under_a_light_gradient", with(scene(19, Desk::Wood, 1), &SceneOptions::lightGradient)},
    {"page_with_cast_shadows", with(scene(20, Desk::Dark, 1), &SceneOptions::shadows)},
    {"page_held_by_fingers",
     with(scene(21, Desk::Cloth, 1, {DocumentKind::Form}), &SceneOptions::occlusion)},
    {"page_cut_by_the_frame", with(scene(22, Desk::Wood, 1), &SceneOptions::cutByFrame)},
    {"noisy_blurred_camera",
     with(with(with(scene(23, Desk::Cloth, 1), &SceneOptions::noise), &SceneOptions::blur),
          &SceneOptions::jpeg)},
    // Hard conditions the edge proposals are for.
    {"page_on_light_grey_under_shadows",
     with(scene(4821, Desk::PlainLightGrey, 1), &SceneOptions::shadows)},
    {"held_page_on_light_grey",
     with(scene(6115, Desk::PlainLightGrey, 1), &SceneOptions::occlusion)},
    // A patch of light around the page, closed by the frame, outlines at the reduced size but its
    // soft edge does not hold on the full picture; it must not hide the page inside it.
    {"page_in_a_patch_of_light_on_light_grey_at_full_size", qualitySetScene(378)},
    // A pale page cut by the frame across a corner, turned too far for its sides to pair with the
    // frame's edges, the desk model taking it for desk: its two sides meet in the picture and run
    // into the frame, which closes it.
    {"pale_page_cut_across_a_corner_at_full_size", qualitySetScene(263)},
    // One end of a document shows no line: a pale card's top against a patch of light, the end
    // of a card and of a receipt under the fingers holding it. Each is closed where its sides end.
    {"pale_card_against_a_patch_of_light_4_3", atSize(qualitySetScene(333), {3648, 2736})},
    {"card_held_by_its_end_4_3", atSize(qualitySetScene(605), {3648, 2736})},
    {"receipt_held_by_its_end_on_a_dark_desk_4_3", atSize(qualitySetScene(339), {3648, 2736})},
    // A receipt in a dim corner of a light desk, its side in line with a scrap of the desk's grain
    // by the frame's far edge: that makes no line of the desk's of it.
    {"receipt_in_a_dim_corner_of_a_light_desk_4_3", atSize(qualitySetScene(213), {3648, 2736})},
    // A page cut by the frame at both ends on a dark desk: its light grey, the shaded part too, is
    // no plank of the desk's.
    {"page_cut_at_both_ends_on_a_dark_desk_4_3", atSize(qualitySetScene(71), {3648, 2736})},
    {"cream_book_spread_cut_by_the_frame_on_a_dark_desk_4_3",
     atSize(qualitySetScene(599), {3648, 2736})},
    // A page the frame cuts on three sides covers a third of the border and meets three sides of
    // it, but along one stretch: no colour of the desk. Its one side of its own steps all along.
    {"page_cut_on_three_sides_on_cloth_4_3", atSize(qualitySetScene(311), {3648, 2736})},
    {"form_cut_on_three_sides_on_wood_4_3", atSize(qualitySetScene(855), {3648, 2736})},
    // The shaded half of a light desk is met along one stretch of the border too, but the light
    // shades into it; and the grey between a dotted desk's dots meets a lighter grey there.
    {"four_documents_on_a_light_desk_half_in_shade", qualitySetScene(1193)},
    {"page_on_dots_under_a_light_falloff", qualitySetScene(132)},
    // Pages the frame cuts, clearly outlined, beside desk that the light's fall-off makes differ
    // from the desk model: a hand beside a sleeve differs far more.
    {"page_cut_at_a_corner_beside_a_dim_desk", qualitySetScene(103)},
    {"page_cut_on_two_sides_on_cloth_4_3", atSize(qualitySetScene(231), {3648, 2736})},
    // A patch of light closed by the frame passes for a page on the desk model's word alone, but
    // does not hold on the full picture: the page in it is found by its edges.
    {"page_in_a_patch_of_light_closed_by_the_frame", qualitySetScene(178, 424242)},
    // A pale card on a light desk shows its band and little print beside it: the card is found
    // by its band and its faint edges.
    {"pale_card_shown_by_its_band_on_a_light_desk_4_3", atSize(qualitySetScene(133), {3648, 2736})},
    {"page_cut_by_the_frame_on_dark_desk",
     with(scene(5530, Desk::Dark, 1), &SceneOptions::cutByFrame)},
    // Objects across the outline (a pen, fingers): the region is not a clean quadrilateral and
    // its edge is broken, which must not cost the page.
    {"held_receipt_on_wood",
     with(scene(7311, Desk::Wood, 1, {DocumentKind::Receipt}), &SceneOptions::occlusion)},
    {"held_form_on_light_grey",
     with(scene(7312, Desk::PlainLightGrey, 1, {DocumentKind::Form}), &SceneOptions::occlusion)},
    // A page cut by the frame covers much of the border, where the desk is learnt from.
    {"page_cut_by_the_frame_on_light_grey_under_uneven_light",
     with(with(with(scene(1218353294934968270ULL, Desk::PlainLightGrey, 1),
                    &SceneOptions::lightGradient),
               &SceneOptions::noise),
          &SceneOptions::cutByFrame)},
    // Grey planks of two shades are a light desk with no busy colour: its paper-like shade stays
    // desk, or the page cut by the frame comes apart along the planks.
    {"page_cut_by_the_frame_on_grey_planks",
     with(scene(7772264460828189615ULL, Desk::Wood, 1), &SceneOptions::cutByFrame)},
    // The light's fall-off learnt where the page lies makes it desk-coloured; its three sides
    // are clear straight edges.
    {"page_cut_by_the_frame_into_the_light_on_light_grey",
     with(with(with(scene(66273479917944302ULL, Desk::PlainLightGrey, 1),
                    &SceneOptions::lightGradient),
               &SceneOptions::jpeg),
          &SceneOptions::cutByFrame)},
    // The form is outlined clearly; the pale card beside it shows in the desk model as its print
    // alone, which no outline explains.
    {"pale_card_beside_a_form_on_light_grey",
     scene(126, Desk::PlainLightGrey, 2, {DocumentKind::Form, DocumentKind::IdCard})},
    // The frame cuts the photo on the spread where it cuts the spread: the photo is still
    // printed on it, and does not take its place.
    {"book_spread_cut_by_the_frame_through_its_photo",
     with(scene(158, Desk::PlainLightGrey, 1, {DocumentKind::BookSpread}),
          &SceneOptions::cutByFrame)},
    {"noisy_page_cut_by_the_frame_on_light_grey",
     with(with(scene(10092906400297031472ULL, Desk::PlainLightGrey, 1), &SceneOptions::noise),
          &SceneOptions::cutByFrame)},
    // Fingers reaching in from the frame join the page to it; the page's own side wins.
    {"page_held_from_the_frame_on_cloth",
     with(scene(13394136778315622729ULL, Desk::Cloth, 1), &SceneOptions::occlusion)},
    // Its top and bottom edges a pixel or two inside the frame, its side under a hand.
    {"held_page_filling_the_frame_height_on_cloth",
     with(with(with(scene(9592006354054296331ULL, Desk::Cloth, 1), &SceneOptions::noise),
               &SceneOptions::jpeg),
          &SceneOptions::occlusion)},
    // A hand reaching in from the frame joins the document it holds into one region; without the
    // skin, the document is whole again.
    {"held_receipt_on_a_dark_desk",
     with(with(scene(4438334839242843828ULL, Desk::Dark, 1), &SceneOptions::noise),
          &SceneOptions::occlusion)},
    {"held_page_on_light_grey_from_the_side",
     with(scene(15547288623512275088ULL, Desk::PlainLightGrey, 1), &SceneOptions::occlusion)},
    // A finger lying across a held card is long, thin and skin-coloured: no second document.
    {"card_under_a_finger_on_light_grey_full_hd",
     atSize(with(scene(12391216414639317560ULL, Desk::PlainLightGrey, 1), &SceneOptions::occlusion),
            {1920, 1080})},
    {"two_held_documents_on_cloth",
     with(with(scene(4708332857160828160ULL, Desk::Cloth, 2), &SceneOptions::jpeg),
          &SceneOptions::occlusion)},
    {"two_documents_on_a_dark_desk_under_shadows",
     with(scene(10669005050335675050ULL, Desk::Dark, 2), &SceneOptions::shadows)},
    // A pastel card on a pale desk: its band shows, its body hardly.
    {"pastel_card_on_light_grey", scene(42, Desk::PlainLightGrey, 1, {DocumentKind::IdCard})},
    // The edge between a card's band and its body is stronger than the band's outer edge.
    {"card_with_its_band_on_light_grey",
     scene(104, Desk::PlainLightGrey, 1, {DocumentKind::IdCard})},
    // Pages outlined clearly explain all but a pastel card, which only its band shows.
    {"pastel_card_beside_clear_pages_on_light_grey_full_hd",
     atSize(with(with(scene(1386403677414586661ULL, Desk::PlainLightGrey, 4),
                      &SceneOptions::lightGradient),
                 &SceneOptions::jpeg),
            {1920, 1080})},
    // Among other documents, a pastel card whose band is joined to its print or its edge in one
    // region.
    {"card_whose_band_touches_its_print_on_light_grey",
     scene(1714633478612386410ULL, Desk::PlainLightGrey, 4)},
    // A photo on a page is clearly outlined, but it is what the page carries.
    {"page_with_a_photo_on_a_dark_desk_full_hd",
     atSize(with(scene(7398846267954355214ULL, Desk::Dark, 1), &SceneOptions::occlusion),
            {1920, 1080})},
    {"held_page_with_a_photo_on_a_patterned_desk",
     with(with(scene(2025277774896024346ULL, Desk::Patterned, 1), &SceneOptions::noise),
          &SceneOptions::occlusion)},
    {"documents_with_photos_on_light_grey_under_shadows",
     with(
         with(with(scene(12085638609302032617ULL, Desk::PlainLightGrey, 4), &SceneOptions::shadows),
              &SceneOptions::lightGradient),
         &SceneOptions::jpeg)},
    // The frame and a line of the desk close a band of desk onto the page: the page alone is the
    // document.
    {"held_page_on_a_patterned_desk_near_the_frame",
     with(with(scene(735425419640434892ULL, Desk::Patterned, 1), &SceneOptions::noise),
          &SceneOptions::occlusion)},
    {"held_book_spread_on_wood_full_hd",
     atSize(with(scene(9221082830076540057ULL, Desk::Wood, 1), &SceneOptions::occlusion),
            {1920, 1080})},
    // The frame and two documents' outer sides close around both: no third document.
    {"two_held_documents_on_a_dark_desk",
     with(with(scene(15979812507136847410ULL, Desk::Dark, 2), &SceneOptions::noise),
          &SceneOptions::occlusion)},
    // Its gutter's shading cuts a spread in two on a low-contrast desk.
    {"book_spread_on_light_grey", scene(11919840150531336848ULL, Desk::PlainLightGrey, 1)},
    // Blurred, under a light gradient, on a low-contrast desk: few sharp edge points on its sides.
    {"blurred_book_spread_on_light_grey_under_a_light_gradient_full_hd",
     atSize(with(with(scene(898379182127216003ULL, Desk::PlainLightGrey, 1),
                      &SceneOptions::lightGradient),
                 &SceneOptions::blur),
            {1920, 1080})},
    // A refined side swings the barcode end of a receipt out past the frame: a piece of the
    // receipt, not another document.
    {"receipts_beside_a_page_under_a_light_gradient_full_hd",
     atSize(with(with(with(scene(778251343875886059ULL, Desk::PlainLightGrey, 4),
                           &SceneOptions::lightGradient),
                      &SceneOptions::occlusion),
                 &SceneOptions::blur),
            {1920, 1080})},
    // Nearly as tall as the frame: its sides end a few pixels short of both of the frame's
    // edges, where a stripe of the desk runs into one of them at least.
    {"tall_book_spread_on_light_grey_under_a_shadow_full_hd",
     atSize(with(with(with(scene(9909375173898545061ULL, Desk::PlainLightGrey, 1),
                           &SceneOptions::lightGradient),
                      &SceneOptions::shadows),
                 &SceneOptions::noise),
            {1920, 1080})},
    // The print and tables of the pages make more long lines than the search takes; the short
    // sides of a receipt beside them still count, for the desk along one side of them.
    {"receipt_and_card_among_pages_on_light_grey", scene(32, Desk::PlainLightGrey, 4)},
    {"receipt_among_pages_on_light_grey", scene(33, Desk::PlainLightGrey, 4)},
    // Two forms one above the other, their sides in line: the lines through both run on past each
    // one's corners, and the outline around both, crossing the desk between them, scores better.
    {"forms_one_above_the_other_in_line_on_light_grey_full_hd",
     atSize(with(scene(7056931527126414671ULL, Desk::PlainLightGrey, 4), &SceneOptions::noise),
            {1920, 1080})},
    // The hand joins the card to the arm, the pen to the desk beyond; the card is what is left.
    {"held_card_with_a_pen_across_it",
     with(scene(177, Desk::Dark, 1, {DocumentKind::IdCard}), &SceneOptions::occlusion)},
    {"card_held_at_arms_length",
     with(scene(137, Desk::Cloth, 1, {DocumentKind::IdCard}), &SceneOptions::occlusion)},
    // Busy desks: the step across a page's side turns with the pattern.
    {"page_on_a_patterned_desk", scene(1643354676052560613ULL, Desk::Patterned, 1)},
    {"held_page_on_a_patterned_desk",
     with(with(scene(10831086191470348116ULL, Desk::Patterned, 1), &SceneOptions::noise),
          &SceneOptions::occlusion)},
    // Steps all along its sides, and its edges run on past its corners along the pattern.
    {"receipt_on_a_patterned_desk_full_hd",
     atSize(scene(14340228413260740958ULL, Desk::Patterned, 1), {1920, 1080})},
    {"page_on_a_patterned_desk_under_a_light_gradient",
     with(scene(1015592481516794022ULL, Desk::Patterned, 1), &SceneOptions::lightGradient)},
    // Each side shows in short pieces, one per stripe or dot it meets, and steps only a little
    // against the white ones.
    {"page_on_wide_stripes", scene(24, Desk::Patterned, 1, {DocumentKind::TextPage})},
    {"page_on_dots", scene(15, Desk::Patterned, 1, {DocumentKind::TextPage})},
    // Blocks of tiles closed by the grout lines are no cards: their inside is the desk's texture.
    {"page_among_tiles", scene(51, Desk::Patterned, 1, {DocumentKind::TextPage})},
    {"page_beside_a_block_of_tiles", scene(170, Desk::Patterned, 1, {DocumentKind::TextPage})},
    // Where paper meets the desk's white squares or tiles there is no edge to see; the sides
    // are judged where they can be seen.
    {"book_spread_on_light_gingham", scene(1080, Desk::Patterned, 1)},
    {"page_among_white_tiles", scene(1089, Desk::Patterned, 1)},
    // A page cut by the frame at a corner of a desk with paper's colours: the outline of its area,
    // bent where the desk's pattern joins it, is put on its edges.
    {"form_cut_at_a_corner_on_dots",
     with(scene(2009, Desk::Patterned, 1), &SceneOptions::cutByFrame)},
    {"page_cut_at_a_corner_among_tiles",
     with(scene(2088, Desk::Patterned, 1), &SceneOptions::cutByFrame)},
    // A plain area's outline, widened again from its core, lies a pixel or two off the page's
    // edges, where the tiles make the lines too broken to close it.
    {"page_nearly_as_large_as_a_tiled_desk", scene(4046, Desk::Patterned, 1)},
    {"form_among_tiles", scene(4119, Desk::Patterned, 1)},
    // A page cut at a corner of the frame passes for the light desk; its two own sides, clear all
    // along, close it with the frame's two edges.
    {"page_cut_at_a_corner_on_light_grey",
     with(scene(8163, Desk::PlainLightGrey, 1), &SceneOptions::cutByFrame)},
    {"tall_page_cut_at_a_corner_on_light_grey",
     with(scene(8291, Desk::PlainLightGrey, 1), &SceneOptions::cutByFrame)},
    // A page's edge running on into a shadow's, down to a corner of the frame, is no page there.
    {"two_pages_and_a_shadow_reaching_a_corner",
     with(scene(9217, Desk::PlainLightGrey, 2), &SceneOptions::shadows)},
    // A pale card's edge on a light desk is too faint for the edge search; the outline found on
    // its print is put on the faint edge just outside.
    {"pale_cards_on_light_grey", scene(5276, Desk::PlainLightGrey, 4)},
    {"pale_card_among_pages_on_light_grey", scene(5194, Desk::PlainLightGrey, 4)},
    // A page among the desk's white tiles passes for desk; its plain area stands out.
    {"page_among_white_tiles_under_a_shadow",
     with(with(with(scene(3520573254029995950ULL, Desk::Patterned, 1), &SceneOptions::shadows),
               &SceneOptions::noise),
          &SceneOptions::jpeg)},
    // A card on a busy desk found on its text panel alone, the photo's edge taken for a side, or
    // the band's: the card's own edges close on its proportions outside.
    {"card_on_tiles_past_its_photo", scene(12039, Desk::Patterned, 1, {DocumentKind::IdCard})},
    {"card_on_tiles_past_its_photo_and_band",
     scene(12010, Desk::Patterned, 1, {DocumentKind::IdCard})},
    {"card_among_pages_on_light_grey_under_shadows",
     with(scene(7470, Desk::PlainLightGrey, 3), &SceneOptions::shadows)},
    // A hand holding a document down from the frame joins its region; the document ends at its
    // own edge under the fingertips.
    {"card_held_down_from_the_frame",
     with(scene(9906, Desk::PlainLightGrey, 1), &SceneOptions::occlusion)},
    {"receipt_held_down_from_the_frame",
     with(scene(9725, Desk::PlainLightGrey, 1), &SceneOptions::occlusion)},
    // Fingers on a receipt among the desk's white tiles bite into its plain area.
    {"receipt_held_among_white_tiles_at_full_size", qualitySetScene(127)},
    // Fingers on a card's end, the card showing between them: its end is where it was found.
    {"card_held_at_its_end", with(scene(9095, Desk::Cloth, 1), &SceneOptions::occlusion)},
    // A card whose print has skin's colours along its side, with no hand past it.
    {"card_printed_in_skin_colours_at_full_size", qualitySetScene(658)},
    // A side run on past the document onto the desk: along the wood's grain, along a pen lying
    // across the document, onto the stripes.
    {"card_side_run_on_along_the_grain", scene(7070, Desk::Wood, 1)},
    {"receipt_side_run_on_along_a_pen", with(scene(9430, Desk::Wood, 1), &SceneOptions::occlusion)},
    {"form_side_run_on_onto_stripes", scene(6134, Desk::Patterned, 1)},
    // Two cards one above the other, the first's band in line with the second's panel: the strip
    // along both is made of their parts.
    {"cards_one_above_the_other_on_dots_at_full_size", qualitySetScene(1177)},
    // Rows of cream dots that miss the border, which shows only the blue dots and the desk
    // between them: the cream dots are desk all the same.
    {"card_on_dots_whose_rows_miss_the_border_full_hd",
     atSize(scene(16066528056844752428ULL, Desk::Patterned, 1), {1920, 1080})},
    // A patch of grain beside a receipt, outlined weakly: an outline around both does not make
    // it a document.
    {"receipt_beside_a_patch_of_grain", scene(7128, Desk::Wood, 3)},
    // A busy desk's pattern runs on past a page's corners along its sides: that is no sign of a
    // side closed in the wrong place, and the outline widened to the frame or a row of tiles
    // does not win.
    {"page_on_dots_kept_off_the_frame", scene(6700, Desk::Patterned, 1, {DocumentKind::TextPage})},
    {"pages_on_stripes_kept_off_the_frame", scene(6220, Desk::Patterned, 3)},
    {"spread_on_tiles_kept_off_a_row_of_them", scene(6061, Desk::Patterned, 1)},
    // A pale card on light grey, a line of its pattern or print just inside its margin stepping
    // as clearly as its edge: the card reaches out to its edge.
    {"pale_card_askew_out_to_its_margin",
     scene(9645, Desk::PlainLightGrey, 1, {DocumentKind::IdCard})},
    {"pale_card_square_out_to_its_margin",
     scene(9661, Desk::PlainLightGrey, 1, {DocumentKind::IdCard})},
    // A page of the desk's own colours cut by the frame passes for desk, but is one large plain
    // area out to the frame, no band of desk closed by it.
    {"receipt_among_tiles_cut_by_the_frame_at_full_size", qualitySetScene(727)},
    {"form_on_gingham_cut_by_the_frame_at_full_size", qualitySetScene(1127)},
    // A wedge of a white stripe at a corner of the frame, one of its sides a sliver, is no page
    // cut there.
    {"page_on_stripes_beside_a_white_wedge_at_a_corner_at_full_size", qualitySetScene(102)},
    // Paper lying against a desk's white stripes shows no edge there, however wide the stripes:
    // its sides are judged where they cross the coloured ones.
    {"page_across_wide_white_stripes_at_full_size", qualitySetScene(222)},
    {"receipt_across_wide_white_stripes_at_full_size", qualitySetScene(422)},
    // Orange dots on a grey that the light leaves as dark as a page lying there: that grey is
    // a colour paper takes too.
    {"page_on_dots_over_a_dim_grey_at_full_size", qualitySetScene(132)},
    // White and cream stripes, too few on the border to tell apart: their white is paper's.
    {"page_on_white_and_cream_stripes_at_full_size", qualitySetScene(787)},
    // A sleeve across a page's corner: the piece beyond it, the page's top in line with the rest,
    // is the same page.
    {"page_split_by_a_sleeve_across_its_corner_at_full_size", qualitySetScene(289)},
    // Past a document's corners the lines of its sides cross the desk's stripes and dots: steps,
    // but not its edge running on.
    {"card_on_stripes_under_a_light_gradient_at_full_size", qualitySetScene(12)},
    {"page_on_dots_held_down_by_a_hand_at_full_size", qualitySetScene(47)},
    // The card's outline closed on a line of the page beside it: its top and bottom run on past
    // the card's corner over the page, where the colour does not step.
    {"card_beside_a_page_on_a_dark_desk_at_full_size", qualitySetScene(569)},
    // A strip of a stripe cut by the frame, closed on a receipt's side, lies half over the
    // receipt, which scores far better.
    {"receipt_beside_a_strip_of_stripes_at_full_size", qualitySetScene(817)},
    // A page on gingham under a light gradient: the outline widened over a band of the gingham,
    // closed on the pattern's lines and the frame, scores a little better than the page, whose
    // sides the pattern's lines run on past.
    {"page_on_gingham_kept_off_a_band_of_it_full_hd",
     atSize(with(scene(4523372767120608283ULL, Desk::Patterned, 1), &SceneOptions::lightGradient),
            {1920, 1080})},
    // Two pages side by side, and an outline around both, closed by the frame, that scores between
    // them: its sides do not step across the desk between them.
    {"pages_side_by_side_closed_around_by_the_frame_full_hd",
     atSize(with(scene(5831963812271692566ULL, Desk::PlainLightGrey, 4), &SceneOptions::noise),
            {1920, 1080})},
    // A dark card on dark cloth, which the desk model takes for desk: its clear edges tell it.
    {"dark_card_on_dark_cloth_under_a_light_gradient_full_hd",
     atSize(with(scene(12158088993991290713ULL, Desk::Cloth, 2), &SceneOptions::lightGradient),
            {1920, 1080})},
    // A card near the frame, its band along the side facing it: no second card reaching out of the
    // picture from the band, the first one's body taken for the desk beyond the band.
    {"card_with_its_band_near_the_frame_full_hd",
     atSize(with(with(scene(1532253771095316766ULL, Desk::PlainLightGrey, 4), &SceneOptions::noise),
                 &SceneOptions::jpeg),
            {1920, 1080})},
    // An arm in a dark sleeve across a page on a dark desk: one page, not its two pieces.
    {"page_split_by_an_arm_across_it_full_hd",
     atSize(with(with(with(scene(18361308192061867562ULL, Desk::Dark, 2),
                           &SceneOptions::lightGradient),
                      &SceneOptions::noise),
                 &SceneOptions::occlusion),
            {1920, 1080})},
    // A card's bottom edge lies on a shadow's edge running on past its corners: its band, an
    // outline with no run-on, scores clearly better but is what is printed on the card.
    {"card_with_its_edge_on_a_shadow_at_full_size", qualitySetScene(1153)},
    // Beside a shadow the desk model takes the lit desk for something else and the card for
    // desk; its edges, stepping clearly all round on a plain desk, outweigh the model.
    {"card_in_the_light_beside_a_shadow_at_full_size", qualitySetScene(418)},
    // The arm holding a receipt down, outlined past the frame's corner by its sleeve's edges.
    {"receipt_held_by_an_arm_from_the_corner_full_hd",
     atSize(with(scene(15308266911170813069ULL, Desk::Wood, 1), &SceneOptions::occlusion),
            {1920, 1080})},
    // What the frame cuts at a corner shows two sides: a page's, or the edges of a shadow or of
    // a light patch running on past them. Regions there must step clearly and stop at the corner
    // as outlines of straight edges must.
    {"documents_on_light_grey_with_a_light_patch_in_a_corner_at_full_size", qualitySetScene(333)},
    {"page_on_wood_with_a_shadow_across_a_corner_full_hd",
     atSize(
         with(with(with(with(scene(11050520907862456798ULL, Desk::Wood, 1), &SceneOptions::shadows),
                        &SceneOptions::noise),
                   &SceneOptions::blur),
              &SceneOptions::jpeg),
         {1920, 1080})},
    // A cream page cut at a corner of the frame, and a receipt at its edge, on light grey: paler
    // against the desk than the desk model's threshold.
    {"page_cut_at_a_corner_on_light_grey_full_hd",
     atSize(with(with(scene(8693093740140041732ULL, Desk::PlainLightGrey, 1),
                      &SceneOptions::cutByFrame),
                 &SceneOptions::jpeg),
            {1920, 1080})},
    {"receipt_cut_by_the_frame_on_light_grey_full_hd",
     atSize(with(with(scene(856195694705886446ULL, Desk::PlainLightGrey, 1),
                      &SceneOptions::cutByFrame),
                 &SceneOptions::noise),
            {1920, 1080})},
    // Two pages side by side, their tops and bottoms in line, with a strip of desk where a book
    // would have its gutter: two documents, not a spread.
    {"pages_side_by_side_a_strip_of_desk_apart_full_hd",
     atSize(
         with(scene(5627798542823183039ULL, Desk::PlainLightGrey, 4), &SceneOptions::lightGradient),
         {1920, 1080})},
    // Where a desk's white or pale colours pass for paper, a block of its pattern closed by its
    // lines and the frame is made of its other colours.
    {"form_on_gingham_with_no_block_of_it_full_hd",
     atSize(
         with(with(scene(8872534724074149071ULL, Desk::Patterned, 1), &SceneOptions::lightGradient),
              &SceneOptions::jpeg),
         {1920, 1080})},
    {"page_on_a_mosaic_with_no_block_of_it_full_hd",
     atSize(scene(9102861652691838818ULL, Desk::Patterned, 1), {1920, 1080})},
    // A block of a mosaic's tiles closed on a page's side: the page's side stands in for a grout
    // line.
    {"page_on_a_mosaic_with_no_block_against_it_full_hd",
     atSize(scene(16575744068051740845ULL, Desk::Patterned, 1), {1920, 1080})},
};

INSTANTIATE_TEST_SUITE_P(Scenes, FindsEveryDocument, testing::ValuesIn(kScenes),
                         [](const auto& info) { return info.param.name; });

class EmptyDesk : public testing::TestWithParam<SceneCase> {};

TEST_P(EmptyDesk, HasNoDocument) {
    const auto s = scenegen::renderScene(GetParam().options);
    EXPECT_TRUE(findDocuments(s.image, 128).empty());
}

const SceneCase kEmptyDesks[] = {
    {"wood", scene(31, Desk::Wood, 0)},
    {"cloth", scene(32, Desk::Cloth, 0)},
    {"light_grey", scene(33, Desk::PlainLightGrey, 0)},
    {"dark", scene(34, Desk::Dark, 0)},
    {"wood_with_shadows_and_light",
     with(with(scene(35, Desk::Wood, 0), &SceneOptions::shadows), &SceneOptions::lightGradient)},
    {"noisy_cloth", with(scene(36, Desk::Cloth, 0), &SceneOptions::noise)},
    // Shadows of arms reaching in: straight-sided, but their edges are soft.
    {"light_grey_under_arms_shadows",
     with(scene(81, Desk::PlainLightGrey, 0), &SceneOptions::shadows)},
    {"light_grey_under_an_arm_shadow",
     with(scene(70, Desk::PlainLightGrey, 0), &SceneOptions::shadows)},
    // A pen lying on a slant, outlined as a sliver whose short sides are nearly as long as it.
    {"wood_with_a_pen", with(scene(2, Desk::Wood, 0), &SceneOptions::occlusion)},
    // A hand and its sleeve reaching in from the frame: straight-sided, but no page.
    {"cloth_with_a_hand_under_shadows",
     with(with(scene(15994780719636977019ULL, Desk::Cloth, 0), &SceneOptions::shadows),
          &SceneOptions::occlusion)},
    {"cloth_with_a_sleeve_from_the_frame_under_uneven_light",
     with(with(with(scene(9503316223939307123ULL, Desk::Cloth, 0), &SceneOptions::lightGradient),
               &SceneOptions::noise),
          &SceneOptions::occlusion)},
    {"blurred_wood_with_a_sleeve_from_the_frame",
     with(with(scene(17464929793725169872ULL, Desk::Wood, 0), &SceneOptions::blur),
          &SceneOptions::occlusion)},
    {"blurred_cloth_with_a_hand",
     with(with(with(scene(248858935074209223ULL, Desk::Cloth, 0), &SceneOptions::noise),
               &SceneOptions::blur),
          &SceneOptions::occlusion)},
    // Checks of bold colours, no paper's among them: what is desk inside is no document, however
    // straight the checks' edges.
    {"gingham_under_uneven_light",
     with(scene(5009324400981815468ULL, Desk::Patterned, 0), &SceneOptions::lightGradient)},
    // The same at full HD, where the white sleeve and the palm make one clean four-sided region
    // cut by the frame: an arm, its hand at the far end.
    {"white_sleeve_ending_in_a_hand_full_hd",
     atSize(with(with(with(scene(248858935074209223ULL, Desk::Cloth, 0), &SceneOptions::noise),
                      &SceneOptions::blur),
                 &SceneOptions::occlusion),
            {1920, 1080})},
    // A sleeve reaching in at a slant: its outline is closed along the frame's edge by lines of
    // the sleeve, not by the frame itself; its hand is at the far end all the same.
    {"hand_and_sleeve_reaching_in_at_a_slant_full_hd",
     atSize(with(with(with(with(scene(6255799481725063918ULL, Desk::Wood, 0),
                                &SceneOptions::lightGradient),
                           &SceneOptions::noise),
                      &SceneOptions::jpeg),
                 &SceneOptions::occlusion),
            {1920, 1080})},
    // A 4:3 frame: the sleeve's outline ends a few pixels short of the frame's edge, closing it
    // at a slant; its hand is at the far end all the same.
    {"sleeve_ending_short_of_the_frame_in_a_hand_4_3", atSize(qualitySetScene(1131), {3648, 2736})},
    // Two fingers side by side, outlined together: not as long as one finger, but no card's
    // proportions either.
    {"two_fingers_side_by_side_4_3", atSize(qualitySetScene(1051), {3648, 2736})},
    // A hand's fingers under a pen, outlined weakly as a four-sided patch of skin.
    {"fingers_under_a_pen_4_3", atSize(qualitySetScene(411), {3648, 2736})},
    // A grey sleeve is a plain area on a dotted desk, reaching in from the frame to a hand.
    {"grey_sleeve_on_a_dotted_desk",
     with(scene(269259ULL, Desk::Patterned, 0), &SceneOptions::occlusion)},
    // Blocks of bold tiles, each outlined by grout lines as sharp as a card's edges: the grout
    // runs on through them.
    {"mosaic_of_bold_tiles", scene(8301, Desk::Patterned, 0)},
    {"mosaic_of_bold_tiles_on_red", scene(8062, Desk::Patterned, 0)},
    // A mosaic in a 4:3 frame, its grout as wide a share of the desk as in full HD: no block of
    // its tiles is a card.
    {"mosaic_of_tiles_4_3", atSize(qualitySetScene(1067), {3648, 2736})},
    // A block outlined a few degrees off the grout lines it lies between.
    {"mosaic_block_outlined_askew", scene(8286, Desk::Patterned, 0)},
    // A block with one side outlined across its tiles, off the grout.
    {"mosaic_block_with_a_side_off_the_grout", scene(5151, Desk::Patterned, 0)},
    // A tile outlined along the frame's edge a little way in, off the grout.
    {"mosaic_tile_along_the_frame", scene(5269, Desk::Patterned, 0)},
    // A block of checks from frame to frame: no grid line shows past it, but the checks' edges
    // run on across it.
    {"gingham_block_filling_the_frame", scene(5296, Desk::Patterned, 0)},
    // A block closed by a shadow's edge, and a half tile and a half cut off by the frame.
    {"mosaic_under_shadows_at_full_size", qualitySetScene(427)},
};

INSTANTIATE_TEST_SUITE_P(Scenes, EmptyDesk, testing::ValuesIn(kEmptyDesks),
                         [](const auto& info) { return info.param.name; });

// Square tiles of bold colours between light grout lines, `tile` pixels apart.
cv::Mat mosaic(cv::Size size, int tile) {
    const cv::Scalar colours[] = {{40, 40, 200},  {60, 160, 40}, {200, 90, 30},
                                  {30, 200, 230}, {30, 30, 30},  {150, 50, 140}};
    cv::Mat desk(size, CV_8UC3);
    cv::RNG rng(7);
    for (int y = 0; y < size.height; y += tile) {
        for (int x = 0; x < size.width; x += tile)
            cv::rectangle(desk, cv::Rect(x, y, tile, tile), colours[rng.uniform(0, 6)], cv::FILLED);
    }
    for (int y = 0; y < size.height; y += tile)
        cv::line(desk, {0, y}, {size.width, y}, {220, 220, 220}, 2);
    for (int x = 0; x < size.width; x += tile)
        cv::line(desk, {x, 0}, {x, size.height}, {220, 220, 220}, 2);
    return desk;
}

// The worst case for telling tiles from documents: a page lying square on the grid, its edges
// on grout lines; it hides the grout under it.
TEST(DocumentFinder, PageLyingSquareOnAMosaicIsFound) {
    cv::Mat picture = mosaic(kFrame, 48);
    const cv::Rect page(4 * 48, 2 * 48, 8 * 48, 8 * 48);
    picture(page).setTo(cv::Scalar(238, 240, 242));
    for (int y = page.y + 40; y < page.br().y - 40; y += 18)
        cv::rectangle(picture, cv::Rect(page.x + 40, y, page.width - 80, 6), {90, 90, 90},
                      cv::FILLED);
    cv::GaussianBlur(picture, picture, {3, 3}, 0.8);
    const auto found = findDocuments(picture, 128);
    ASSERT_EQ(found.size(), 1u);
    const Quad truth{{cv::Point2f(page.tl()), cv::Point2f(static_cast<float>(page.br().x), page.y),
                      cv::Point2f(page.br()),
                      cv::Point2f(page.x, static_cast<float>(page.br().y))}};
    EXPECT_GT(jaccard(found[0], truth, picture.size()), 0.95);
}

// A page on light grey beside a receipt: an outline closing around both scores better than the
// page's own, and must not count as a reading of the page.
TEST(DocumentFinder, PageBesideAReceiptIsNotPartOfAnOutlineAroundBoth) {
    const auto s = scenegen::renderScene(qualitySetScene(1153));
    const auto page = std::find_if(s.documents.begin(), s.documents.end(),
                                   [](const auto& d) { return d.kind == DocumentKind::TextPage; });
    ASSERT_NE(page, s.documents.end());
    double best = 0;
    for (const auto& q : findDocuments(s.image, 128))
        best = std::max(best, jaccard(page->quad, q, s.image.size()));
    EXPECT_GT(best, 0.95);
}

// Where paper passes for desk, a form beside another differs from the desk little, but an outline
// of the other on to the frame across the desk runs along it all the same: no page.
TEST(DocumentFinder, FormBesideAFormOnAWhiteDeskIsNotOutlinedOnToTheFrame) {
    const auto s = scenegen::renderScene(qualitySetScene(437, 31337));
    const auto centreX = [](const auto& d) { return quadCentre(d.quad).x; };
    const auto right = std::max_element(
        s.documents.begin(), s.documents.end(),
        [&](const auto& a, const auto& b) { return centreX(a) < centreX(b); });
    ASSERT_EQ(right->kind, DocumentKind::Form);
    double best = 0;
    for (const auto& q : findDocuments(s.image, 128))
        best = std::max(best, jaccard(right->quad, q, s.image.size()));
    EXPECT_GT(best, 0.95);
}

// An outline guessed far past the frame from a sliver of paper or desk at its edge (a card's
// band, a shadow) is no document found: what is found shows a good part of itself.
TEST(DocumentFinder, WhatIsFoundShowsMostOfItselfInThePicture) {
    for (const int index : {333, 455}) {
        const auto s = scenegen::renderScene(qualitySetScene(index));
        for (const auto& q : findDocuments(s.image, 128)) {
            EXPECT_GE(polygonArea(clippedToFrame(q, s.image.size())), quadArea(q) / 3) << index;
        }
    }
}

// A hand holding a card up on cloth: its fingers are bands like a card's, but the card they would
// show is the hand. Whatever else is found is the arm reaching in from the frame.
TEST(DocumentFinder, HandHoldingACardIsNoCard) {
    const auto s = scenegen::renderScene(
        atSize(with(scene(15092024943970475437ULL, Desk::Cloth, 2), &SceneOptions::occlusion),
               {1920, 1080}));
    for (const auto& q : findDocuments(s.image, 128)) {
        double best = 0;
        for (const auto& d : s.documents) best = std::max(best, jaccard(d.quad, q, s.image.size()));
        const double shown = polygonArea(clippedToFrame(q, s.image.size()));
        EXPECT_TRUE(best > 0.5 || shown < quadArea(q) - 1) << q.corners[0] << q.corners[2];
    }
}

TEST(DocumentFinder, CornersComeClockwiseFromTheTopLeft) {
    const auto s = scenegen::renderScene(scene(41, Desk::Wood, 1, {DocumentKind::TextPage}));
    const auto found = findDocuments(s.image, 128);
    ASSERT_EQ(found.size(), 1u);
    const Quad ordered = orderCorners(found[0].corners);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(found[0].corners[i], ordered.corners[i]);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LT(cv::norm(found[0].corners[i] - s.documents[0].quad.corners[i]), 4.0) << i;
    }
}

TEST(DocumentFinder, GreyPictureFindsThePageToo) {
    const auto s = scenegen::renderScene(scene(42, Desk::Dark, 1, {DocumentKind::TextPage}));
    cv::Mat grey;
    cv::cvtColor(s.image, grey, cv::COLOR_BGR2GRAY);
    const auto found = findDocuments(grey, 128);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GT(jaccard(found[0], s.documents[0].quad, grey.size()), 0.95);
}

struct BadPicture {
    std::string name;
    cv::Mat picture;
};

class BadInput : public testing::TestWithParam<BadPicture> {};

TEST_P(BadInput, FindsNothing) {
    EXPECT_TRUE(findDocuments(GetParam().picture, 128).empty());
    DocumentDetector detector;
    EXPECT_EQ(detector.detect(GetParam().picture, 128, Slot::Capture), 0);
    EXPECT_EQ(detector.itemCount(Slot::Capture), 0u);
    EXPECT_TRUE(detector.cropImage(0, GetParam().picture).empty());
}

const BadPicture kBadPictures[] = {
    {"empty", cv::Mat()},
    {"one_pixel", cv::Mat(1, 1, CV_8UC3, cv::Scalar(255, 255, 255))},
    {"two_by_two", cv::Mat(2, 2, CV_8UC3, cv::Scalar(10, 200, 30))},
    {"one_row", cv::Mat(1, 640, CV_8UC3, cv::Scalar(128, 128, 128))},
    {"uniform_grey", cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128))},
    {"uniform_grey_one_channel", cv::Mat(480, 640, CV_8UC1, cv::Scalar(200))},
    {"sixteen_bit", cv::Mat(480, 640, CV_16UC3, cv::Scalar(100, 100, 100))},
    {"floating_point", cv::Mat(480, 640, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5))},
    {"two_channels", cv::Mat(480, 640, CV_8UC2, cv::Scalar(1, 2))},
};

INSTANTIATE_TEST_SUITE_P(DocumentFinder, BadInput, testing::ValuesIn(kBadPictures),
                         [](const auto& info) { return info.param.name; });

class Detector : public testing::Test {
protected:
    scenegen::Scene two_ = scenegen::renderScene(
        scene(51, Desk::Wood, 2, {DocumentKind::TextPage, DocumentKind::IdCard}));
    scenegen::Scene one_ = scenegen::renderScene(scene(52, Desk::Dark, 1, {DocumentKind::Form}));
    DocumentDetector detector_;
};

TEST_F(Detector, SlotsKeepTheirOwnResults) {
    ASSERT_EQ(detector_.detect(two_.image, 128, Slot::Preview), 2);
    ASSERT_EQ(detector_.detect(one_.image, 100, Slot::Capture), 1);
    EXPECT_EQ(detector_.itemCount(Slot::Preview), 2u);
    EXPECT_EQ(detector_.itemCount(Slot::Capture), 1u);
    ASSERT_TRUE(detector_.documentArea(1));
    EXPECT_FALSE(detector_.documentArea(2));
    EXPECT_FALSE(detector_.documentArea(-1));
    const auto area = detector_.documentArea(0, Slot::Capture);
    ASSERT_TRUE(area);
    EXPECT_GT(jaccard(*area, one_.documents[0].quad, one_.image.size()), 0.95);
}

TEST_F(Detector, CropsOnlyExistingCaptureItems) {
    ASSERT_EQ(detector_.detect(one_.image, 128, Slot::Capture), 1);
    const cv::Mat crop = detector_.cropImage(0, one_.image);
    ASSERT_FALSE(crop.empty());
    EXPECT_EQ(crop.type(), CV_8UC3);
    EXPECT_TRUE(detector_.cropImage(1, one_.image).empty());
    EXPECT_TRUE(detector_.cropImage(-1, one_.image).empty());
    EXPECT_TRUE(detector_.cropImage(0, cv::Mat()).empty());
}

TEST_F(Detector, CropOfAHalfSizePictureIsHalfTheSize) {
    ASSERT_EQ(detector_.detect(one_.image, 128, Slot::Capture), 1);
    const cv::Mat full = detector_.cropImage(0, one_.image);
    cv::Mat half;
    cv::resize(one_.image, half, one_.image.size() / 2, 0, 0, cv::INTER_AREA);
    const cv::Mat halfCrop = detector_.cropImage(0, half);
    ASSERT_FALSE(halfCrop.empty());
    EXPECT_NEAR(halfCrop.cols, full.cols / 2.0, 2.0);
    EXPECT_NEAR(halfCrop.rows, full.rows / 2.0, 2.0);
}

TEST_F(Detector, PackedPicturesWorkAndALyingOneClearsTheSlot) {
    const auto packed = packPicture(two_.image);
    EXPECT_EQ(detector_.detect(packed, 128, Slot::Capture), 2);
    EXPECT_FALSE(detector_.cropImage(1, packed).empty());
    auto lying = packed;
    lying[8] = 0xFF;  // height far past the block
    lying[9] = 0xFF;
    EXPECT_EQ(detector_.detect(lying, 128, Slot::Capture), 0);
    EXPECT_EQ(detector_.itemCount(Slot::Capture), 0u);
    EXPECT_TRUE(detector_.cropImage(0, lying).empty());
}

}  // namespace
}  // namespace kv::analysis
