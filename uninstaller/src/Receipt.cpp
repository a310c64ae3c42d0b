/*
 * Moves a module's folder into the receipts folder and writes the log of its removal inside it.
 * Both places are reached through open folder descriptors, so the steps after opening do not
 * depend on the folders' paths being looked up again. The order matters: the name and paths are
 * checked, the module is found, an earlier receipt is cleared, the folder is moved or copied, and
 * the log is written last.
 */
#include "Receipt.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <Borrin/XStringPath.h>
#include <orvel/rename_without_replacing.h>
#include <orvel/unique_fd.h>
#include <orvel/write_all.h>

#include "HeldParent.h"
#include "ModuleRow.h"
#include "PathRules.h"

namespace sweeptor {
namespace {

// Error number 0 leaves the system's message out.
bool Fail(std::string* error, const std::string& text, int errorNumber = 0) {
    if (error) *error = errorNumber ? text + ": " + std::strerror(errorNumber) : text;
    return false;
}

// Lets a function that takes only paths work inside a held folder: descriptor 7 and "a" give
// "/proc/self/fd/7/a". The text is good only while that descriptor is open.
std::string InFolder(int folder, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// A link counts as an item even when its target is gone, since it still occupies the name.
bool ItemExists(int folder, const std::string& name) {
    struct stat status {};
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The receipts folder, made when missing and kept to its owner alone.
orvel::UniqueFd OpenReceiptsFolder(const std::string& normalised, std::string* error) {
    if (!borrin::XStringPath::existsDirectory(normalised) &&
        !borrin::XStringPath::createDirectories(normalised)) {
        Fail(error, "cannot create " + normalised, errno);
        return {};
    }
    auto parent = OpenParentHeld(normalised, error);
    if (!parent) return {};
    // Owner and mode are checked and set on the opened descriptor, so they concern the very folder
    // that is returned. An existing folder is narrowed to 0700 as well.
    orvel::UniqueFd folder(openat(parent->folder.get(), parent->name.c_str(), kFolderFlags));
    struct stat status {};
    if (!folder || fstat(folder.get(), &status) != 0 || status.st_uid != geteuid() ||
        fchmod(folder.get(), 0700) != 0) {
        Fail(error, normalised + " is no folder of ours", errno);
        return {};
    }
    return folder;
}

}  // namespace

// With "a.b.c" taken the answer is "a.b 2.c", then "a.b 3.c". The chosen name is not added to
// `made`, so the caller must do that before asking again.
std::string ReceiptNameIn(const std::string& folderName, const std::set<std::string>& made) {
    if (!made.count(folderName)) return folderName;
    const std::size_t dot = folderName.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".app" becomes ".app 2".
    const std::string stem = dot == std::string::npos || dot == 0 ? folderName : folderName.substr(0, dot);
    const std::string extension = stem.size() == folderName.size() ? "" : folderName.substr(stem.size());
    for (std::size_t n = 2;; ++n) {
        std::string name = stem + " " + std::to_string(n) + extension;
        if (!made.count(name)) return name;
    }
}

bool MakeReceipt(const std::string& moduleFolder, const std::string& receiptsFolder,
                 const std::string& receiptName, const std::string& logText, std::string* error) {
    // The name must be a single component, or the steps below would reach outside the receipts
    // folder.
    if (receiptName.empty() || receiptName.find('/') != std::string::npos || receiptName == "." ||
        receiptName == ".." || receiptName.size() > 255) {
        return Fail(error, "bad receipt name " + receiptName);
    }
    std::string why;
    const auto receiptsPath = NormalisedPath(receiptsFolder, &why);
    const auto modulePath = NormalisedPath(moduleFolder, &why);
    if (!receiptsPath || !modulePath) return Fail(error, why);
    const orvel::UniqueFd receipts = OpenReceiptsFolder(*receiptsPath, error);
    if (!receipts) return false;
    auto module = OpenParentHeld(*modulePath, error);
    if (!module) return false;
    const std::string& name = module->name;
    // Checked before the earlier receipt is removed, so a missing module does not cost the receipt
    // it already has.
    if (!ItemExists(module->folder.get(), name)) return Fail(error, *modulePath + " is gone");
    const std::string& target = receiptName;
    if (ItemExists(receipts.get(), target) &&
        orvel::removeTreeAt(receipts.get(), target, kRemovalRules) != 0) {
        return Fail(error, "cannot remove the earlier receipt " + target);
    }
    // Anything that takes the name after the clearing above makes this fail instead of being
    // overwritten.
    if (const int moveError =
            orvel::renameWithoutReplacing(module->folder.get(), name, receipts.get(), target).error) {
        if (moveError != EXDEV) return Fail(error, "cannot move " + *modulePath, moveError);
        // Another file system: a copy that keeps links as links, then the original goes.
        const std::string source = module->throughFolder();
        // The original is removed only once the copy has succeeded; if that removal fails, the
        // copy stays and the call still reports failure.
        if (!borrin::XStringPath::createCopyOf(InFolder(receipts.get(), target), &source) ||
            orvel::removeTreeAt(module->folder.get(), name, kRemovalRules) != 0) {
            return Fail(error, "cannot copy " + *modulePath + " into the receipts");
        }
    }
    // The module has already left its place, so a failure from here on returns false with its
    // folder in the receipts.
    const orvel::UniqueFd receipt(openat(receipts.get(), target.c_str(), kFolderFlags));
    if (!receipt) return Fail(error, "the receipt " + target + " is no folder", errno);
    // Whatever the module shipped as LOG.txt (a link, a folder) goes first; the log is a new file.
    if (ItemExists(receipt.get(), kLogFileName) &&
        orvel::removeTreeAt(receipt.get(), kLogFileName, kRemovalRules) != 0) {
        return Fail(error, "cannot clear the shipped LOG.txt");
    }
    // O_EXCL insists on a new file, which is why the shipped one had to go first; 0600 keeps the
    // log to its owner.
    const orvel::UniqueFd log(
        openat(receipt.get(), kLogFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!log) return Fail(error, "cannot create LOG.txt", errno);
    if (!orvel::writeAll(log.get(), logText)) return Fail(error, "cannot write LOG.txt", errno);
    return true;
}

}  // namespace sweeptor
