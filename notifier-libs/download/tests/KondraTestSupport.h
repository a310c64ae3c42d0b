// What the C-interface tests share: a delegate that records every callback, and records to
// start objects from.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Kondra/Kondra.h"
#include "orvel/run_loop.h"

namespace kondra::test {

struct Callback {
    enum Kind { Progress, Finish, Fail, Cancel } kind;
    _KDR_ConnectInfoStruct info;  // strings cleared: they live only during the call
    int errorCode = 0;
    std::string fileName;
};

// A delegate table whose context is this object; each callback is kept in order.
class RecordingDelegate {
public:
    RecordingDelegate();
    KDR_Delegate* table() { return &m_table; }
    const std::vector<Callback>& calls() const { return m_calls; }
    // A finish, failure or cancel has come.
    bool ended() const;
    const Callback* final() const;
    std::size_t count(Callback::Kind kind) const;
    // Run on each progress callback (say, to cancel part-way).
    std::function<void(KDR_Handle, const _KDR_ConnectInfoStruct&)> onProgress;

private:
    static void Progress(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info);
    static void Finish(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info);
    static void Fail(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info, int32_t code);
    static void Cancel(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info);
    void keep(Callback::Kind kind, const _KDR_ConnectInfoStruct* info, int code);

    KDR_Delegate m_table;
    std::vector<Callback> m_calls;
};

// A record for `url` into `folder` with the delegate's table.
_KDR_ConnectInfoStruct MakeRecord(const std::string& url, const std::string& folder, KDR_Delegate* delegate,
                                  int timeout = -1, int useResume = 1);

// Runs the calling thread's loop until the delegate heard a final callback (false after 30 s).
bool RunUntilEnded(const RecordingDelegate& delegate);

}  // namespace kondra::test
