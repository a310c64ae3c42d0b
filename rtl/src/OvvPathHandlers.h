// The handlers that the replacing copy and move members run their work through: one source and
// destination each, the caller's progress callback, and the answers to the copy engine's
// questions about each item and the error that ends it.
#pragma once

#include <OvbKestonRTL/OvvCopyMove.h>

#include "CopyMoveRequest.h"

#include <memory>
#include <optional>
#include <string>

namespace ovv {

// What a member asks of its handler besides the two paths (CopyMoveRequest's rules; the
// low-space rule is the member's own, on its folder argument).
struct PathRules {
    bool sameInsideChecks = false;
    bool sourceMustBeAccessible = false;
};

class OvvPathHandler {
public:
    virtual ~OvvPathHandler() = default;
    OvvPathHandler(const OvvPathHandler&) = delete;
    OvvPathHandler& operator=(const OvvPathHandler&) = delete;

    void SetProgress(OvvProgressCallback progress, void* data) {
        m_progress = progress;
        m_progressData = data;
    }
    // Runs the copy or move, replacing an existing destination: 0, kOvvCancelled, or the
    // request's failure; the destination's path in `made` on success.
    unsigned int Perform(std::string* made = nullptr);
    // Asked before each item with its path; false cancels, and the path becomes the cancel mark.
    bool WillProcessPath(const std::string& path);
    // Told of the error that ends the operation; the answer is always to stop.
    virtual bool ShouldProceedAfterError(int error) = 0;

protected:
    const std::string& Source() const { return m_source; }
    OvvPathHandler(CopyMoveRequest::Kind kind, std::string source, std::string destination,
                   const PathRules& rules)
        : m_kind(kind), m_source(std::move(source)), m_destination(std::move(destination)), m_rules(rules) {}

private:
    CopyMoveRequest::Kind m_kind;
    std::string m_source;
    std::string m_destination;
    PathRules m_rules;
    OvvProgressCallback m_progress = nullptr;
    void* m_progressData = nullptr;
    std::optional<std::string> m_canceledPath;
};

// A copy: says on the standard error why it stopped.
class OvvCopyPath final : public OvvPathHandler {
public:
    // Nothing when either path is missing.
    static std::unique_ptr<OvvCopyPath> InitWithSource(const char* source, const char* destination,
                                                       const PathRules& rules);
    bool ShouldProceedAfterError(int error) override;

private:
    using OvvPathHandler::OvvPathHandler;
};

// A move: items below its own source are never asked about.
class OvvMovePath final : public OvvPathHandler {
public:
    static std::unique_ptr<OvvMovePath> InitWithSource(const char* source, const char* destination,
                                                       const PathRules& rules);
    bool ShouldProceedAfterError(int) override { return false; }

private:
    using OvvPathHandler::OvvPathHandler;
};

}  // namespace ovv
