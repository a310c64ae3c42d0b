// The rules of the connection check (page 200) and of its camera-missing page (210): where the
// check leads once the adapter answered, and where Back leads from 210; and how the start pages of
// the pairing and easy-setup roads (2000, 2200) go on once they connected.
#pragma once

#include <optional>

namespace lumetra {

struct Connection;

// The page after connecting: 210 when the configuration was not read, 300 when the stored password
// was refused; none leads to the window's forward target.
std::optional<int> pageAfterConnecting(const Connection& connection);

// Back from 210: page 150 after a profile file was read there (page 400 was never shown), else 400.
int cameraMissingBackPage(int editMode);

enum class RoadStart {
    ConfigurationUnread,  // the road ends there
    Stopped,              // a Cancel stopped it before the sign-in: the adapter's answer ends the road
    PasswordRefused,      // on to the road's password page (2010, 2210)
    SignedIn,             // on with the stored password (2050, 2250)
};
RoadStart roadStartAfterConnecting(const Connection& connection);

}  // namespace lumetra
