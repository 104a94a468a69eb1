// The hook is set through the C interface and reached by the library's own calls, so this test
// links the internals rather than the shared library alone.
#include <gtest/gtest.h>

#include <string>

#include "kvcore.h"
#include "platform/message_box.h"

namespace kv {
namespace {

// Installs a hook through the C interface and calls the library's own showMessageBox() to see what
// arrives. The hook is a plain function pointer with no context argument, so it records into this
// one global and takes its answer from there. Each test therefore starts from a reset record and
// sets the answer before the call.
struct Seen {
    int calls = 0;
    std::string text;
    std::string caption;
    unsigned flags = 0;
    int answer = 0;
} seen;

int recordingHook(const char* text, const char* caption, unsigned flags) {
    ++seen.calls;
    seen.text = text;
    seen.caption = caption;
    seen.flags = flags;
    return seen.answer;
}

// textSeen is separate from text because a view may end before its buffer does, while the hook
// gets a terminated string.
struct BoxCase {
    const char* name;
    std::string_view text;
    std::string_view caption;
    unsigned flags;
    int answer;
    const char* textSeen;
};

class MessageBoxHook : public testing::TestWithParam<BoxCase> {
  protected:
    void SetUp() override { seen = {}; }
    // The hook outlives a test, so it is removed even when a check fails.
    void TearDown() override { KvSetMessageBoxCB(nullptr); }
};

TEST_P(MessageBoxHook, PassesTextsAndFlagsAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    seen.answer = c.answer;
    KvSetMessageBoxCB(recordingHook);
    EXPECT_EQ(showMessageBox(c.text, c.caption, c.flags), c.answer);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, c.textSeen);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.flags, c.flags);
}

// In the last case the view covers 10 of 13 characters, so the hook must see "No printer" without
// the XYZ behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxHook,
    testing::Values(BoxCase{"yes_no_question", "请翻到背面", "KvCore",
                            KV_MB_YESNO | KV_MB_ICONQUESTION, KV_ID_NO, "请翻到背面"},
                    BoxCase{"error_ok", "Upload failed", "Upload", KV_MB_OK | KV_MB_ICONERROR,
                            KV_ID_OK, "Upload failed"},
                    BoxCase{"cancel", "", "", KV_MB_OKCANCEL | KV_MB_ICONWARNING, KV_ID_CANCEL, ""},
                    BoxCase{"text_view_ends_early", std::string_view("No printerXYZ", 10), "Print",
                            KV_MB_OK, KV_ID_OK, "No printer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBoxHook, NullRestoresStderrAndOk) {
    // An answer other than OK, so the OK checked below cannot have come from the hook.
    seen.answer = KV_ID_CANCEL;
    KvSetMessageBoxCB(recordingHook);
    KvSetMessageBoxCB(nullptr);
    testing::internal::CaptureStderr();
    // Without a hook the box becomes one stderr line, caption first, and the answer is OK even
    // where Cancel was offered.
    const int answer = showMessageBox("No printer is installed", "Print", KV_MB_OKCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Print: No printer is installed\n");
    EXPECT_EQ(answer, KV_ID_OK);
    EXPECT_EQ(seen.calls, 0);
}

}  // namespace
}  // namespace kv
