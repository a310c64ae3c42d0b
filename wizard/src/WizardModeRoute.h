// The rule of the first page (50): which road the adapter's wizard mode leads to.
#pragma once

namespace lumetra {

// By the answer's low byte: 2 the pairing road, 1 easy setup; any other mode, and no answer, the
// normal road's welcome page.
int pageForWizardMode(bool answered, int mode);

}  // namespace lumetra
