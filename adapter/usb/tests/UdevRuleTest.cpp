// The shipped udev rule, judged by udevadm itself: `udevadm test` runs it against devices of an
// emulated bus (umockdev) in a mount namespace of its own, where the rule is the only one udev
// reads and its database lands on a private /run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EmulatedBus.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace {

struct Case {
    const char* what;
    const char* action;
    const char* devtype;
    const char* vendor;
    const char* interfaces;  // ID_USB_INTERFACES, as the usb_id builtin of the earlier rules sets it
    bool uaccess;
};

// The tags `udevadm test` reports for the device at `syspath`, or the whole output when it ran no rule.
std::string tagsOf(const std::string& syspath, const char* action, const orvel::test::TempFolder& folder) {
    const std::filesystem::path rules = folder.folder("rules"), empty = folder.folder("empty");
    std::filesystem::copy_file(LUMETRA_UDEV_RULE, rules / "70-lumetra-camera.rules",
                               std::filesystem::copy_options::overwrite_existing);
    // The folders and the device travel as the script's arguments ($1 rules, $2 empty, $3 the
    // action, $4 the device), never inside its text.
    const std::string script =
        "mount -t tmpfs none /run && mount --bind \"$1\" /usr/lib/udev/rules.d && "
        "{ [ /lib/udev/rules.d -ef /usr/lib/udev/rules.d ] || mount --bind \"$2\" /lib/udev/rules.d; } && "
        "{ [ ! -d /usr/local/lib/udev/rules.d ] || mount --bind \"$2\" /usr/local/lib/udev/rules.d; } && "
        "mount --bind \"$2\" /etc/udev/rules.d && exec udevadm test --action=\"$3\" \"$4\"";
    std::string output;
    const int status = orvel::test::runProgram(
        {"unshare", "-rm", "sh", "-c", script, "sh", rules.string(), empty.string(), action, syspath},
        &output, orvel::test::ErrorOutput::WithOutput);
    if (status != 0 ||
        output.find("Reading rules file: /usr/lib/udev/rules.d/70-lumetra-camera.rules") == std::string::npos)
        return output;
    const size_t tags = output.find("\nTAGS=");
    return tags == std::string::npos ? "" : output.substr(tags + 6, output.find('\n', tags + 1) - tags - 6);
}

}  // namespace

TEST(UdevRule, GivesTheConsoleUserStillImageDevicesAndTheMakersDevicesOnly) {
    if (!lumetra::usb::emulated::underUmockdev()) return;
    const Case cases[] = {
        {"a still-image camera of any maker", "add", "usb_device", "04a9", ":060101:", true},
        {"a still-image interface among others", "add", "usb_device", "04a9", ":030000:060101:ff0000:", true},
        {"the maker's camera with a vendor-class interface", "add", "usb_device", "04b0", ":ff0000:", true},
        {"a still-image camera seen again", "change", "usb_device", "04a9", ":060101:", true},
        {"a mouse", "add", "usb_device", "046d", ":030102:", false},
        {"a still-image camera going away", "remove", "usb_device", "04a9", ":060101:", false},
        {"the interface rather than the device", "add", "usb_interface", "04a9", ":060101:", false},
    };
    UMockdevTestbed* bed = umockdev_testbed_new();
    orvel::test::TempFolder folder("udev-rule");
    int number = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string syspath = "/devices/1-" + std::to_string(number);
        const std::string record = "P: " + syspath + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=" + c.devtype +
                                   "\nE: ID_USB_INTERFACES=" + c.interfaces + "\nA: idVendor=" + c.vendor +
                                   "\nA: busnum=1\nA: devnum=" + std::to_string(number) + "\n";
        GError* error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(bed, record.c_str(), &error)) << error->message;
        const std::string tags = tagsOf("/sys" + syspath, c.action, folder);
        if (c.uaccess)
            EXPECT_EQ(tags, ":uaccess:");
        else
            EXPECT_EQ(tags, "");
        ++number;
    }
    g_object_unref(bed);
}
