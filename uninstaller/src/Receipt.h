// A removed module's receipt: its folder moved into the receipts folder (open to root alone) with a
// LOG.txt of what became of each path, made so that nothing the module shipped can redirect a write.
#pragma once

#include <set>
#include <string>

namespace sweeptor {

// Moves the module folder into `receiptsFolder` as `receiptName` (a plain name), replacing an earlier
// receipt of that name, and writes `logText` as its LOG.txt. False, with the reason, when any step
// fails.
bool MakeReceipt(const std::string& moduleFolder, const std::string& receiptsFolder,
                 const std::string& receiptName, const std::string& logText, std::string* error = nullptr);

// The receipt name of a module folder in a run that made `made` already: its own name, else
// "<name> <n>.<extension>" for the first n from 2 not taken.
std::string ReceiptNameIn(const std::string& folderName, const std::set<std::string>& made);

}  // namespace sweeptor
