// The library's seven plain functions; no exception leaves them.
#include "Kondra.h"
#include "NetworkCheck.h"

using kondra::Kondra;

extern "C" {

KDR_Handle Kondra_MakeInstance(const _KDR_ConnectInfoStruct* info) noexcept {
    if (!info) return nullptr;
    try {
        // release() moves ownership out of the smart pointer and into the handle, so whoever holds
        // the handle must pass it to Kondra_ReleaseInstance exactly once.
        Kondra* kondra = Kondra::Make(*info).release();
        return kondra ? kondra->Handle() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void Kondra_ReleaseInstance(KDR_Handle handle) noexcept {
    if (!handle) return;
    Kondra* kondra = Kondra::FromHandle(handle);
    try {
        // A running download is cancelled before its object goes away. A throw here is swallowed
        // so that the delete below still happens.
        if (kondra->DownloadStatus() == KDR_STATUS_DOWNLOADING) kondra->CancelDownload();
    } catch (...) {
    }
    delete kondra;
}

int32_t Kondra_ConnectToServer(KDR_Handle handle, _KDR_ConnectInfoStruct* info) noexcept {
    if (!handle || !info) return -1;
    try {
        return Kondra::FromHandle(handle)->ConnectToServer(*info) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

// No try block here, unlike its neighbours: the function is noexcept, so a throw from
// SetDownloadDataSize would end the process. Kondra_SetLimits relies on the same rule.
int32_t Kondra_SetDownloadDataSize(KDR_Handle handle, int32_t size) noexcept {
    if (!handle) return -1;
    return Kondra::FromHandle(handle)->SetDownloadDataSize(size) ? 0 : -1;
}

int32_t Kondra_SetLimits(KDR_Handle handle, uint64_t maximumBytes, int32_t deadlineSeconds) noexcept {
    if (!handle) return -1;
    return Kondra::FromHandle(handle)->SetLimits(maximumBytes, deadlineSeconds) ? 0 : -1;
}

int32_t Kondra_StartDownload(KDR_Handle handle) noexcept {
    if (!handle) return -1;
    try {
        return Kondra::FromHandle(handle)->GoDownload() ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t Kondra_CancelDownload(KDR_Handle handle) noexcept {
    if (!handle) return -1;
    try {
        return Kondra::FromHandle(handle)->CancelDownload() ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t Kondra_CanUseNetwork(void) noexcept {
    try {
        // 0 means there is a link and -1 means there is none, so the result must not be read as a
        // C truth value.
        return kondra::IsNetworkLinkActive() ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
