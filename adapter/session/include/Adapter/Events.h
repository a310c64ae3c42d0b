// Result events: a finished command on its way from the worker thread to the controller's handler
// on the main thread.
#pragma once

#include <cstdint>

namespace lumetra {

class ThreadCommand;

// The event does not own its command: the controller's handler deletes it.
class LMEvent {
public:
    static constexpr int kFindCamera = 1001;
    static constexpr int kReleaseCamera = 1002;
    static constexpr int kLM7Command = 1003;

    LMEvent(int type, ThreadCommand* command) : type(type), command(command) {}
    virtual ~LMEvent() = default;

    int type;
    ThreadCommand* command;
};

class FindCameraEvent : public LMEvent {
public:
    explicit FindCameraEvent(ThreadCommand* command) : LMEvent(kFindCamera, command) {}
};

class ReleaseCameraEvent : public LMEvent {
public:
    explicit ReleaseCameraEvent(ThreadCommand* command) : LMEvent(kReleaseCamera, command) {}
};

class LM7CommandEvent : public LMEvent {
public:
    LM7CommandEvent(ThreadCommand* command, int opCode) : LMEvent(kLM7Command, command), opCode(opCode) {}
    int opCode;
};

}  // namespace lumetra
