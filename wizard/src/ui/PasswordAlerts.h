// The question both password pages ask before the adapter's password is reset to the empty one, and
// what every page that stores the adapter's password says when the keyring did not keep it; the alert of a
// help book that no browser showed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "Adapter/AdapterPasswordStore.h"

namespace lumetra {

class LMPageViewController;

// A warning alert whose default (Return) answer is No; true only for Yes.
bool confirmPasswordReset();

// Keeps the adapter's password through `keep` and tells the person (a modal alert) where the keyring
// kept it when that is not the user's keyring: only in the session collection (until the session
// ends), or nowhere (the next connection asks for it again). Nothing is said when the keyring keeps
// it. While the keyring's own prompt is up, the page's explanation says that the prompt waits for
// an answer and for how long, before the password is kept for this session only.
void keepTellingWhere(LMPageViewController& page,
                      const std::function<passwordStore::Kept(const passwordStore::PromptShown&)>& keep);

// The help book was not shown (no browser opened it): a modal alert naming why and the book's file.
void showHelpNotShown(const std::filesystem::path& page, const std::string& reason);

}  // namespace lumetra
