#include "Borrin/TreeRound.h"

#include <fcntl.h>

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
        for (int depth = 1; !level.empty(); ++depth) {
            if (depth > kMaxTreeDepth) {
                // A folder still to be walked this deep cuts the walk short: the caller hears it.
                for (const auto& folder : level) {
                    if (roots[folder.root] && OpenFolderBelow(roots[folder.root].get(), folder.relative))
                        return false;
                }
                return true;
            }
            std::vector<Queued> next;
            for (const auto& folder : level) {
                std::vector<std::string> names;
                // What is not a readable folder (a link queued below the start included) lists nothing.
                if (!roots[folder.root]) continue;
                const orvel::UniqueFd opened = OpenFolderBelow(roots[folder.root].get(), folder.relative);
                if (!opened || !ListFolder(opened.get(), names)) continue;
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
