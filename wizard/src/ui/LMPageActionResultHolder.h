// The result a page that ends a task leaves for the result page that follows it, and what a result
// page raises when the page before it holds no result.
#pragma once

#include <memory>
#include <string>

#include "LMPageViewController.h"
#include "orvel/ui/application.h"

namespace lumetra {

class LMPageActionResultHolder {
public:
    virtual ~LMPageActionResultHolder() = default;
    virtual bool succeeded() const = 0;
    virtual std::string statusExplanation() const = 0;
};

// The result held by a page; none when the page holds no result.
inline const LMPageActionResultHolder* resultHeldBy(const std::shared_ptr<LMPageViewController>& page) {
    return dynamic_cast<const LMPageActionResultHolder*>(page.get());
}

// The name of the error a result page raises when the page before it holds no result.
inline constexpr const char* kPageViewChangeException = "LMPageViewChangeException";

// Nothing in the wizard catches it: the page change stops and the event loop reports it.
class LMPageViewChangeException : public orvel::ui::NamedException {
public:
    explicit LMPageViewChangeException(const std::string& reason)
        : NamedException(kPageViewChangeException, reason) {}
};

}  // namespace lumetra
