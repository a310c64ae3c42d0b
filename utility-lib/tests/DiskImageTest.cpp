/*
 * Tests DiskImage against shell scripts that stand in for the mount tools, so neither root nor a
 * loop device is needed. Each FakeSystem has its own folder with a mount table, block devices and
 * scripts; the scripts write their calls to a list and change the table as a real mount would.
 * DiskImage gets the tools' paths and that folder through DiskImageSystem, and the tests compare
 * its results with the calls that were made. Taking the calls empties the list, so each check sees
 * what ran since the one before.
 */
#include "Borrin/DiskImages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Borrin/Edition1Logger.h"
#include "DiskImageTools.h"
#include "FileText.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// Global because the log hook is a plain function pointer and can't carry a fixture with it.
std::vector<std::string> g_logLines;
// What would reach syslog, kept and swallowed.
bool KeepLogLine(const char* function, std::uint64_t line, const char* text) {
    // A line reads "function:line: text", which lets a test match from the colon after the line
    // number without fixing the number itself.
    g_logLines.push_back(std::string(function) + ":" + std::to_string(line) + ": " + text);
    return false;
}

// What the fake tools do: the loop-setup step's output and status, and the statuses of mounting
// and unmounting. A mount that succeeds adds its line to the mount table, an unmount removes it.
struct FakeBehaviour {
    // The two characters \n survive the shell's double quotes and become a line end in printf %b.
    // A $4 in the text is replaced when the script starts, by its own fourth argument: in
    // "loop-setup --read-only --file IMG" that is the image.
    const char* attachOutput = "/dev/loop7\\n";  // printf %b, "$4" the image
    int attachStatus = 0;
    int mountStatus = 0;
    int unmountStatus = 0;
};

// The fake tools' shared part: attach IMAGE, mounted DEVICE POINT, unmounted POINT-OR-DEVICE.
constexpr const char* kFakeSteps = R"(
TABLE="$ROOT/proc/self/mountinfo"
attach() {
    mkdir -p "$ROOT/sys/block/loop7/loop" && echo "$1" > "$ROOT/sys/block/loop7/loop/backing_file"
    printf '%b' "$ATTACH_OUTPUT"
    exit $ATTACH_STATUS
}
mounted() {
    [ $MOUNT_STATUS = 0 ] && echo "99 1 7:7 / $2 ro - squashfs $1 ro" >> "$TABLE"
    exit $MOUNT_STATUS
}
unmounted() {
    [ $UNMOUNT_STATUS = 0 ] && grep -vF " $1 " "$TABLE" > "$ROOT/table" && mv "$ROOT/table" "$TABLE"
    exit $UNMOUNT_STATUS
}
)";

// A system of its own: a mount table, loop devices, an image file, a folder for root's mounts and
// fake tools that write each call as "<tool> <arguments>" to a list.
class FakeSystem {
public:
    FakeSystem(bool asRoot, const FakeBehaviour& behaviour) : behaviour_(behaviour) {
        // The root line is needed beyond looking real: grep -v fails when it prints nothing, and
        // the mv after it would then not run. This line holds neither the mount point nor the loop
        // device, so it stays and the unmount takes effect.
        folder_.file("proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/vda1 rw\n");
        folder_.folder("sys/block/vda");
        folder_.folder("mounts");
        folder_.file("image.sqsh", "an image");
        // Detaching must end before attach, which would otherwise set up the device again. The
        // image is the fourth argument after --find --show --read-only.
        writeTool("losetup", "[ \"$1\" = -d ] && exit 0\nattach \"$4\"");
        writeTool("mount", "mounted \"$3\" \"$4\"");
        // The point is matched with a space on both sides. In a table line both the mount point
        // and the device stand between spaces, so the same step serves umount, which is given the
        // point, and udisksctl, which is given the device.
        writeTool("umount", "unmounted \"$1\"");
        // There is no branch for loop-delete: no pattern matches, the case ends with status 0, and
        // the call has been written down before.
        writeTool("udisksctl", R"(case $1 in
loop-setup) attach "$4" ;;
mount) mounted "$3" "$ROOT/media/image" ;;
unmount) unmounted "$3" ;;
esac)");
        writeTool("mksquashfs", "true");
        tools_ = DiskImageSystem{tool("mksquashfs"), tool("losetup"), tool("mount"),      tool("umount"),
                                 tool("udisksctl"),  asRoot,          folder_ / "mounts", folder_.path()};
    }
    // The system DiskImage is given.
    const DiskImageSystem& tools() const { return tools_; }
    // The scripts and tools_ hold absolute paths into folder_, so a copy would still work on the
    // first system's folder.
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    std::string root() const { return folder_.path().string(); }
    std::string image() const { return (folder_ / "image.sqsh").string(); }
    std::string tool(const std::string& name) const { return (folder_ / "bin" / name).string(); }
    // The tool's script after the line that writes the call down and the fake steps.
    void writeTool(const std::string& name, const std::string& body) const {
        // The call is written down before the tool's own steps, so one that ends with a failing
        // status is listed too. ROOT is in single quotes to be taken as it is, ATTACH_OUTPUT in
        // double quotes so that $4 is filled in. Writing a tool again under the same name replaces
        // its script.
        const std::string head = "#!/bin/sh\nROOT='" + root() + "'\nATTACH_OUTPUT=\"" +
                                 behaviour_.attachOutput +
                                 "\"\nATTACH_STATUS=" + std::to_string(behaviour_.attachStatus) +
                                 " MOUNT_STATUS=" + std::to_string(behaviour_.mountStatus) +
                                 " UNMOUNT_STATUS=" + std::to_string(behaviour_.unmountStatus) + "\necho \"" +
                                 name + " $*\" >> \"$ROOT/calls\"\n";
        fs::permissions(folder_.file("bin/" + name, head + kFakeSteps + body + "\n"), fs::perms::owner_all);
    }
    // The calls so far, the image written IMG, the system's folder ROOT and root's mount folders MP;
    // the list starts again.
    std::vector<std::string> takeCalls() const {
        std::vector<std::string> calls;
        std::string text = orvel::test::fileText(folder_ / "calls");
        // Removing a list that was not written is no error, so this also works when no tool ran.
        fs::remove(folder_ / "calls");
        // The image comes first because its path begins with the root: the other way round it
        // would turn into "ROOT/image.sqsh" and IMG would not be found.
        for (const auto& [from, to] :
             {std::pair{image(), std::string("IMG")}, std::pair{root(), std::string("ROOT")}}) {
            for (std::size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, from.size(), to);
        }
        const std::string mountFolder = "ROOT/mounts/image-";
        // The folder's name ends in six characters that differ from run to run, so they are cut
        // away with the prefix: "ROOT/mounts/image-" and six more become MP. This has to follow
        // the replacement of the root.
        for (std::size_t at; (at = text.find(mountFolder)) != std::string::npos;)
            text.replace(at, mountFolder.size() + 6, "MP");
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            calls.push_back(text.substr(start, end - start));
        }
        return calls;
    }
    bool mountFolderEmpty() const { return fs::is_empty(folder_ / "mounts"); }

private:
    FakeBehaviour behaviour_;
    orvel::test::TempFolder folder_{"borrin-diskimage"};
    DiskImageSystem tools_;
};

class DiskImageFakeTools : public ::testing::Test {
protected:
    void SetUp() override {
        // The lines outlive a single test, so each one starts with an empty list.
        g_logLines.clear();
        edition1::SetLogPreprocess(KeepLogLine);
    }
    void TearDown() override { edition1::SetLogPreprocess(nullptr); }
};

TEST_F(DiskImageFakeTools, MountsThroughTheToolsOutput) {
    // Root detaches the device right after mounting. On Linux a loop device in use is then
    // released at its last close, which is why a later unmount by root needs no second losetup.
    // The same call cleans up when mounting fails.
    const std::vector<std::string> rootCalls{"losetup --find --show --read-only IMG",
                                             "mount -o ro,nosuid,nodev /dev/loop7 MP",
                                             "losetup -d /dev/loop7"};
    const std::string udisksSetUp = "udisksctl loop-setup --read-only --file IMG --no-user-interaction";
    const std::string udisksMount = "udisksctl mount --block-device /dev/loop7 --no-user-interaction";
    // A user's device is deleted explicitly, here after a failed mount; after a successful one it
    // stays until the unmount.
    const std::string udisksDelete = "udisksctl loop-delete --block-device /dev/loop7 --no-user-interaction";
    struct Case {
        const char* name;
        bool asRoot;
        FakeBehaviour behaviour;
        const char* mountedBelow;  // null: not mounted
        std::vector<std::string> calls;
    };
    // Where the output is not accepted, the set-up call stands alone: no mount is tried and
    // nothing is detached. With no loop device free the output still names /dev/loop7, so that
    // case fails by the status alone. With ' as ' in the image's name the device is what follows
    // the last one.
    const Case cases[] = {
        {"root: the device and its line end", true, {}, "ROOT/mounts/image-", rootCalls},
        {"root: the device alone", true, {.attachOutput = "/dev/loop7"}, "ROOT/mounts/image-", rootCalls},
        {"root: no output", true, {.attachOutput = ""}, nullptr, {rootCalls[0]}},
        {"root: a device that is no loop device",
         true,
         {.attachOutput = "/dev/vda1\\n"},
         nullptr,
         {rootCalls[0]}},
        {"root: two lines", true, {.attachOutput = "/dev/loop7\\n/dev/loop8\\n"}, nullptr, {rootCalls[0]}},
        {"root: a number too long",
         true,
         {.attachOutput = "/dev/loop1234567890\\n"},
         nullptr,
         {rootCalls[0]}},
        {"root: no loop device free", true, {.attachStatus = 1}, nullptr, {rootCalls[0]}},
        {"root: mounting fails", true, {.mountStatus = 32}, nullptr, rootCalls},
        {"user: udisks names the device",
         false,
         {.attachOutput = "Mapped file $4 as /dev/loop7.\\n"},
         "ROOT/media/image",
         {udisksSetUp, udisksMount}},
        {"user: ' as ' in the image's name",
         false,
         {.attachOutput = "Mapped file /x as y as /dev/loop7.\\n"},
         "ROOT/media/image",
         {udisksSetUp, udisksMount}},
        {"user: no closing full stop",
         false,
         {.attachOutput = "Mapped file $4 as /dev/loop7\\n"},
         nullptr,
         {udisksSetUp}},
        {"user: another text",
         false,
         {.attachOutput = "Mapped it as /dev/loop7.\\n"},
         nullptr,
         {udisksSetUp}},
        {"user: refused", false, {.attachOutput = "", .attachStatus = 1}, nullptr, {udisksSetUp}},
        {"user: mounting fails",
         false,
         {.attachOutput = "Mapped file $4 as /dev/loop7.\\n", .mountStatus = 1},
         nullptr,
         {udisksSetUp, udisksMount, udisksDelete}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeSystem system(c.asRoot, c.behaviour);
        DiskImage image(system.image(), system.tools());
        const auto point = image.mount();
        EXPECT_EQ(system.takeCalls(), c.calls);
        // A failed mount by root must take its fresh folder away again. Mounts by a user lie below
        // ROOT/media and leave this folder empty.
        EXPECT_TRUE(system.mountFolderEmpty() || point) << "a folder of a failed mount is left";
        if (!c.mountedBelow) {
            EXPECT_EQ(point, std::nullopt);
            continue;
        }
        ASSERT_TRUE(point);
        EXPECT_TRUE(point->starts_with(system.root())) << *point;
        // The point's real root is swapped for ROOT so that it can be compared with the fixed text
        // of the case.
        EXPECT_TRUE(("ROOT" + point->substr(system.root().size())).starts_with(c.mountedBelow)) << *point;
        EXPECT_EQ(image.mountPoint(), point);
        EXPECT_EQ(image.mount(), point) << "mounted already";
        // The calls of the first mount were taken above, so a call listed here could come only
        // from the lookups and the second mount.
        EXPECT_TRUE(system.takeCalls().empty()) << "a mounted image runs no tool";
        EXPECT_EQ(DiskImage::filepathOfMountingVolume(*point, system.tools()), system.image());
    }
}

TEST_F(DiskImageFakeTools, UnmountsAndLetsTheDeviceGo) {
    const std::string udisksUnmount = "udisksctl unmount --block-device /dev/loop7 --no-user-interaction";
    const std::string udisksDelete = "udisksctl loop-delete --block-device /dev/loop7 --no-user-interaction";
    struct Case {
        const char* name;
        bool asRoot;
        int unmountStatus;
        bool unmounted;
        std::vector<std::string> calls;
    };
    // A busy unmount stops at the first step: a user's device is not deleted while it is still
    // mounted.
    const Case cases[] = {
        {"root", true, 0, true, {"umount MP"}},
        {"root: busy", true, 32, false, {"umount MP"}},
        {"user", false, 0, true, {udisksUnmount, udisksDelete}},
        {"user: busy", false, 1, false, {udisksUnmount}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs lack the line end here, which is accepted for root and for a user alike.
        const FakeSystem system(c.asRoot,
                                {.attachOutput = c.asRoot ? "/dev/loop7" : "Mapped file $4 as /dev/loop7.",
                                 .unmountStatus = c.unmountStatus});
        DiskImage image(system.image(), system.tools());
        const auto point = image.mount();
        ASSERT_TRUE(point);
        // Drops the calls of the mount, so that the next list holds those of the unmount alone.
        system.takeCalls();
        EXPECT_EQ(image.unmount(), c.unmounted);
        EXPECT_EQ(system.takeCalls(), c.calls);
        // A failing unmount leaves its line in the table, so the image still counts as mounted.
        EXPECT_EQ(image.mountPoint().has_value(), !c.unmounted);
        // A user's point is just text in the fake mount table and no folder is made for it, so
        // there is nothing to look for.
        if (c.asRoot) {
            EXPECT_EQ(fs::exists(*point), !c.unmounted) << "root's mount folder goes with the mount";
        }
        if (c.unmounted) {
            // With nothing mounted, unmounting counts as success.
            EXPECT_TRUE(image.unmount());
            EXPECT_TRUE(system.takeCalls().empty()) << "nothing to unmount runs nothing";
        }
    }
}

TEST_F(DiskImageFakeTools, CreatesOnlyWhenTheToolMadeAnImage) {
    struct Case {
        const char* name;
        const char* script;
        bool created;
        const char* logged;  // in the one log line; null: nothing logged
    };
    // The script gets the source folder as $1 and the image as $2. Success takes both a zero
    // status and a file at the image's path: the second case lacks the file, the third writes it
    // but ends with 3. The texts show that standard output is logged on success and the error
    // output on failure.
    const Case cases[] = {
        {"made", "printf 'made %s' \"$1\" && echo data > \"$2\"", true,
         ": DiskImage::createFromDirectory\nmade /"},
        {"status 0 and no image", "true", false, nullptr},
        {"an image and a failing status", "echo data > \"$2\"; echo 'no space' >&2; exit 3", false,
         " ended with status 3: no space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_logLines.clear();
        const FakeSystem system(true, {});
        system.writeTool("mksquashfs", c.script);
        const orvel::test::TempFolder place{"borrin-diskimage-place"};
        place.folder("-source");
        // Relative paths that look like options reach the tool absolute.
        const fs::path caller = fs::current_path();
        fs::current_path(place.path());
        DiskImage image("-image", system.tools());
        image.setLogToConsole(true);
        const bool created = image.createFromDirectory("-source");
        fs::current_path(caller);
        EXPECT_EQ(created, c.created);
        // The names begin with a dash, and "-source" as it stands would look like an option to the
        // tool; as an absolute path it begins with a slash.
        const std::string call =
            "mksquashfs " + (place / "-source").string() + " " + (place / "-image").string() + " -noappend";
        EXPECT_EQ(system.takeCalls(), std::vector<std::string>{call});
        if (!c.logged) {
            EXPECT_TRUE(g_logLines.empty());
            continue;
        }
        ASSERT_EQ(g_logLines.size(), 1u);
        EXPECT_NE(g_logLines[0].find(c.logged), std::string::npos) << g_logLines[0];
    }
}

TEST_F(DiskImageFakeTools, RefusesWhatNoToolCouldTake) {
    const FakeSystem system(true, {});
    const orvel::test::TempFolder place{"borrin-diskimage-place"};
    const std::string folder = place.folder("source").string();
    EXPECT_FALSE(DiskImage("", system.tools()).createFromDirectory(folder));
    // The length keeps the null byte inside the string. A program's argument ends at the first
    // null, so a tool would be given "/a", another file.
    EXPECT_FALSE(DiskImage(std::string("/a\0b", 4), system.tools()).createFromDirectory(folder));
    EXPECT_FALSE(DiskImage(system.image(), system.tools()).createFromDirectory((place / "missing").string()));
    EXPECT_FALSE(DiskImage(system.image(), system.tools()).createFromDirectory(system.image()))
        << "a file is no folder";
    EXPECT_FALSE(DiskImage((place / "missing.sqsh").string(), system.tools()).mount());
    EXPECT_FALSE(DiskImage(folder, system.tools()).mount()) << "a folder is no image";
    // Longer than the 4096 of PATH_MAX on Linux.
    EXPECT_FALSE(DiskImage(std::string(5000, 'a'), system.tools()).mount());
    // Anyone who may write there could swap the fresh folder for a link before it is mounted on.
    fs::permissions(system.root() + "/mounts", fs::perms::all);
    EXPECT_FALSE(DiskImage(system.image(), system.tools()).mount()) << "a mount folder open to others";
    // One check covers the refusals above: each was decided before a tool was started.
    EXPECT_TRUE(system.takeCalls().empty());
}

TEST_F(DiskImageFakeTools, FindsImagesByTheirMountPoints) {
    const FakeSystem system(false, {.attachOutput = "Mapped file $4 as /dev/loop7."});
    DiskImage image(system.image(), system.tools());
    const auto point = image.mount();
    ASSERT_TRUE(point);
    EXPECT_EQ(DiskImage::mountingVolumes(system.tools()),
              (orvel::Value::Dictionary{{*point, system.image()}}));
    // The path takes a detour through the bin folder, which exists because the tools are in it,
    // and must still be matched with the image as it was mounted.
    EXPECT_EQ(DiskImage::mountingVolumeOfFilepath(system.root() + "/bin/../image.sqsh", system.tools()),
              point);
    const auto found = DiskImage::diskImageWithMountingVolume(&*point, system.tools());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filepath(), system.image());
    // Null is accepted as a mount point and finds nothing, the same answer as for a folder without
    // a mount.
    EXPECT_EQ(DiskImage::diskImageWithMountingVolume(nullptr, system.tools()), nullptr);
    const std::string elsewhere = system.root() + "/mounts";
    EXPECT_EQ(DiskImage::diskImageWithMountingVolume(&elsewhere, system.tools()), nullptr)
        << "a folder where no image is mounted";

    const std::string description = image.description();
    EXPECT_TRUE(description.starts_with("DiskImage 0x")) << description;
    // "DiskImage 0x" is 12 characters and eight more follow for the number, so the fixed text
    // starts at 20. A number of another width would shift it and fail the comparison.
    EXPECT_EQ(description.substr(20), " {filepath=" + system.image() + ", mountPoint=" + *point + "}");
    EXPECT_EQ(DiskImage("/none", system.tools()).description().substr(20),
              " {filepath=/none, mountPoint=(null)}");

    const std::string other = "/other";
    // Null leaves the path as it was; it does not clear it.
    image.setFilepath(nullptr);
    EXPECT_EQ(image.filepath(), system.image());
    image.setFilepath(&other);
    EXPECT_EQ(image.filepath(), other);
    EXPECT_EQ(DiskImage::diskImageWithFilepath(nullptr), nullptr);
}

TEST_F(DiskImageFakeTools, MalformedMountTableGivesNoList) {
    const FakeSystem system(true, {});
    // A missing table gives no list at all, which the calls built on it turn into an empty table
    // and no mount point instead of an error.
    fs::remove(system.root() + "/proc/self/mountinfo");
    EXPECT_EQ(DiskImage::frameworkInfomation(system.tools()), std::nullopt);
    EXPECT_TRUE(DiskImage::mountingVolumes(system.tools()).empty());
    EXPECT_EQ(DiskImage(system.image(), system.tools()).mountPoint(), std::nullopt);
}

}  // namespace
}  // namespace borrin
