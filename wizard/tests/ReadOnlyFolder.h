// A folder this test process may enter but not write into, also when the tests run as root (who
// may write anywhere): the folder loses its write bits and, for root, the calling thread acts as
// "nobody" on the file system while the scope lives. The folders from `reachableFrom` down to it
// are opened to everyone, so that a refusal comes from the folder itself.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "orvel/fs_identity.h"
#include "orvel/users.h"

namespace lumetra::test {

class ReadOnlyFolderScope {
public:
    ReadOnlyFolderScope(const std::filesystem::path& folder, const std::filesystem::path& reachableFrom)
        : folder_(folder) {
        namespace fs = std::filesystem;
        for (fs::path step = folder.parent_path(); step.string().starts_with(reachableFrom.string());
             step = step.parent_path())
            fs::permissions(step, fs::perms(0755));
        fs::permissions(folder, fs::perms(0555));
        if (geteuid() != 0) return;
        // Without it root would write into the folder and the test would fail for another reason.
        if (const auto nobody = orvel::userAccountByName("nobody"))
            identity_.emplace(*nobody);
        else
            ADD_FAILURE() << "no account \"nobody\" to make " << folder << " read-only for root";
    }
    ~ReadOnlyFolderScope() {
        identity_.reset();
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms(0755), ignored);
    }
    ReadOnlyFolderScope(const ReadOnlyFolderScope&) = delete;
    ReadOnlyFolderScope& operator=(const ReadOnlyFolderScope&) = delete;

private:
    std::filesystem::path folder_;
    std::optional<orvel::FsIdentityScope> identity_;
};

}  // namespace lumetra::test
