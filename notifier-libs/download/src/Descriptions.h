// Readable multi-line descriptions of requests and HTTP responses, for logs.
#pragma once

#include <string>

#include "HttpMessage.h"

namespace kondra {

// `address` names the object in the text (say, its place in memory).
std::string DescribeRequest(const HttpRequest& request, const void* address);
std::string DescribeResponse(const HttpResponse& response, const void* address);

}  // namespace kondra
