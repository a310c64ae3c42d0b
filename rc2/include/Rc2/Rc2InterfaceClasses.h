// The self-aligning views as interface files name them.
#pragma once

// Registers OvRc2MagicBox and OvRc2MagicLine with the interface-file loader (as kinds of Box,
// with the attributes outfitType and infitType, or lineType, fitType and offset). Call once
// before loading files that use them; calling again changes nothing.
void Rc2RegisterInterfaceClasses();
