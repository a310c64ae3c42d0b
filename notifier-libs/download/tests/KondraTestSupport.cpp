/*
 * Turns the C callback table into a list of recorded calls that a test can inspect afterwards. The
 * static callbacks receive the recorder back as their context and append a copy of the record
 * through one shared method. A test builds a record around the delegate's table, starts an object
 * with it, and runs the thread's loop until something other than progress has been recorded.
 */
#include "KondraTestSupport.h"

#include <algorithm>

namespace kondra::test {

// The table's context is this object's own address, so the recorder must stay alive and in place
// for as long as callbacks can arrive.
RecordingDelegate::RecordingDelegate() : m_table{this, &Progress, &Finish, &Fail, &Cancel} {}

bool RecordingDelegate::ended() const { return final() != nullptr; }

// Returns the first call that is not progress, or null while only progress has come. The pointer
// goes into the vector, so a later recorded call may invalidate it.
const Callback* RecordingDelegate::final() const {
    for (const auto& call : m_calls)
        if (call.kind != Callback::Progress) return &call;
    return nullptr;
}

std::size_t RecordingDelegate::count(Callback::Kind kind) const {
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [kind](const Callback& c) { return c.kind == kind; }));
}

void RecordingDelegate::keep(Callback::Kind kind, const _KDR_ConnectInfoStruct* info, int code) {
    Callback call{kind, *info, code, info->downloadFileName ? info->downloadFileName : ""};
    // The copied record still holds the caller's string pointers. They are nulled so that no test
    // reads them after the callback; the file name survives as a string of its own, empty when it
    // was null.
    call.info.targetURL = call.info.targetRealURL = call.info.saveDir = call.info.userAgent = nullptr;
    call.info.downloadFileName = call.info.modifiedTime = nullptr;
    m_calls.push_back(call);
}

void RecordingDelegate::Progress(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info) {
    auto* self = static_cast<RecordingDelegate*>(context);
    // Recording comes before the hook, so a hook that looks at the calls already finds the current
    // one.
    self->keep(Callback::Progress, info, 0);
    if (self->onProgress) self->onProgress(handle, *info);
}

void RecordingDelegate::Finish(void* context, KDR_Handle, const _KDR_ConnectInfoStruct* info) {
    static_cast<RecordingDelegate*>(context)->keep(Callback::Finish, info, 0);
}

void RecordingDelegate::Fail(void* context, KDR_Handle, const _KDR_ConnectInfoStruct* info, int32_t code) {
    static_cast<RecordingDelegate*>(context)->keep(Callback::Fail, info, code);
}

void RecordingDelegate::Cancel(void* context, KDR_Handle, const _KDR_ConnectInfoStruct* info) {
    static_cast<RecordingDelegate*>(context)->keep(Callback::Cancel, info, 0);
}

_KDR_ConnectInfoStruct MakeRecord(const std::string& url, const std::string& folder, KDR_Delegate* delegate,
                                  int timeout, int useResume) {
    // The texts must outlive the call: the object copies them, so static storage per call is enough.
    static thread_local std::string urlText, folderText;
    // The next call on the same thread overwrites both strings, so a record has to be used before
    // another is made.
    urlText = url;
    folderText = folder;
    _KDR_ConnectInfoStruct info{};
    info.delegate = delegate;
    info.targetURL = urlText.c_str();
    info.saveDir = folderText.c_str();
    info.timeoutNum = timeout;
    info.useResume = useResume;
    return info;
}

bool RunUntilEnded(const RecordingDelegate& delegate) {
    return orvel::RunLoop::current().runUntil([&] { return delegate.ended(); }, std::chrono::seconds(30));
}

}  // namespace kondra::test
