// This process's standard error passed on as it comes and its start remembered, while a child
// (pkexec) writes to it: pkexec ends with 127 both when the user is not authorized and when there is
// no authority to ask, and only its words tell the two apart.
#pragma once

#include <string>
#include <thread>

#include <orvel/unique_fd.h>

namespace sweeptor {

class ErrorEcho {
public:
    // How much of the text is kept; the rest is passed on only.
    static constexpr std::size_t kKeptBytes = 4096;

    // Standard error goes through the echo from here on; when that cannot be set up it stays as it
    // is and nothing is kept.
    ErrorEcho();
    ~ErrorEcho();
    ErrorEcho(const ErrorEcho&) = delete;
    ErrorEcho& operator=(const ErrorEcho&) = delete;

    // Puts standard error back, passes on what was written so far and answers the kept text.
    std::string finish();

private:
    void pass();

    orvel::UniqueFd original_;  // standard error as it was
    orvel::UniqueFd reading_;   // the pipe's end the echo reads
    orvel::UniqueFd stop_;      // an eventfd: finish() was called
    std::string kept_;
    std::thread thread_;
};

// Why pkexec ran nothing, by its exit status and its words: there was no authority to ask (no
// polkit, no system bus), no authentication agent to ask the person, the person dismissed the
// question, polkit refused the account, or something else.
enum class PkexecRefusal { NoAuthority, NoAgent, Dismissed, NotAuthorized, Other };
PkexecRefusal RefusalOf(int pkexecExit, const std::string& pkexecErrors);

// The line of pkexec's words that says why (from "Error getting authority" on), else its first.
std::string PkexecReason(const std::string& pkexecErrors);

}  // namespace sweeptor
