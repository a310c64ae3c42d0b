// IPeltaDataDestination: everything in libPelta10 that receives pixels and data notifications.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaExport.h>

class IPeltaDataSource;

// Everything that receives pixels. The order of the five virtual operations is part of the
// library's binary interface. The destructor is not virtual: an object that is only a
// destination is destroyed through its own class; one that is also a source carries this
// interface second and is destroyed through the source's virtual destructor.
class PELTA_EXPORT IPeltaDataDestination {
public:
    // A data notification from a connected source (messages in IPeltaConnections.h).
    virtual IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) = 0;
    // Connection hooks; a check may refuse with an error or put another destination into
    // `destination` to have the connection made to it.
    virtual IPeltaError* PeltaAddDataSourceCheck(IPeltaDataSource* source,
                                                 IPeltaDataDestination** destination) const;
    virtual IPeltaError* PeltaRemoveDataSourceCheck(IPeltaDataSource* source) const;
    virtual IPeltaError* PeltaAddedDataSource(IPeltaDataSource* source);
    virtual IPeltaError* PeltaRemovedDataSource(IPeltaDataSource* source);

    // Leaves every connection of this destination.
    ~IPeltaDataDestination();
};
