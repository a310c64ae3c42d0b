// The registry of connections between data sources and destinations, and its exported functions.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaExport.h>

class IPeltaDataDestination;
class IPeltaDataSource;

// Data notifications that the library's objects send.
enum PeltaDataMessage : int {
    kPeltaDataWritten = 0,        // the PeltaRect written
    kPeltaSizeChanged = 1,        // four ints: old width, old height, new width, new height
    kPeltaFormatChanged = 2,      // two ints: old format, new format
    kPeltaResolutionChanged = 3,  // two doubles: old, new
    kPeltaTransformChanged = 4,   // PeltaTransformChange
    kPeltaPaletteChanged = 5,     // two PeltaPalette records: old, new
    kPeltaSourceDestroyed = 6,    // no data
    kPeltaFilterEnabledChanged = 7,
};

// The data of message 4.
struct PeltaTransformChange {
    bool oldFlag;
    double oldValue;
    bool newFlag;
    double newValue;
    bool extraFlag;
};

// A registry of connections between data sources and destinations; many to many. One
// exists per process from the library's load; the exported functions below work on the
// current process-wide one. The order of the 13 operations is part of the binary interface.
class IPeltaConnections {
public:
    // A new, empty registry; ended by its Release.
    PELTA_EXPORT static IPeltaError* CreateConnections(IPeltaConnections** connections);

    virtual void Release() = 0;
    virtual IPeltaError* Connect(IPeltaDataSource* source, IPeltaDataDestination* destination) = 0;
    virtual IPeltaError* Disconnect(IPeltaDataSource* source, IPeltaDataDestination* destination) = 0;
    virtual IPeltaError* ForgetDataSource(IPeltaDataSource* source) = 0;
    virtual IPeltaError* ForgetDataDestination(IPeltaDataDestination* destination) = 0;
    virtual IPeltaError* ReplaceDataSource(IPeltaDataSource* oldSource, IPeltaDataSource* newSource) = 0;
    virtual IPeltaError* ReplaceDataDestination(IPeltaDataDestination* oldDestination,
                                                IPeltaDataDestination* newDestination) = 0;
    virtual IPeltaError* SendDataNotification(IPeltaDataSource* source, int message, void* data) = 0;
    virtual int GetDataSourceCount(IPeltaDataDestination* destination) = 0;
    virtual IPeltaError* GetDataSources(IPeltaDataDestination* destination, IPeltaDataSource** sources,
                                        int capacity) = 0;
    virtual IPeltaDataSource* GetDataSource(IPeltaDataDestination* destination) = 0;
    virtual int GetDataDestinationCount(IPeltaDataSource* source) = 0;
    virtual IPeltaError* GetDataDestinations(IPeltaDataSource* source, IPeltaDataDestination** destinations,
                                             int capacity) = 0;

protected:
    ~IPeltaConnections() = default;
};

// Makes `connections` the process-wide registry and returns the previous one; a null
// registry is refused (nothing changes, the current one is returned).
PELTA_EXPORT IPeltaConnections* PeltaSetConnectionObject(IPeltaConnections* connections);
PELTA_EXPORT IPeltaConnections* PeltaGetConnectionObject();
// Each works on the process-wide registry; a null source or destination is refused (1014).
PELTA_EXPORT IPeltaError* PeltaDataConnect(IPeltaDataSource* source, IPeltaDataDestination* destination);
PELTA_EXPORT IPeltaError* PeltaDataDisconnect(IPeltaDataSource* source, IPeltaDataDestination* destination);
PELTA_EXPORT IPeltaError* PeltaForgetDataSource(IPeltaDataSource* source);
PELTA_EXPORT IPeltaError* PeltaForgetDataDestination(IPeltaDataDestination* destination);
PELTA_EXPORT IPeltaError* PeltaReplaceDataSource(IPeltaDataSource* oldSource, IPeltaDataSource* newSource);
PELTA_EXPORT IPeltaError* PeltaReplaceDataDestination(IPeltaDataDestination* oldDestination,
                                                      IPeltaDataDestination* newDestination);
PELTA_EXPORT IPeltaError* PeltaSendDataNotification(IPeltaDataSource* source, int message, void* data);
PELTA_EXPORT IPeltaError* PeltaGetDataSourceCount(IPeltaDataDestination* destination, int* count);
PELTA_EXPORT IPeltaError* PeltaGetDataSources(IPeltaDataDestination* destination, IPeltaDataSource** sources,
                                              int capacity);
PELTA_EXPORT IPeltaError* PeltaGetDataSource(IPeltaDataDestination* destination, IPeltaDataSource** source);
PELTA_EXPORT IPeltaError* PeltaGetDataDestinationCount(IPeltaDataSource* source, int* count);
PELTA_EXPORT IPeltaError* PeltaGetDataDestinations(IPeltaDataSource* source,
                                                   IPeltaDataDestination** destinations, int capacity);
