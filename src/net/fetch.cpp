/*
 * Runs blocking HTTP GETs through libcurl and turns the outcome into a Reply or an error text. The
 * public fetchers differ only in the Options they hand to fetch(); the text ones then pass the
 * reply through textOf(), which converts it to UTF-8. Calendar links get further checks before and
 * after the request. All transfers share one cancel flag that nothing here clears, so once it is
 * set later requests fail too.
 */
#include "net/fetch.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/curl_handles.h"
#include "base/identity.h"

namespace vorlin::net {
namespace {

std::atomic<bool> gCancelled{false};

// curl calls this repeatedly during a transfer, and a nonzero answer aborts it. With a null
// `abandon` only the shared flag counts.
int onProgress(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return gCancelled || (abandon && static_cast<const std::atomic<bool>*>(abandon)->load()) ? 1 : 0;
}

struct Sink {
  size_t limit;
  std::string body;
  bool tooLarge = false;
};

// Taking fewer bytes than offered makes curl fail the transfer. A body of exactly `limit` bytes
// passes: with a limit of 10 and 8 held, a chunk of 2 fits and one of 3 stops the read. curl hands
// over decompressed data, so a small compressed answer cannot grow past the limit.
size_t onData(char* data, size_t size, size_t n, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  if (sink->body.size() + size * n > sink->limit) {
    sink->tooLarge = true;
    return 0;  // stop reading now
  }
  sink->body.append(data, size * n);
  return size * n;
}

std::optional<std::string> toUtf8(const std::string& body, const std::string& charset) {
  if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii")
    return body;
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) return body;  // unknown charset: take it as it is
  // Four output bytes for each input byte, plus 16: a body of 10 bytes gets room for 56.
  std::string out(body.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(body.data());
  size_t inLeft = body.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv moves both pointers and both counts even when it fails, so after an error `in` stands
    // at the offending byte and the loop resumes from there. A sequence cut off at the end of the
    // body fails as well and is replaced byte by byte.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      // Too little room left: the text converted so far is kept and the rest dropped.
      if (outLeft < 4) break;
      // An invalid byte becomes U+FFFD, and the rest is still read.
      *o++ = '\xEF';
      *o++ = '\xBF';
      *o++ = '\xBD';
      outLeft -= 3;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  // outLeft is the unused tail: with 56 bytes of room and 46 left, the text is 10 bytes long.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// For `text/calendar; Charset="ISO-8859-1"; x=y` this gives `iso-8859-1`: the value is cut at the
// next semicolon, then loses its quotes, then the blanks around it.
std::string charsetOf(std::string_view type) {
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  auto at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string cs = lower.substr(at + 8);
  cs = cs.substr(0, cs.find(';'));
  cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
  cs.erase(0, cs.find_first_not_of(" \t"));
  cs.erase(cs.find_last_not_of(" \t") + 1);
  return cs;
}

namespace {

struct Options {
  size_t limit = kBodyLimit;
  long timeout = 120L;
  bool secret = false;  // see fetchWithSecret
  std::string caFile;
  const std::atomic<bool>* abandon = nullptr;
};

Result<Reply> fetch(const std::string& url, const Headers& extra, const Options& o) {
  const size_t limit = o.limit;
  const long timeout = o.timeout;
  // A function static is initialised once even when several threads arrive together, so curl's
  // global setup runs a single time. A failure is remembered and refuses every later request.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return Error{"the web client could not be set up"};

  // curl reads the link from this handle during the transfer; being declared before `c`, it is
  // destroyed after it.
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Error{"bad link"};
  }
  CurlEasy c(curl_easy_init());
  if (!c) return Error{"the web client could not be set up"};

  CurlList headers;
  curl_slist* list = nullptr;
  // curl_slist_append copies the line and returns the list's head, so `headers` takes the list
  // over once it is complete.
  for (const auto& [name, value] : extra) {
    std::string line = name;
    line += ": ";
    line += value;
    list = curl_slist_append(list, line.c_str());
  }
  headers.reset(list);

  Sink sink{limit, {}, false};
  char error[CURL_ERROR_SIZE] = "";
  std::string agent = std::string(kProductName) + "/" + kVersion;
  curl_easy_setopt(c.get(), CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(c.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());
  if (o.secret) {
    // The secret goes to this host and no other: not through a proxy, not after a redirect.
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "https");
    // An empty string switches proxies off; left unset, curl would take one from the environment
    // variables.
    curl_easy_setopt(c.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
  } else {
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
    // A redirect never downgrades to plain http, where the secret link would travel in the clear.
    curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  }
  // Without limits a server that never answers would hold the request forever.
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit above: under 1 byte per second for 20 seconds ends the transfer.
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, 20L);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, timeout);
  // Connecting gets at most 15 seconds, and less when the whole request has less: 120 gives 15, 5
  // gives 5.
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, std::min(15L, timeout));
  // curl must not use signals for its timeouts, since requests may run on several threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_ACCEPT_ENCODING, "");  // whatever compression curl knows
  curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(o.abandon));
  // Without this curl never calls onProgress, and neither cancelling nor abandoning would reach a
  // running transfer.
  curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
  if (o.secret) {
    if (!o.caFile.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, o.caFile.c_str());
  } else if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) {
    curl_easy_setopt(c.get(), CURLOPT_CAINFO, ca);
  }

  // Refuses a request that begins after the cancel, before any connection is made.
  if (gCancelled) return Error{"cancelled"};
  CURLcode rc = curl_easy_perform(c.get());
  // Tested before `rc`, because stopping in onData also shows up as a curl error and would be
  // reported as a failed connection.
  if (sink.tooLarge) return Error{"response too large"};
  if (rc != CURLE_OK) {
    return Error{"could not connect (" + std::string(error[0] ? error : curl_easy_strerror(rc)) +
                 ")"};
  }
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  // The string belongs to the curl handle and may be null; the Reply gets its own copy.
  curl_easy_getinfo(c.get(), CURLINFO_CONTENT_TYPE, &type);
  return Reply{static_cast<uint16_t>(status), std::move(sink.body), type ? type : ""};
}

// The size is checked again because conversion can grow the text: 6 MiB of accented ISO-8859-1
// letters become 12 MiB of UTF-8, over the 8 MiB limit. Errors pass through unchanged.
Result<Reply> textOf(Result<Reply> r) {
  if (!r) return r;
  Reply reply = std::move(r).value();
  reply.body = toUtf8(reply.body, charsetOf(reply.contentType)).value_or(std::string());
  if (reply.body.size() > kBodyLimit) return Error{"response too large"};
  return reply;
}

}  // namespace

Result<Reply> fetchText(const std::string& url, const Headers& extra) {
  return textOf(fetch(url, extra, {}));
}

Result<Reply> fetchWithSecret(const std::string& url, const Headers& extra,
                              const std::string& caFile) {
  // Refused before any request is built, so the headers never leave over plain http. The
  // comparison is case-sensitive.
  if (url.rfind("https://", 0) != 0) return Error{"bad link"};
  return textOf(fetch(url, extra, {kBodyLimit, 60L, true, caFile}));
}

Result<Reply> fetchBytes(const std::string& url, size_t limit, long timeoutSeconds,
                         const std::atomic<bool>* abandon) {
  return fetch(url, {}, {limit, timeoutSeconds, false, {}, abandon});
}

Result<std::string> fetchCalendar(std::string_view raw) {
  auto first = raw.find_first_not_of(" \t\r\n\f\v");
  auto last = raw.find_last_not_of(" \t\r\n\f\v");
  std::string url =
      first == std::string_view::npos ? "" : std::string(raw.substr(first, last - first + 1));
  if (url.rfind("webcal://", 0) == 0) url = "https://" + url.substr(9);
  // fetchText would accept plain http too, so the link is restricted here; a blank input also ends
  // here.
  if (url.rfind("https://", 0) != 0)
    return Error{"use the https:// (or webcal://) link of your calendar"};
  auto r = fetchText(url);
  if (!r) return Error{r.error()};
  Reply reply = std::move(r).value();
  if (reply.status != 200) return Error{"calendar link answered " + std::to_string(reply.status)};
  // An ordinary web page can answer 200 as well, so the body must contain the calendar's opening
  // line.
  if (reply.body.find("BEGIN:VCALENDAR") == std::string::npos) {
    return Error{"that link is not an iCal (.ics) calendar"};
  }
  return std::move(reply.body);
}

// Running transfers notice the flag at their next onProgress call, new ones just before they would
// connect.
void cancelTransfers() { gCancelled = true; }

// Checks only the prefix, the length in bytes and three forbidden characters: 4096 bytes pass,
// 4097 do not.
Status checkOpenUrl(std::string_view url) {
  if (url.size() < 8 || url.size() > 4096 || url.rfind("https://", 0) != 0 ||
      url.find_first_of("\n\r\"") != std::string_view::npos) {
    return Error{"only https links can be opened"};
  }
  return {};
}

}  // namespace vorlin::net
