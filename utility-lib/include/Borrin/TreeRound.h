// The earlier edition's method objects (a target and a selector performed later) and its
// breadth-first walk of folder trees under a delegate's verdicts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvel/value.h>

#include "Borrin/XObject.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The target is not owned.
class Method {
public:
    Method(XObject& target, std::string selector);
    // Null for a null target or selector.
    static std::unique_ptr<Method> methodWithTarget(XObject* target, const char* selector);

    bool responds() const;
    // The selector's result; nothing when the target does not answer it. Objects beyond the
    // selector's own argument count are left out, missing ones stay unset.
    std::optional<orvel::Value> perform() const;
    std::optional<orvel::Value> performWithObject(const orvel::Value* object) const;
    std::optional<orvel::Value> performWithObject(const orvel::Value* object,
                                                  const orvel::Value* other) const;

private:
    std::optional<orvel::Value> performWith(std::vector<const orvel::Value*> objects) const;
    XObject* target_;
    std::string selector_;
};

// Verdicts of the delegate's "treeRoundEvaluatePath:" on one entry's path (a number).
inline constexpr std::int32_t kTreeRoundDescend = 0;         // its contents come in the next level
inline constexpr std::int32_t kTreeRoundSkipFolder = 0x002;  // the folder's other entries are passed over
inline constexpr std::int32_t kTreeRoundStop = 0x100;        // the walk ends at once, with true
// Any other verdict (and an answer that is no number) leaves the entry alone.

class TreeRound {
public:
    // Walks below the folders level by level, entries in name order. A starting folder is taken as
    // given (a link to a folder is walked); below it links are evaluated but never entered, and a
    // path that is not a readable folder is passed over. False for no paths, a delegate that does
    // not answer the selector, or a walk cut short (folders left deeper than 512 levels).
    bool start(const std::vector<std::string>* paths, XObject* delegate);
};

}  // namespace borrin

#pragma GCC visibility pop
