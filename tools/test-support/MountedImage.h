// A file system of another kind (exFAT, FAT, btrfs) made in an image file and
// mounted for one test in a mount namespace of the test process's own, as a
// camera card or an external drive is mounted: the test needs root, the image
// tools and FUSE (or the kernel's driver), and fails when any is missing (a
// test that may skip asks imageOutOfReach first).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace orvel::test {

enum class ImageKind { ExFat, Fat, Btrfs };

class MountedImage {
public:
    // Mounts a fresh image whose files belong to `owner` (where the file
    // system lets a mount choose); the mount point's path, or none with the
    // reason as a test failure.
    std::optional<std::filesystem::path> Mount(ImageKind kind, uid_t owner, gid_t group) {
        if (geteuid() != 0) {
            ADD_FAILURE() << "mounting a test image needs root";
            return std::nullopt;
        }
        // The mount stays this process's (and its children's), and goes with it.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ADD_FAILURE() << "no mount namespace of the test's own: " << std::strerror(errno);
            return std::nullopt;
        }
        const std::filesystem::path image = folder_.path() / "image";
        const std::filesystem::path point = folder_.path() / "mounted";
        std::filesystem::create_directory(point);
        // The console user reaches the mount.
        std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
        std::ofstream(image).close();
        // btrfs asks for more than 100 MiB; the file stays sparse.
        std::filesystem::resize_file(image, kind == ImageKind::Btrfs ? 256 << 20 : 64 << 20);
        const std::string ids = "uid=" + std::to_string(owner) + ",gid=" + std::to_string(group);
        std::string output;
        int status = -1;
        if (kind == ImageKind::ExFat) {
            // FUSE's exFAT, as a desktop mounts a card (it answers neither a
            // rename without replacing nor a hard link).
            status = runProgram({"mkfs.exfat", image.string()}, &output, ErrorOutput::WithOutput);
            if (status == 0)
                status = runProgram(
                    {"mount", "-t", "exfat-fuse", "-o", "loop," + ids, image.string(), point.string()},
                    &output, ErrorOutput::WithOutput);
        } else if (kind == ImageKind::Btrfs) {
            // The kernel's, its root given to the owner: btrfs takes no owner as an option.
            status = runProgram({"mkfs.btrfs", "-q", image.string()}, &output, ErrorOutput::WithOutput);
            if (status == 0)
                status = runProgram({"mount", "-o", "loop", image.string(), point.string()}, &output,
                                    ErrorOutput::WithOutput);
            if (status == 0 && chown(point.c_str(), owner, group) != 0) status = -1;
        } else {
            status = runProgram({"mkfs.vfat", image.string()}, &output, ErrorOutput::WithOutput);
            // The kernel's FAT where it has one, else FUSE's.
            if (status == 0 && KernelKnows("vfat"))
                status =
                    runProgram({"mount", "-t", "vfat", "-o", "loop," + ids, image.string(), point.string()},
                               &output, ErrorOutput::WithOutput);
            else if (status == 0)
                status = runProgram({"fusefat", "-o", "rw+,allow_other", image.string(), point.string()},
                                    &output, ErrorOutput::WithOutput);
        }
        if (status != 0) {
            ADD_FAILURE() << "the test image could not be made or mounted (exfat-fuse, exfatprogs, "
                             "dosfstools and fusefat are installed by the set-up; a loop device is needed): "
                          << output;
            return std::nullopt;
        }
        mounted_ = point;
        return point;
    }

    ~MountedImage() {
        if (!mounted_) return;
        // A FUSE file system may still be busy a moment after its last file closed.
        if (!waitFor([&] { return umount(mounted_->c_str()) == 0; })) umount2(mounted_->c_str(), MNT_DETACH);
    }

private:
    static bool KernelKnows(const std::string& type) {
        std::ifstream known("/proc/filesystems");
        for (std::string line; std::getline(known, line);)
            if (line.size() > type.size() &&
                line.compare(line.size() - type.size(), type.size(), type) == 0 &&
                std::isspace(static_cast<unsigned char>(line[line.size() - type.size() - 1])))
                return true;
        return false;
    }

    // In memory: the syncs of a file system in an image file reach that file, and on a disk they
    // would wait behind every other test's writes.
    TempFolder folder_{"ovt-image", "/dev/shm"};
    std::optional<std::filesystem::path> mounted_;
};

// Why an image of this kind cannot be made here (not root, its mkfs missing), for a test
// that skips then; none when it can.
inline std::optional<std::string> imageOutOfReach(ImageKind kind) {
    if (geteuid() != 0) return "mounting a test image needs root";
    const char* mkfs = kind == ImageKind::ExFat ? "mkfs.exfat"
                       : kind == ImageKind::Fat ? "mkfs.vfat"
                                                : "mkfs.btrfs";
    if (runProgram({"sh", "-c", std::string("command -v ") + mkfs}) != 0)
        return std::string(mkfs) + " is not installed";
    return std::nullopt;
}

// The file systems a person's folder may lie on, for a table of cases: the kernel's own (tmpfs),
// and a card's exFAT and FAT as a desktop mounts them.
enum class Disk { Tmpfs, ExFat, Fat };

inline std::string diskName(const ::testing::TestParamInfo<Disk>& info) {
    switch (info.param) {
        case Disk::Tmpfs:
            return "Tmpfs";
        case Disk::ExFat:
            return "ExFat";
        case Disk::Fat:
            return "Fat";
    }
    return "";
}

// A fresh folder on one of them, gone with the object.
class FolderOnDisk {
public:
    // The folder's path, or none with the reason as a test failure.
    std::optional<std::filesystem::path> Make(Disk disk, uid_t owner = getuid(), gid_t group = getgid()) {
        if (disk == Disk::Tmpfs) {
            shm_.emplace("orvel-disk", "/dev/shm");
            return shm_->path();
        }
        return image_.Mount(disk == Disk::ExFat ? ImageKind::ExFat : ImageKind::Fat, owner, group);
    }

private:
    MountedImage image_;
    std::optional<TempFolder> shm_;
};

// Every kind, for INSTANTIATE_TEST_SUITE_P(Disks, Suite, orvel::test::kEachDisk, orvel::test::diskName).
inline const auto kEachDisk = ::testing::Values(Disk::Tmpfs, Disk::ExFat, Disk::Fat);

// The fixture of such a table: each case gets a fresh folder on its kind (`class Suite : public
// orvel::test::OnEachDisk {};`); a folder that cannot be made fails the case before its body.
class OnEachDisk : public ::testing::TestWithParam<Disk> {
protected:
    void SetUp() override {
        const auto made = disk_.Make(GetParam());
        ASSERT_TRUE(made);
        folder_ = *made;
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    FolderOnDisk disk_;
    std::filesystem::path folder_;
};

}  // namespace orvel::test
