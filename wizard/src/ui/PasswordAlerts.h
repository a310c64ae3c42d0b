// The question both password pages ask before the adapter's password is reset to the empty one.
#pragma once

namespace lumetra {

// A warning alert whose default (Return) answer is No; true only for Yes.
bool confirmPasswordReset();

}  // namespace lumetra
