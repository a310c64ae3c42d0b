#include "Borrin/TreeRound.h"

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
        std::vector<std::string> level = *paths;
        while (!level.empty()) {
            std::vector<std::string> next;
            for (const auto& folder : level) {
                std::vector<std::string> names;
                // A link (a queued one included) lists nothing: it is never entered.
                if (!ListFolder(folder, names)) continue;
                for (const auto& name : names) {
                    const orvel::Value path((folder.ends_with('/') ? folder : folder + "/") + name);
                    const std::int32_t verdict = VerdictOf(evaluate.performWithObject(&path));
                    if (verdict == kTreeRoundDescend) {
                        next.push_back(*path.asString());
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
