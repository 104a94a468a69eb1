/*
 * Checks two independent ways of cutting text out of device names. deviceIdTexts takes the vendor
 * and product ids from fixed positions without checking that the name is a USB path, and
 * shortAudioName takes the bracketed part of a friendly name. Neither reports an error: text that
 * is too short or has no brackets gives whatever part is there.
 */
#include "registry/device_identity.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct IdCase {
    const char* name;
    std::string displayName;
    const char* vendorId;
    const char* productId;
};

class DeviceIdTextsTest : public testing::TestWithParam<IdCase> {};

TEST_P(DeviceIdTextsTest, TakesFixedCharacterPositions) {
    const DeviceIdTexts ids = deviceIdTexts(GetParam().displayName);
    EXPECT_EQ(ids.vendorId, GetParam().vendorId);
    EXPECT_EQ(ids.productId, GetParam().productId);
}

// Up to four characters are taken at offset 24 and at offset 33. A name that ends early gives a
// shortened or empty id, and one of another form gives whatever stands there, such as 1-11 from
// the middle of a GUID.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceIdTextsTest,
    testing::Values(
        IdCase{"usb_path", R"(@device:pnp:\\?\usb#vid_1234&pid_ABCD&mi_00#7&2a1b&0&0000#{x}\global)",
               "1234", "ABCD"},
        IdCase{"ends_inside_product_id", R"(@device:pnp:\\?\usb#vid_1234&pid_AB)", "1234", "AB"},
        IdCase{"ends_before_product_id", R"(@device:pnp:\\?\usb#vid_12)", "12", ""},
        IdCase{"empty", "", "", ""},
        IdCase{"not_usb_is_not_checked", "@device:sw:{860BB310-5D01-11d0-BD3B-00A0C911CE86}",
               "1-11", "3B-0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AudioCase {
    const char* name;
    const char* friendlyName;
    const char* shortName;
};

class ShortAudioNameTest : public testing::TestWithParam<AudioCase> {};

TEST_P(ShortAudioNameTest, KeepsTheBracketedPart) {
    EXPECT_EQ(shortAudioName(GetParam().friendlyName), GetParam().shortName);
}

// The text is cut after the last opening bracket and then before the first closing bracket in the
// rest, so "Mic (a (b) c)" becomes "b) c)" and then "b". A bracket at position 0 is not cut at,
// which is why "(USB) Mic" keeps its opening bracket and "Mic ()" leaves ")".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortAudioNameTest,
    testing::Values(AudioCase{"bracketed", "Microphone (USB Audio Device)", "USB Audio Device"},
                    AudioCase{"no_brackets", "Line In", "Line In"},
                    AudioCase{"last_open_bracket_wins", "Mic (Front) (Rear Jack)", "Rear Jack"},
                    AudioCase{"open_bracket_at_start_not_cut", "(USB) Mic", "(USB"},
                    AudioCase{"no_closing_bracket", "Mic (USB", "USB"},
                    AudioCase{"close_bracket_at_start_not_cut", "Mic ()", ")"},
                    AudioCase{"nested", "Mic (a (b) c)", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
