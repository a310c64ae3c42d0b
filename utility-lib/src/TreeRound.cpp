#include "Borrin/TreeRound.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include <orvel/unique_fd.h>

#include "Borrin/Edition1Logger.h"
#include "Edition1Logger.h"
#include "FileTree.h"

namespace borrin {

namespace {

constexpr const char* kEvaluateSelector = "treeRoundEvaluatePath:";

std::int32_t VerdictOf(const std::optional<orvel::Value>& answer) {
    const orvel::Integer* number = answer ? answer->asInteger() : nullptr;
    return number ? static_cast<std::int32_t>(number->bits()) : 1;
}

// Opens folders below one starting folder one name at a time, following no link, and keeps the
// chain it opened last: the folders of one level come grouped by their parents, so each is one open
// away from the one before.
class FolderChain {
public:
    explicit FolderChain(int root) : root_(root) {}

    // The folder at `relative` (names joined by '/'), or -1; valid until the next call.
    int open(const std::string& relative) {
        std::vector<std::string> names;
        for (std::size_t start = 0; start < relative.size();) {
            std::size_t end = relative.find('/', start);
            if (end == std::string::npos) end = relative.size();
            names.push_back(relative.substr(start, end - start));
            start = end + 1;
        }
        std::size_t kept = 0;
        while (kept < names.size() && kept < names_.size() && names_[kept] == names[kept]) ++kept;
        names_.resize(kept);
        folders_.resize(kept);
        for (std::size_t i = kept; i < names.size(); ++i) {
            const int parent = i == 0 ? root_ : folders_.back().get();
            orvel::UniqueFd next(
                openat(parent, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) return -1;
            names_.push_back(names[i]);
            folders_.push_back(std::move(next));
        }
        return folders_.empty() ? root_ : folders_.back().get();
    }

private:
    int root_;
    std::vector<std::string> names_;
    std::vector<orvel::UniqueFd> folders_;
};

}  // namespace

Method::Method(XObject& target, std::string selector) : target_(&target), selector_(std::move(selector)) {}

std::unique_ptr<Method> Method::methodWithTarget(XObject* target, const char* selector) {
    return target && selector ? std::make_unique<Method>(*target, selector) : nullptr;
}

bool Method::responds() const { return target_->respondsToSelector(selector_); }

std::optional<orvel::Value> Method::perform() const { return performWith({}); }

std::optional<orvel::Value> Method::performWithObject(const orvel::Value* object) const {
    return performWith({object});
}

std::optional<orvel::Value> Method::performWithObject(const orvel::Value* object,
                                                      const orvel::Value* other) const {
    return performWith({object, other});
}

std::optional<orvel::Value> Method::performWith(std::vector<const orvel::Value*> objects) const {
    const auto count = target_->argumentCountOf(selector_);
    if (!count) return std::nullopt;
    NSInvocation invocation(*target_, selector_, *count);
    objects.resize(*count, nullptr);
    XInvocation::setArguments(invocation, objects.data(), static_cast<std::uint32_t>(*count));
    std::optional<orvel::Value> result;
    XInvocation::invoke(invocation, &result);
    return result;
}

bool TreeRound::start(const std::vector<std::string>* paths, XObject* delegate) {
    if (!paths || paths->empty() || !delegate || !delegate->respondsToSelector(kEvaluateSelector))
        return false;
    const Method evaluate(*delegate, kEvaluateSelector);
    try {
        // Each starting folder is taken as the caller names it (a link there is followed); below
        // it, folders are opened one name at a time and no link is entered.
        struct Queued {
            std::size_t root;
            std::string relative;
            std::string path;
        };
        std::vector<orvel::UniqueFd> roots;
        std::vector<Queued> level;
        for (const auto& path : *paths) {
            level.push_back(Queued{roots.size(), std::string(), path});
            roots.emplace_back(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        std::vector<FolderChain> chains;
        for (const auto& root : roots) chains.emplace_back(root.get());
        for (int depth = 1; !level.empty(); ++depth) {
            if (depth > kMaxTreeDepth) {
                // A folder still to be walked this deep cuts the walk short: the caller hears it.
                for (const auto& folder : level) {
                    if (roots[folder.root] && chains[folder.root].open(folder.relative) >= 0) return false;
                }
                return true;
            }
            std::vector<Queued> next;
            for (const auto& folder : level) {
                std::vector<std::string> names;
                // What is not a readable folder (a link queued below the start included) lists nothing.
                if (!roots[folder.root]) continue;
                const int opened = chains[folder.root].open(folder.relative);
                if (opened < 0 || !ListFolder(opened, names)) continue;
                const std::string prefix = folder.path.ends_with('/') ? folder.path : folder.path + "/";
                for (const auto& name : names) {
                    const orvel::Value path(prefix + name);
                    const std::int32_t verdict = VerdictOf(evaluate.performWithObject(&path));
                    if (verdict == kTreeRoundDescend) {
                        next.push_back(Queued{folder.root,
                                              folder.relative.empty() ? name : folder.relative + "/" + name,
                                              *path.asString()});
                    } else if (verdict & kTreeRoundStop) {
                        return true;
                    } else if (verdict & kTreeRoundSkipFolder) {
                        break;
                    }
                }
            }
            level = std::move(next);
        }
        return true;
    } catch (const std::exception& exception) {
        edition1::LogUnexpectedException(__PRETTY_FUNCTION__, __LINE__, exception);
        return false;
    }
}

}  // namespace borrin
