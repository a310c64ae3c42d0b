// The data destination base: default connection hooks.
#include "PeltaChains.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataDestination.h>

// Default hooks that accept each connection and removal by returning null, without proposing
// another end. The destructor takes the object out of the connection registry and gives the result
// to Drop, since it cannot return an error.
IPeltaError* IPeltaDataDestination::PeltaAddDataSourceCheck(IPeltaDataSource*,
                                                            IPeltaDataDestination**) const {
    return nullptr;
}
IPeltaError* IPeltaDataDestination::PeltaRemoveDataSourceCheck(IPeltaDataSource*) const { return nullptr; }
IPeltaError* IPeltaDataDestination::PeltaAddedDataSource(IPeltaDataSource*) { return nullptr; }
IPeltaError* IPeltaDataDestination::PeltaRemovedDataSource(IPeltaDataSource*) { return nullptr; }

IPeltaDataDestination::~IPeltaDataDestination() { pelta::Drop(PeltaForgetDataDestination(this)); }
