#pragma once

#include <curl/curl.h>

#include "base/handle.h"

namespace vorlin {

using CurlEasy = Handle<CURL, curl_easy_cleanup>;
using CurlUrl = Handle<CURLU, curl_url_cleanup>;
using CurlList = Handle<curl_slist, curl_slist_free_all>;

}  // namespace vorlin
