/*
 * Sorts libcurl's many end codes into the few failure codes callers see, in one switch that keeps
 * no state.
 */
#include "UrlErrors.h"

namespace kondra {

// Meant for failed transfers only: CURLE_OK has no case and would come out as KDR_ERROR_UNKNOWN.
int UrlErrorOf(CURLcode result) {
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return KDR_ERROR_TIMED_OUT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return KDR_ERROR_CANNOT_FIND_HOST;
        case CURLE_COULDNT_CONNECT:
            return KDR_ERROR_CANNOT_CONNECT_TO_HOST;
        // These end a transfer after the connection was made; CURLE_PARTIAL_FILE, for instance,
        // means fewer bytes came than the server announced.
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return KDR_ERROR_NETWORK_CONNECTION_LOST;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return KDR_ERROR_BAD_SERVER_RESPONSE;
        // The server's certificate didn't pass its checks, which is kept apart from the general
        // TLS failures below.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return KDR_ERROR_SERVER_CERTIFICATE_UNTRUSTED;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return KDR_ERROR_SECURE_CONNECTION_FAILED;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return KDR_ERROR_UNSUPPORTED_URL;
        // libcurl also reports this when a write callback accepts fewer bytes than it was given.
        case CURLE_WRITE_ERROR:
            return KDR_ERROR_CANNOT_WRITE_TO_FILE;
        // Codes without a case land here, such as CURLE_ABORTED_BY_CALLBACK and
        // CURLE_TOO_MANY_REDIRECTS.
        default:
            return KDR_ERROR_UNKNOWN;
    }
}

}  // namespace kondra
