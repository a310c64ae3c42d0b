// A separator line that pulls the views beside it (in its band, not touching it) up to its ends.
#pragma once

#include <cstdint>

#include "orvel/ui/box.h"

class OvRc2MagicLine : public orvel::ui::Box {
public:
    // Bits of fitType.
    static constexpr std::int32_t kFitLeft = 1;
    static constexpr std::int32_t kFitRight = 4;

    // Made in code: initAddedProperties.
    explicit OvRc2MagicLine(orvel::ui::Rect frame = {});
    // As read from an interface file: every field the file leaves out is 0.
    struct Archived {};
    explicit OvRc2MagicLine(Archived);
    std::string className() const override { return "OvRc2MagicLine"; }
    // Called once an interface file that holds it is loaded and connected; does nothing here.
    virtual void awakeFromNib() {}
    void awakeFromInterface() override { awakeFromNib(); }
    // A separator without border or title, lineType 1, fitType 1, offset 9.
    void initAddedProperties();

    // Kept and archived; it changes nothing.
    std::int32_t lineType() const { return lineType_; }
    void setLineType(std::int32_t type) { lineType_ = type; }
    std::int32_t fitType() const { return fitType_; }
    void setFitType(std::int32_t type) { fitType_ = type; }
    // Where a left neighbour's right edge ends, from the line's left end.
    float offset() const { return offset_; }
    void setOffset(float offset) { offset_ = offset; }

    // Moves the neighbours in its band (only their x).
    void sizeToFit() override;

    // As the self-aligning box, with an outline but no label.
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    void drawForIBWithRect(orvel::ui::Canvas& canvas, const orvel::ui::Rect& rect);

private:
    std::int32_t lineType_ = 0;
    std::int32_t fitType_ = 0;
    float offset_ = 0;
};
