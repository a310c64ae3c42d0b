// The question both password pages ask before the adapter's password is reset to the empty one, and
// what every page that stores the adapter's password says when the keyring did not keep it; the alert of a
// help book that no browser showed.
#pragma once

#include <filesystem>
#include <string>

#include "Adapter/AdapterPasswordStore.h"

namespace lumetra {

// A warning alert whose default (Return) answer is No; true only for Yes.
bool confirmPasswordReset();

// Tells the person (a modal alert) where the keyring kept the adapter's password when that is not
// the user's keyring: only in the session collection (until the session ends), or nowhere (the next
// connection asks for it again). Nothing is said when the keyring keeps it.
void tellWherePasswordIsKept(passwordStore::Kept kept);

// The help book was not shown (no browser opened it): a modal alert naming why and the book's file.
void showHelpNotShown(const std::filesystem::path& page, const std::string& reason);

}  // namespace lumetra
