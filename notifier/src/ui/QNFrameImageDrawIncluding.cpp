// Defaults of objects without a skin.
#include "ui/QNFrameImageDrawIncluding.h"

#include <typeinfo>

#include "orvel/log.h"

namespace qn {
namespace {

// Takes the object by reference so that typeid reports its dynamic type: the log names the derived
// class that lacks the override, not this base. It only logs, and the caller carries on.
void NotImplemented(const QNFrameImageDrawIncluding& object, const char* method) {
    orvel::logFormatted(orvel::LogLevel::Error, "<!> object[%s] not implemented: %s", typeid(object).name(),
                        method);
}

}  // namespace

QNFrameImageDraw* QNFrameImageDrawIncluding::frameImageDraw() {
    NotImplemented(*this, "frameImageDraw");
    // Null is a normal answer here, so callers test the pointer before drawing.
    return nullptr;
}

void QNFrameImageDrawIncluding::setFrameImageDraw(std::shared_ptr<QNFrameImageDraw>) {
    NotImplemented(*this, "setFrameImageDraw:");
}

void QNFrameImageDrawIncluding::setFrameImageDrawStateType(int) {
    NotImplemented(*this, "setFrameImageDrawStateType:");
}

void QNFrameImageDrawIncluding::setFrameImageDrawFraction(float) {
    NotImplemented(*this, "setFrameImageDrawFraction:");
}

}  // namespace qn
