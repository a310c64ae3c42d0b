// The self-aligning views as interface files name them.
#pragma once

#include <string>

class OvRc2MagicBox;
class OvRc2MagicLine;

// Registers OvRc2MagicBox and OvRc2MagicLine with the interface-file loader (as kinds of Box,
// with the attributes outfitType and infitType, or lineType, fitType and offset). Call once
// before loading files that use them; calling again changes nothing.
void Rc2RegisterInterfaceClasses();

// The element an interface file holds for the view, as the loader reads it back: first what the
// base box has (frame, title and look), then the class's own fields. The views inside a box are
// not part of it.
std::string Rc2ArchivedElement(const OvRc2MagicBox& box);
std::string Rc2ArchivedElement(const OvRc2MagicLine& line);
