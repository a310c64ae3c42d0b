// What a skinned view or button offers its owners: its renderer, and the state and opacity the
// renderer draws with. The defaults only log: an object that has no skin says so.
#pragma once

#include <memory>

#include "ui/QNFrameImageDraw.h"

namespace qn {

class QNFrameImageDrawIncluding {
public:
    virtual ~QNFrameImageDrawIncluding() = default;

    // The renderer, made with the class's rule on first use; null for an object without a skin.
    virtual QNFrameImageDraw* frameImageDraw();
    virtual void setFrameImageDraw(std::shared_ptr<QNFrameImageDraw> renderer);
    // Redraw at once, only when the value changed.
    virtual void setFrameImageDrawStateType(int state);
    virtual void setFrameImageDrawFraction(float fraction);
};

}  // namespace qn
