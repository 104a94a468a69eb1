// PDF documents checked by qpdf and poppler: validity, page count and order, page sizes that
// print the pictures at their real size, and pages that are the JPEG files themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "output/image_writer.h"
#include "output/pdf_writer.h"
#include "reader_tools.h"
#include "support/temp_dir.h"

namespace kv::output {
namespace {

using test::haveTool;
using test::quoted;
using test::runCommand;
using test::TempDir;

// Both sides are in points, 72 to the inch, as pdfinfo prints them.
struct PageSize {
    double width = 0;
    double height = 0;
};

// The columns of one pdfimages -list row that the tests compare; width and height are the stored
// pixels, not the printed size.
struct ListedImage {
    int width = 0;
    int height = 0;
    std::string encoding;
};

class PdfWriterTest : public testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without one of the
    // tools reports skipped tests rather than failures.
    void SetUp() override {
        for (const char* tool : {"qpdf", "pdfinfo", "pdfimages"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    // A JPEG page of the given size, kind and dpi, written by our encoder.
    std::string page(const std::string& name, int width, int height, int channels, int dpi) {
        // cv::Mat takes rows before columns, so the height comes first.
        cv::Mat pixels(height, width, channels == 3 ? CV_8UC3 : CV_8UC1);
        // The seed comes from the size, so the noise is the same on each run, yet differs between
        // pages: 300 x 150 seeds with 300150 and 90 x 120 with 90120. Swapped pages would
        // therefore show up in a byte comparison.
        cv::RNG random(static_cast<std::uint64_t>(width) * 1000 + height);
        // The upper bound is exclusive, so the values cover 0 to 255.
        random.fill(pixels, cv::RNG::UNIFORM, 0, 256);
        const auto file = dir_ / name;
        // EXPECT and not ASSERT, because ASSERT leaves with a plain return, which a function
        // returning a string cannot do.
        EXPECT_TRUE(
            writeImage(StillImage{pixels, false, dpi, 90}, file.string(), ImageFormat::Jpeg));
        return file.string();
    }

    std::vector<PageSize> pageSizes(const std::filesystem::path& pdf) const {
        // With a page range pdfinfo prints one size line per page instead of a single one for the
        // first. A last page beyond the end is cut down to the real count.
        const auto info = runCommand("pdfinfo -f 1 -l 1000 " + quoted(pdf));
        std::vector<PageSize> sizes;
        std::istringstream lines(info.out);
        for (std::string line; std::getline(lines, line);) {
            PageSize size;
            int number = 0;
            // Only a line that fills all three fields counts. "Page 1 size: 72 x 36 pts" gives 3,
            // while "Pages: 3" stops at the 's' and gives 0. If pdfinfo fails, the list simply
            // stays empty.
            if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &number, &size.width,
                            &size.height) == 3)
                sizes.push_back(size);
        }
        return sizes;
    }

    std::vector<ListedImage> images(const std::filesystem::path& pdf) const {
        const auto list = runCommand("pdfimages -list " + quoted(pdf));
        std::vector<ListedImage> result;
        std::istringstream lines(list.out);
        std::string line;
        std::getline(lines, line);  // column names
        std::getline(lines, line);  // rule
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string pageNumber, number, type, colour, components, bits;
            ListedImage image;
            // Extraction goes by column order, so the unused columns must still be read to reach
            // the encoding; whatever follows it on the row is ignored.
            fields >> pageNumber >> number >> type >> image.width >> image.height >> colour >>
                components >> bits >> image.encoding;
            result.push_back(image);
        }
        return result;
    }

    // Holds the pages as well as the documents. gtest builds a new fixture object for each test,
    // so tests do not share it.
    TempDir dir_;
};

TEST_F(PdfWriterTest, PagesInOrderAtTheirRealSizeEmbeddingEachJpegUnchanged) {
    const std::vector<std::string> pages = {
        page("a.jpg", 300, 150, 3, 300),  // 72 x 36 points
        page("b.jpg", 90, 120, 1, 150),   // 43.2 x 57.6
        page("c.jpg", 64, 48, 3, 0),      // written as 96 dpi: 48 x 36
    };
    const auto pdf = dir_ / "doc.pdf";
    ASSERT_TRUE(writePdf(pages, pdf.string()));

    EXPECT_EQ(runCommand("qpdf --check " + quoted(pdf)).status, 0);
    const auto sizes = pageSizes(pdf);
    // An assertion that stops the test, because the loop below indexes expected by the number of
    // sizes found.
    ASSERT_EQ(sizes.size(), 3u);
    // Points are pixels x 72 / dpi: the second page is 90 x 72 / 150 = 43.2 wide.
    const PageSize expected[] = {{72, 36}, {43.2, 57.6}, {48, 36}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].width, expected[i].width, 0.01) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].height, expected[i].height, 0.01) << "page " << i + 1;
    }
    const auto listed = images(pdf);
    ASSERT_EQ(listed.size(), 3u);
    // The pixel counts must survive whatever the page size is; scaling belongs to the page, not to
    // the picture.
    const std::pair<int, int> pixels[] = {{300, 150}, {90, 120}, {64, 48}};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].encoding, "jpeg") << "page " << i + 1;
        EXPECT_EQ(listed[i].width, pixels[i].first) << "page " << i + 1;
        EXPECT_EQ(listed[i].height, pixels[i].second) << "page " << i + 1;
    }

    // The embedded streams are the files, byte for byte: nothing was decoded or re-encoded.
    ASSERT_EQ(runCommand("pdfimages -j " + quoted(pdf) + " " + quoted(dir_ / "x")).status, 0);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // pdfimages numbers its files from 0 with three digits, x-000.jpg first, so this fixed
        // "x-00" holds for up to ten pictures.
        const auto extracted = dir_ / ("x-00" + std::to_string(i) + ".jpg");
        // Picture i is compared with page i, so this also checks the order of the contents.
        EXPECT_EQ(test::readFile(extracted), test::readFile(pages[i])) << "page " << i + 1;
    }
}

// The page size follows the JPEG's own density, whoever wrote the file.
struct DensityCase {
    const char* name;
    // The JFIF unit code: 0 means x and y give only an aspect ratio, 1 dots per inch, 2 dots per
    // centimetre.
    std::uint8_t units;
    std::uint16_t x;
    std::uint16_t y;
    PageSize expected;  // of a 200 x 100 picture
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// beside the one the fixture already has.
class PdfDensityTest : public PdfWriterTest, public testing::WithParamInterface<DensityCase> {};

TEST_P(PdfDensityTest, PageSizeFollowsTheJfifDensity) {
    const auto file = dir_ / "p.jpg";
    std::string bytes = test::readFile(page("p.jpg", 200, 100, 3, 300));
    // SOI, then the JFIF segment: length, "JFIF\0", version, units, x and y density.
    ASSERT_EQ(bytes.compare(6, 5, std::string("JFIF\0", 5)), 0);
    // The offsets add up from the start: 2 bytes SOI, 2 marker, 2 length, 5 identifier and 2
    // version put the units at 13. The densities follow with the high byte first, so 200 is stored
    // as 0x00 0xC8.
    bytes[13] = static_cast<char>(GetParam().units);
    bytes[14] = static_cast<char>(GetParam().x >> 8);
    bytes[15] = static_cast<char>(GetParam().x & 0xff);
    bytes[16] = static_cast<char>(GetParam().y >> 8);
    bytes[17] = static_cast<char>(GetParam().y & 0xff);
    // Overwrites the page just encoded, so the 300 dpi it was written with is gone and only the
    // patched density remains.
    dir_.write("p.jpg", bytes);
    const auto pdf = dir_ / "p.pdf";
    ASSERT_TRUE(writePdf({file.string()}, pdf.string()));
    const auto sizes = pageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    // At 100 dots per centimetre 200 pixels are 2 cm, and 2 / 2.54 x 72 = 56.69 points. Where the
    // density says nothing, 96 dpi gives 200 x 72 / 96 = 150.
    EXPECT_NEAR(sizes[0].width, GetParam().expected.width, 0.01);
    EXPECT_NEAR(sizes[0].height, GetParam().expected.height, 0.01);
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Densities, PdfDensityTest,
    testing::Values(DensityCase{"dots_per_inch", 1, 200, 200, {72, 36}},
                    DensityCase{"different_horizontal_and_vertical", 1, 100, 50, {144, 144}},
                    DensityCase{"dots_per_centimetre", 2, 100, 100, {56.69, 28.35}},
                    DensityCase{"aspect_ratio_only_is_96", 0, 1, 1, {150, 75}},
                    DensityCase{"zero_density_is_96", 1, 0, 0, {150, 75}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfWriterTest, ReplacesAnExistingDocument) {
    const auto pdf = dir_ / "doc.pdf";
    const auto first = page("1.jpg", 40, 40, 3, 100);
    ASSERT_TRUE(writePdf({first}, pdf.string()));
    // Three pages, not four, show that the second call replaces the document instead of adding to
    // it. The same file given twice makes two pages.
    ASSERT_TRUE(writePdf({first, page("2.jpg", 50, 30, 1, 100), first}, pdf.string()));
    EXPECT_EQ(runCommand("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_EQ(pageSizes(pdf).size(), 3u);
}

// Counts the direct entries, folders included; a default-built iterator marks the end.
std::size_t filesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// Whatever goes wrong, the document is not written and no temporary is left.
TEST_F(PdfWriterTest, FailsWithoutWritingAnything) {
    const auto good = page("good.jpg", 40, 40, 3, 100);
    // The target already exists with known contents, so even a partial write would show.
    dir_.write("old.pdf", "old");
    cv::imwrite((dir_ / "picture.png").string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    dir_.write("empty.jpg", "");
    const std::string old = (dir_ / "old.pdf").string();
    // Counted after the inputs are made, so a difference at the end can only come from the
    // writePdf calls.
    const std::size_t files = filesIn(dir_.path());

    EXPECT_FALSE(writePdf({}, old));
    // The good page comes first, so the failure turns up after a usable page has been given.
    EXPECT_FALSE(writePdf({good, (dir_ / "missing.jpg").string()}, old));
    EXPECT_FALSE(writePdf({good, (dir_ / "picture.png").string()}, old));
    EXPECT_FALSE(writePdf({(dir_ / "empty.jpg").string()}, old));
    EXPECT_FALSE(writePdf({good}, (dir_ / "no/such/folder/doc.pdf").string()));
    // Here the parent of the target is a regular file, not a folder.
    EXPECT_FALSE(writePdf({good}, (dir_ / "good.jpg/doc.pdf").string()));
    EXPECT_EQ(test::readFile(old), "old");
    EXPECT_EQ(filesIn(dir_.path()), files);
}

}  // namespace
}  // namespace kv::output
