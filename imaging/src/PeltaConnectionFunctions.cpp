// The exported connection functions: each works on the process-wide registry.
#include "PeltaChains.h"
#include "PeltaConnections.h"

#include <Pelta/PeltaTypes.h>

namespace pelta {

// The function-local static is built on first use, so a call from another file's static
// initializer still finds the static registry in place. The pointer is atomic because it is read
// and exchanged without a lock.
std::atomic<IPeltaConnections*>& CurrentConnections() {
    static std::atomic<IPeltaConnections*> current{&CPeltaConnections::Static()};
    return current;
}

namespace {
// The static registry is the process-wide one from the moment the library is loaded.
[[maybe_unused]] const bool registryMadeAtLoad = (CurrentConnections(), true);
}  // namespace

}  // namespace pelta

using pelta::CurrentConnections;
using pelta::Failure;
using pelta::kConnectionsModule;
using pelta::Traced;

// Null only asks: the current registry is returned and stays installed. Otherwise the exchange
// installs the new one and returns the one before it in a single step, so two threads that swap at
// once each get a different predecessor. The predecessor is not released here.
IPeltaConnections* PeltaSetConnectionObject(IPeltaConnections* connections) {
    if (!connections) return CurrentConnections().load();
    return CurrentConnections().exchange(connections);
}

IPeltaConnections* PeltaGetConnectionObject() { return CurrentConnections().load(); }

// The new registry is not installed; that takes PeltaSetConnectionObject. The `false` marks it as
// not static, so its Release really deletes it. When memory runs out, `*connections` is left null.
IPeltaError* IPeltaConnections::CreateConnections(IPeltaConnections** connections) {
    if (!connections) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    *connections = new (std::nothrow) pelta::CPeltaConnections(false);
    return *connections ? nullptr : Failure(kConnectionsModule, kPeltaCodeNoMemory);
}

// The registry is looked up anew on each call, so a connection made before a switch of registries
// is not found by a disconnect after it. A failure gains one more trace entry here; success stays
// null.
IPeltaError* PeltaDataConnect(IPeltaDataSource* source, IPeltaDataDestination* destination) {
    return Traced(kConnectionsModule, PeltaGetConnectionObject()->Connect(source, destination));
}

IPeltaError* PeltaDataDisconnect(IPeltaDataSource* source, IPeltaDataDestination* destination) {
    return Traced(kConnectionsModule, PeltaGetConnectionObject()->Disconnect(source, destination));
}

IPeltaError* PeltaForgetDataSource(IPeltaDataSource* source) {
    return Traced(kConnectionsModule, PeltaGetConnectionObject()->ForgetDataSource(source));
}

IPeltaError* PeltaForgetDataDestination(IPeltaDataDestination* destination) {
    return Traced(kConnectionsModule, PeltaGetConnectionObject()->ForgetDataDestination(destination));
}

IPeltaError* PeltaReplaceDataSource(IPeltaDataSource* oldSource, IPeltaDataSource* newSource) {
    return Traced(kConnectionsModule, PeltaGetConnectionObject()->ReplaceDataSource(oldSource, newSource));
}

IPeltaError* PeltaReplaceDataDestination(IPeltaDataDestination* oldDestination,
                                         IPeltaDataDestination* newDestination) {
    return Traced(kConnectionsModule,
                  PeltaGetConnectionObject()->ReplaceDataDestination(oldDestination, newDestination));
}

IPeltaError* PeltaSendDataNotification(IPeltaDataSource* source, int message, void* data) {
    return Traced(kConnectionsModule,
                  PeltaGetConnectionObject()->SendDataNotification(source, message, data));
}

// This answers success in each case: a null `count` is skipped and a null destination counts 0
// without asking the registry.
IPeltaError* PeltaGetDataSourceCount(IPeltaDataDestination* destination, int* count) {
    if (count) *count = destination ? PeltaGetConnectionObject()->GetDataSourceCount(destination) : 0;
    return nullptr;
}

IPeltaError* PeltaGetDataSources(IPeltaDataDestination* destination, IPeltaDataSource** sources,
                                 int capacity) {
    return Traced(kConnectionsModule,
                  PeltaGetConnectionObject()->GetDataSources(destination, sources, capacity));
}

// A null destination yields a null source, the same answer as a destination without connections,
// and not an error.
IPeltaError* PeltaGetDataSource(IPeltaDataDestination* destination, IPeltaDataSource** source) {
    if (source) *source = destination ? PeltaGetConnectionObject()->GetDataSource(destination) : nullptr;
    return nullptr;
}

IPeltaError* PeltaGetDataDestinationCount(IPeltaDataSource* source, int* count) {
    if (count) *count = source ? PeltaGetConnectionObject()->GetDataDestinationCount(source) : 0;
    return nullptr;
}

IPeltaError* PeltaGetDataDestinations(IPeltaDataSource* source, IPeltaDataDestination** destinations,
                                      int capacity) {
    return Traced(kConnectionsModule,
                  PeltaGetConnectionObject()->GetDataDestinations(source, destinations, capacity));
}
