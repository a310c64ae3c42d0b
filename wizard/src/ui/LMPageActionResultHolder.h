// The result a page that ends a task leaves for the result page that follows it.
#pragma once

#include <string>

namespace lumetra {

class LMPageActionResultHolder {
public:
    virtual ~LMPageActionResultHolder() = default;
    virtual bool succeeded() const = 0;
    virtual std::string statusExplanation() const = 0;
};

// The name of the error a result page raises when the page before it holds no result.
inline constexpr const char* kPageViewChangeException = "LMPageViewChangeException";

}  // namespace lumetra
