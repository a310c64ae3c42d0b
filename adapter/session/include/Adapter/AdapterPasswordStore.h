// The adapters' passwords in the user's Secret Service keyring: one item per adapter, found by
// the service name and the adapter's braced GUID text. There is no other copy.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace lumetra::passwordStore {

// The service attribute every item carries.
inline constexpr char kService[] = "Lumetra";
// A keyring that does not answer (a hung daemon) must not hold the main thread: each call gives up
// after this long. While the keyring shows a prompt (a new keyring's password, an unlock) keep
// waits for the person's answer, and the limit starts again after it.
inline constexpr std::chrono::milliseconds kCallLimit{10000};
// A prompt nobody answers (nobody at the screen) is dismissed after this long, as if the person
// had dismissed it: the password is then kept for this session only.
inline constexpr std::chrono::milliseconds kPromptLimit{120000};

// The password stored for the adapter; empty when there is none or it cannot be read.
std::string load(const std::string& adapterGuidText, std::chrono::milliseconds limit = kCallLimit);
// Where a stored password went.
enum class Kept {
    Stored,      // the keyring's default collection (made when the user had none)
    ForThisRun,  // the session collection only: gone when the user's session ends
    No,          // nowhere: no keyring answered, or it refused every collection
};
// Stores the password (the empty one too), replacing the adapter's item, in the default collection
// as Secret Service clients do: where the user has none (no "login" keyring yet) the keyring is
// asked to make one (it prompts the person) and the password goes into the collection made; where
// none is made (the prompt dismissed, nobody to ask) the session collection keeps it for this run.
// The calling thread's run loop goes on meanwhile, so that its windows stay alive.
// `promptShown` runs on the calling thread (through its run loop) when the keyring puts up a prompt
// that keep waits for, so that a window can say what it waits for and for how long.
using PromptShown = std::function<void()>;
Kept keep(const std::string& adapterGuidText, const std::string& password,
          std::chrono::milliseconds limit = kCallLimit, std::chrono::milliseconds promptLimit = kPromptLimit,
          const PromptShown& promptShown = {});
// The same; false when it was kept nowhere.
bool save(const std::string& adapterGuidText, const std::string& password,
          std::chrono::milliseconds limit = kCallLimit);

// Passwords kept in this process only, by adapter. While one is in use (the demo, the wizard's
// tests) load and save go to it and the user's keyring is never asked.
struct MemoryStore {
    std::map<std::string, std::string> passwords;
    bool keepsNothing = false;    // as a session where no keyring takes a password
    bool forThisRunOnly = false;  // as a session whose keyring keeps it in the session collection only
};
// Main thread only; none: the keyring again.
void useMemoryStore(std::shared_ptr<MemoryStore> store);

}  // namespace lumetra::passwordStore
