/*
 * Turns a handler's paths, rules and callback into a CopyMoveRequest and runs it through
 * RunCopyMove, which asks back through lambdas bound to the handler. When the progress callback
 * returns false, WillProcessPath stores the path in m_canceledPath. Perform reads that mark once
 * the engine has returned, and it outweighs the engine's own result.
 */
#include "OvvPathHandlers.h"

#include <OvbKestonRTL/OvvResultCodes.h>

#include "TreeCopy.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ovv {

unsigned int OvvPathHandler::Perform(std::string* made) {
    CopyMoveRequest request;
    request.kind = m_kind;
    request.source = m_source;
    request.folder = m_destination;
    request.sameInsideChecks = m_rules.sameInsideChecks;
    request.existing = CopyMoveRequest::Existing::kReplaced;
    request.sourceMustBeAccessible = m_rules.sourceMustBeAccessible;
    request.progress = {m_progress, m_progressData,
                        [this](const std::string& path) { return WillProcessPath(path); }};
    request.shouldProceedAfterError = [this](int error) { return ShouldProceedAfterError(error); };
    const unsigned int result = RunCopyMove(request, made);
    if (m_canceledPath) {
        // The engine makes nothing at the item it was stopped at; whatever stands there now goes.
        struct stat status {};
        // lstat also finds a link with no target, so such a link is removed as well.
        if (lstat(m_canceledPath->c_str(), &status) == 0) RemoveTree(*m_canceledPath);
        // Clearing the mark lets the handler run again without reporting the old cancellation.
        m_canceledPath.reset();
        return kOvvCancelled;
    }
    return result;
}

bool OvvPathHandler::WillProcessPath(const std::string& path) {
    // Without a callback nothing can cancel, so the mark stays unset.
    if (!m_progress) return true;
    // A move's own source (by whole path components: "/a/bc" does not lie below "/a/b").
    if (m_kind == CopyMoveRequest::Kind::kMove &&
        (path == m_source || path.compare(0, m_source.size() + 1, m_source + "/") == 0))
        return true;
    // The destination folder itself passes without a call to the callback, so it can never become
    // the cancel mark that Perform removes.
    if (path == m_destination) return true;
    if (m_progress(m_progressData)) return true;
    m_canceledPath = path;
    return false;
}

std::unique_ptr<OvvCopyPath> OvvCopyPath::InitWithSource(const char* source, const char* destination,
                                                         const PathRules& rules) {
    // Both pointers are tested before they become std::string, which must not be built from null.
    if (!source || !destination) return nullptr;
    return std::unique_ptr<OvvCopyPath>(
        new OvvCopyPath(CopyMoveRequest::Kind::kCopy, source, destination, rules));
}

bool OvvCopyPath::ShouldProceedAfterError(int error) {
    std::fprintf(stderr, "errorInfo={Path = \"%s\"; Error = %d (%s)}\n", Source().c_str(), error,
                 std::strerror(error));
    return false;
}

std::unique_ptr<OvvMovePath> OvvMovePath::InitWithSource(const char* source, const char* destination,
                                                         const PathRules& rules) {
    if (!source || !destination) return nullptr;
    return std::unique_ptr<OvvMovePath>(
        new OvvMovePath(CopyMoveRequest::Kind::kMove, source, destination, rules));
}

}  // namespace ovv
