// The failure codes the module reports, numbered as the URL loading system numbers them.
#pragma once

#include <curl/curl.h>

#include "Kondra/Kondra.h"

namespace kondra {

// The code for a transfer libcurl ended with `result`.
int UrlErrorOf(CURLcode result);

}  // namespace kondra
