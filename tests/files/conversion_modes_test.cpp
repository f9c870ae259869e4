// The desktop program's table of modes: each item's conversion and the code pages it names.
#include "files/conversion_modes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/desktop_modes.h"

namespace perekod {
namespace {

// The rows stand in the order of the mode numbers, since one index picks the expected row, the
// item, the mode's value and the reference conversion. A new mode needs its row at the matching
// place.
TEST(ConversionModes, EachItemHasItsConversionAndLabels) {
    const struct {
        ConversionMode mode;
        const char* source;
        const char* result;
    } expected[] = {
        {KoiToWin, "KOI8-R", "Windows"},       {WinToKoi, "Windows", "KOI8-R"},
        {WinToDos, "Windows", "DOS"},          {DosToWin, "DOS", "Windows"},
        {WinToLatin, "Windows", "\"Птичий\""},
    };
    // The loop indexes both tables by the length of the expected one, so a difference in size must
    // stop the test first.
    ASSERT_EQ(ModeItems().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ModeItem& item = ModeItems()[i];
        EXPECT_EQ(item.mode, expected[i].mode);
        EXPECT_EQ(static_cast<int>(item.mode), static_cast<int>(i));
        EXPECT_STREQ(item.source_label, expected[i].source);
        EXPECT_STREQ(item.result_label, expected[i].result);
        const Conversion reference = testing::ModeConversion(static_cast<int>(i));
        EXPECT_EQ(ConversionOf(item.mode).map, reference.map);
        EXPECT_EQ(ConversionOf(item.mode).latin, reference.latin);
    }
    // The five items use the values 0 to 4, so 5 is the first with no conversion and must throw.
    EXPECT_THROW(ConversionOf(static_cast<ConversionMode>(5)), std::out_of_range);
}

}  // namespace
}  // namespace perekod
