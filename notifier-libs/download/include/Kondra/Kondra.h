/* Kondra: fetches one HTTP(S) resource into a folder, with a connect test and resumable downloads. */
#ifndef KONDRA_KONDRA_H
#define KONDRA_KONDRA_H

#include <stdint.h>

#ifdef __cplusplus
#define KDR_NOEXCEPT noexcept
extern "C" {
#else
#define KDR_NOEXCEPT
#endif

#define KDR_EXPORT __attribute__((visibility("default")))

typedef struct _KDR_ConnectInfoStruct _KDR_ConnectInfoStruct;

/* One object per resource; opaque to callers. */
typedef struct KondraInstance* KDR_Handle;

/* The caller's receiver of a download's outcome. The table and its context belong to the caller
   and must outlive the object; a null callback is not taken. `info` is valid during the call only;
   callbacks come on the thread that called Kondra_StartDownload, from its run loop. */
typedef struct KDR_Delegate {
    void* context;
    void (*didReceiveProgressInformation)(void* context, KDR_Handle handle,
                                          const _KDR_ConnectInfoStruct* info);
    void (*didFinish)(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info);
    void (*didFailWithError)(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info,
                             int32_t errorCode);
    void (*didCancelDownload)(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info);
} KDR_Delegate;

/* Crosses the library boundary both ways, so its layout is fixed: 120 bytes, 64-bit pointers.
   Strings are NUL-terminated UTF-8. Strings the module hands out stay valid until the object's
   next record-filling call (a callback or Kondra_ConnectToServer) or its release. */
struct _KDR_ConnectInfoStruct {
    KDR_Delegate* delegate;        /*   0 */
    const char* targetURL;         /*   8: "http" or "https" URL to fetch */
    const char* targetRealURL;     /*  16: URL that finally answered */
    const char* saveDir;           /*  24: folder the file goes to */
    const char* userAgent;         /*  32: "User-Agent"; empty or null sends none */
    int32_t timeoutNum;            /*  40: idle limit in seconds; -1 or 0 means 60 */
    int32_t reserved;              /*  44: zero when the module fills the record */
    const char* downloadFileName;  /*  48: name the server suggests */
    uint64_t downloadedSize;       /*  56: bytes present so far, resumed part included */
    uint64_t downloadFileSize;     /*  64: expected length; all bits set when unknown */
    uint64_t downloadTime;         /*  72: estimated duration in seconds */
    uint64_t downloadRemainTime;   /*  80: estimated seconds to go */
    uint64_t downloadTransmitRate; /*  88: average bytes per second */
    int32_t downloadStatus;        /*  96: KDR_STATUS_* */
    int32_t useResume;             /* 100: 1 keeps and resumes partial files */
    uint64_t httpStatus;           /* 104: last HTTP status seen */
    const char* modifiedTime;      /* 112: "If-Modified-Since"; empty or null sends none */
};

#define KDR_STATUS_IDLE 0
#define KDR_STATUS_CANCELLED 1
#define KDR_STATUS_DOWNLOADING 2

#define KDR_UNKNOWN_LENGTH UINT64_MAX

/* Error codes of the failure callback (the URL loading system's numbering). */
#define KDR_ERROR_UNKNOWN (-1)
#define KDR_ERROR_TIMED_OUT (-1001)
#define KDR_ERROR_UNSUPPORTED_URL (-1002)
#define KDR_ERROR_CANNOT_FIND_HOST (-1003)
#define KDR_ERROR_CANNOT_CONNECT_TO_HOST (-1004)
#define KDR_ERROR_NETWORK_CONNECTION_LOST (-1005)
#define KDR_ERROR_HTTP_TOO_MANY_REDIRECTS (-1007)
#define KDR_ERROR_BAD_SERVER_RESPONSE (-1011)
#define KDR_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM (-1103)
#define KDR_ERROR_SECURE_CONNECTION_FAILED (-1200)
#define KDR_ERROR_SERVER_CERTIFICATE_UNTRUSTED (-1202)
#define KDR_ERROR_CANNOT_CREATE_FILE (-3000)
#define KDR_ERROR_CANNOT_OPEN_FILE (-3001)
#define KDR_ERROR_CANNOT_CLOSE_FILE (-3002)
#define KDR_ERROR_CANNOT_WRITE_TO_FILE (-3003)
#define KDR_ERROR_CANNOT_REMOVE_FILE (-3004)
#define KDR_ERROR_CANNOT_MOVE_FILE (-3005)

/* Null when the target URL is missing or its scheme is not exactly "http" or "https". */
KDR_EXPORT KDR_Handle Kondra_MakeInstance(const _KDR_ConnectInfoStruct* info) KDR_NOEXCEPT;
/* Cancels a running download first (its cancel callback comes), then frees the object. */
KDR_EXPORT void Kondra_ReleaseInstance(KDR_Handle handle) KDR_NOEXCEPT;
/* Learns status, final URL, file name and length without the body, blocking the caller; writes
   those four fields into `info` either way. 0 on success, -1 on failure (also for status 404). */
KDR_EXPORT int32_t Kondra_ConnectToServer(KDR_Handle handle, _KDR_ConnectInfoStruct* info) KDR_NOEXCEPT;
/* Bytes between two progress callbacks (0: after every block); a negative count is refused (-1). */
KDR_EXPORT int32_t Kondra_SetDownloadDataSize(KDR_Handle handle, int32_t size) KDR_NOEXCEPT;
/* Bounds the object's later connect tests and downloads: a body of more than `maximumBytes` (0: no
   bound), announced or not, fails with -1103; a request still running `deadlineSeconds` after it
   was sent (0: no deadline), redirects included, fails with -1001. Either failure leaves no partial
   file and no resume record. -1 for a negative deadline. */
KDR_EXPORT int32_t Kondra_SetLimits(KDR_Handle handle, uint64_t maximumBytes,
                                    int32_t deadlineSeconds) KDR_NOEXCEPT;
/* Starts the download on the calling thread's run loop; 0 when started, -1 otherwise. */
KDR_EXPORT int32_t Kondra_StartDownload(KDR_Handle handle) KDR_NOEXCEPT;
/* 0 when a running download was cancelled (its cancel callback has run), -1 when none ran. */
KDR_EXPORT int32_t Kondra_CancelDownload(KDR_Handle handle) KDR_NOEXCEPT;
/* 0 when a network interface other than loopback is up with an address, -1 otherwise. */
KDR_EXPORT int32_t Kondra_CanUseNetwork(void) KDR_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
