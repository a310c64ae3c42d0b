/*
 * Takes one real image through its whole life: packed from a folder, mounted, looked up, read and
 * unmounted, with the system's own tools and loop devices. Outside programs such as unsquashfs and
 * findmnt check the results, so DiskImage is not judged by its own answers alone. Where loop
 * devices can't be used the test is skipped. The device name has to be taken while the image is
 * mounted, because the last check needs it after the unmount.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <orvel/paths.h>
#include <orvel/unique_fd.h>

#include "Borrin/DiskImages.h"
#include "DiskImageInfo.h"
#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// Root, and a loop control that hands out a free device (a container may have neither).
bool LoopDevicesWork() {
    if (geteuid() != 0) return false;
    const orvel::UniqueFd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    // The ioctl returns the number of a free device, and 0 stands for loop0, so success is zero or
    // more.
    return control && ioctl(control.get(), LOOP_CTL_GET_FREE) >= 0;
}

TEST(DiskImageRoundTrip, CreatesMountsListsReadsAndUnmounts) {
    if (!LoopDevicesWork()) GTEST_SKIP() << "needs root and working loop devices";
    const orvel::test::TempFolder folder{"borrin-diskimage"};
    folder.file("source/hello.txt", "hello\n");
    folder.file("source/inner/deep.txt", "deep");
    const std::string imagePath = (folder / "hello.sqsh").string();
    DiskImage image(imagePath);

    ASSERT_TRUE(image.createFromDirectory((folder / "source").string()));
    std::string listing;
    ASSERT_EQ(orvel::test::runProgram({"unsquashfs", "-l", imagePath}, &listing), 0);
    EXPECT_NE(listing.find("squashfs-root/hello.txt\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("squashfs-root/inner/deep.txt\n"), std::string::npos) << listing;

    const auto point = image.mount();
    ASSERT_TRUE(point);
    // Unmounted whatever fails below.
    struct Unmounting {
        DiskImage& image;
        // On the normal path this runs after the explicit unmount below, when there is nothing
        // left to unmount, so its result is not looked at.
        ~Unmounting() { image.unmount(); }
    } unmounting{image};
    EXPECT_EQ(fs::path(*point).parent_path(), orvel::paths::runFolder() / "DiskImages");
    std::string mounted;
    EXPECT_EQ(
        orvel::test::runProgram({"findmnt", "-n", "-o", "FSTYPE,OPTIONS", "--mountpoint", *point}, &mounted),
        0);
    EXPECT_TRUE(mounted.starts_with("squashfs ro,")) << mounted;
    EXPECT_NE(mounted.find(",nosuid,nodev,"), std::string::npos) << "nothing in an image acts as root";

    // Mounting again must give the same point, not a second mount of the image.
    EXPECT_EQ(image.mount(), point);
    EXPECT_EQ(DiskImage::mountingVolumes().at(*point), orvel::Value(imagePath));
    const auto found = DiskImage::diskImageWithMountingVolume(&*point);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filepath(), imagePath);
    EXPECT_EQ(orvel::test::fileText(*point + "/hello.txt"), "hello\n");
    EXPECT_EQ(orvel::test::fileText(*point + "/inner/deep.txt"), "deep");

    // Read before the unmount: afterwards the mount that links the point to its device is gone.
    const auto info = DiskImage::frameworkInfomation();
    ASSERT_TRUE(info);
    const auto device = DeviceMountedAt(*info, *point);
    ASSERT_TRUE(device);
    EXPECT_TRUE(image.unmount());
    EXPECT_NE(orvel::test::runProgram({"findmnt", "--mountpoint", *point}), 0);
    EXPECT_FALSE(fs::exists(*point)) << "the mount folder goes with the mount";
    const fs::path backing = "/sys/block/" + fs::path(*device).filename().string() + "/loop/backing_file";
    // The kernel may let go of the device a little after the unmount, so the check is repeated for
    // a while. It compares with this image's path, so a device taken over by another image in the
    // meantime passes too.
    EXPECT_TRUE(waitFor([&] { return orvel::test::fileText(backing) != imagePath + "\n"; }))
        << *device << " still holds the image";
}

}  // namespace
}  // namespace borrin
