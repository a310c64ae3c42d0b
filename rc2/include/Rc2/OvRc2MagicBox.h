// A box that places itself at an edge or the centre of its parent, and its content at an edge or
// the centre of itself, whenever it is asked to size itself. Its look (no border, no title) is
// fixed once made.
#pragma once

#include <cstdint>

#include "orvel/ui/box.h"

// Position codes: bits 1 left, 2 top, 4 right, 8 bottom, 16 centre horizontally, 32 centre
// vertically; only 1, 2, 3, 4, 6, 8, 9, 12, 16, 32 and 48 place anything.
class OvRc2MagicBox : public orvel::ui::Box {
public:
    // Made in code: initAddedProperties.
    explicit OvRc2MagicBox(orvel::ui::Rect frame = {});
    // As read from an interface file: the file's box settings, no defaults of its own.
    struct Archived {};
    explicit OvRc2MagicBox(Archived);
    std::string className() const override { return "OvRc2MagicBox"; }
    // Called once an interface file that holds it is loaded and connected; does nothing here.
    virtual void awakeFromNib() {}
    void awakeFromInterface() override { awakeFromNib(); }
    // No border, box type 3, no title (past this class's refusing setters), both position codes 0.
    void initAddedProperties();

    void setBorderType(orvel::ui::BorderType) override {}
    void setBoxType(orvel::ui::BoxType) override {}
    void setTitlePosition(orvel::ui::TitlePosition) override {}

    std::int32_t outfitType() const { return outfitType_; }
    void setOutfitType(std::int32_t type) { outfitType_ = type; }
    std::int32_t infitType() const { return infitType_; }
    void setInfitType(std::int32_t type) { infitType_ = type; }

    void sizeToFit() override;
    // Places the box in its parent's bounds by outfitType.
    void outfit();
    // Places each view of the content in the content view's bounds by infitType.
    void infit();

    // The box as a plain box draws it, and the design outline over it.
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    // The red outline labelled "Magic Box", only while an interface editor designs the interface
    // and only for the whole bounds; a running application shows a plain box.
    void drawForIBWithRect(orvel::ui::Canvas& canvas, const orvel::ui::Rect& rect);

private:
    std::int32_t outfitType_ = 0;
    std::int32_t infitType_ = 0;
};
