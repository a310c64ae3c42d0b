// The rule of the connection check (page 200): which chosen hardware the adapter takes, in which
// profile mode, and the text of a refusal.
#include "SupportVerdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace lumetra;

namespace {

TEST(SupportRule, DecidesByHardwareFlagsAndTheImportedProfile) {
    struct Case {
        int settingMode, flags, editMode, capability;
        // Empty in the rows with edit mode 0; the rows with edit mode 4 set it.
        std::optional<int> importedMode;
        bool supported;
        int profileMode;
        std::optional<std::string> reason;
    };
    // The first six rows pair an accepted flag with a refused one for each setting mode: 1 takes
    // 0x04, but not 0x18. The 0x1F rows contain all those bits, so other inputs decide: setting
    // mode 2 with imported mode 7 is refused at capability 2 and accepted at 1.
    const Case cases[] = {
        {1, 0x04, 0, 1, {}, true, 2, {}},
        {1, 0x18, 0, 1, {}, false, 0, "STR_ERR_CAMERA_NOTSUPPORT_LM8"},
        {2, 0x02, 0, 1, {}, true, 1, {}},
        {2, 0x04, 0, 1, {}, false, 0, "STR_ERR_CAMERA_NOTSUPPORT_LM9"},
        {3, 0x01, 0, 1, {}, true, 0, {}},
        {3, 0x04, 0, 1, {}, false, 0, "STR_ERR_CAMERA_NOTSUPPORT_ETHER"},
        {2, 0x1F, 4, 2, 7, false, 0, "STR_ERR_CAMERA_NOTSUPPORT_FILE"},
        {3, 0x1F, 4, 2, 7, false, 0, "STR_ERR_CAMERA_NOTSUPPORT_FILE"},
        {1, 0x1F, 4, 2, 7, true, 2, {}},
        {2, 0x1F, 4, 1, 7, true, 1, {}},
        {0, 0x1F, 4, 2, 2, false, 0, {}},
    };
    for (const Case& c : cases) {
        // Flags print in decimal, so 0x1F reads as 31.
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.settingMode << " flags " << c.flags << " edit " << c.editMode);
        const SupportVerdict verdict =
            supportVerdict(c.settingMode, c.flags, c.editMode, c.capability, c.importedMode);
        EXPECT_EQ(verdict.supported, c.supported);
        // A refused row's 0 is only a filler, though for setting mode 3 it is a real expected
        // mode.
        if (c.supported) {
            EXPECT_EQ(verdict.profileMode, c.profileMode);
        }
        // Compared for accepted rows too, which must carry no reason; setting mode 0 is refused
        // without one.
        EXPECT_EQ(verdict.reasonKey, c.reason);
    }
}

}  // namespace
