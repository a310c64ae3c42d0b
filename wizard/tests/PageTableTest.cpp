// The page table (Pages.def) against the pages the program registers.
#include <gtest/gtest.h>

#include "ActionCompletedViewController.h"
#include "ChangePasswordViewController.h"
#include "ConfirmingCameraStatusViewController.h"
#include "ConnectCameraCheckViewController.h"
#include "EnterPasswordViewController.h"
#include "EnterProfileNameViewController.h"
#include "FTPSettingsViewController.h"
#include "LMMainWindowController.h"
#include "PairingCompleteViewController.h"
#include "PairingEnterPasswordViewController.h"
#include "PairingSavingProfileViewController.h"
#include "PairingStartViewController.h"
#include "PomeloEnterPasswordViewController.h"
#include "PomeloGetAdapterViewController.h"
#include "PomeloSavingProfileViewController.h"
#include "PomeloSelectAdapterViewController.h"
#include "PomeloSetupCompleteViewController.h"
#include "PomeloSetupErrorViewController.h"
#include "PomeloStartViewController.h"
#include "ProfileInformationViewController.h"
#include "SavingProfileViewController.h"
#include "SelectActionViewController.h"
#include "SelectDestinationFolderViewController.h"
#include "SelectHardwareViewController.h"
#include "SelectPrinterViewController.h"
#include "SelectProfileViewController.h"
#include "TCPIPSettingsViewController.h"
#include "WelcomeViewController.h"
#include "WirelessSettingsViewController.h"

namespace {

// Each row's class is the page that carries the row's identifier.
#define LUMETRA_PAGE(name, identifier, page) \
    static_assert(lumetra::page::kIdentifier == identifier, #page " carries another row's identifier");
#include "Pages.def"
#undef LUMETRA_PAGE

// One row of Pages.def in a form a loop can walk: the identifier is what gets looked up, the class
// name only labels a failure.
struct PageTableRow {
    const char* page;
    int identifier;
};

// Pages.def is expanded a second time here, now into initializers instead of assertions, so a page
// added to the table is checked without touching this test. The macro is undefined after each
// expansion because the next one gives it another body.
const PageTableRow kPageTableRows[] = {
#define LUMETRA_PAGE(name, identifier, page) {#page, identifier},
#include "Pages.def"
#undef LUMETRA_PAGE
};

}  // namespace

// A page whose registration went missing could never be shown.
TEST(PageTable, EveryPageRegistersItselfUnderItsIdentifier) {
    // The assertions above compare constants at compile time, while registration can only be asked
    // of the running program. EXPECT keeps the loop going after a failure, so one run names each
    // page that is not registered.
    for (const PageTableRow& row : kPageTableRows)
        EXPECT_TRUE(lumetra::LMMainWindowController::isRegistered(row.identifier)) << row.page;
}
