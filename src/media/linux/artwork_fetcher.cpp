/*
 * Checks and encodes image bytes, and downloads artwork on one worker thread. want() stores a
 * single pending wish and raises abandon_; run() takes the wish, lowers the flag and downloads
 * without the lock, then drops the result if a newer wish waits. The mutex guards the wish and
 * stopping_, while abandon_ is atomic because the download reads it unlocked.
 */
#include "media/linux/artwork_fetcher.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pthread.h>

#include "base/glib_handles.h"
#include "media/media_core.h"
#include "net/fetch.h"

namespace vorlin::media {

std::optional<std::string> imageDataUrl(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kArtworkLimit) return std::nullopt;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), nullptr);
  // Closed whatever happened: a loader left open warns when it goes.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  if (!ok || gdk_pixbuf_loader_get_pixbuf(loader.get()) == nullptr) return std::nullopt;
  std::string type;
  // The type comes from the format the loader recognised in the bytes; it stays empty when no MIME
  // type is listed.
  if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get())) {
    if (gchar** types = gdk_pixbuf_format_get_mime_types(format)) {
      if (types[0] != nullptr) type = types[0];
      g_strfreev(types);
    }
  }
  return artworkDataUrl(bytes, type);
}

std::optional<std::string> downloadArtwork(const std::string& url,
                                           const std::atomic<bool>& abandon) {
  constexpr long kDownloadSeconds = 20;
  auto got = net::fetchBytes(url, kArtworkLimit, kDownloadSeconds, &abandon);
  if (!got || got.value().status != 200) return std::nullopt;
  return imageDataUrl(got.value().body);
}

ArtworkFetcher::ArtworkFetcher(Download download, Done done)
    : download_(std::move(download)), done_(std::move(done)) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "vorlin-artwork");
    run();
  });
}

ArtworkFetcher::~ArtworkFetcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Lets a download under way end early, so the join need not wait out its time limit.
    abandon_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ArtworkFetcher::want(std::string key, std::string url) {
  {
    std::lock_guard lock(mutex_);
    wish_.emplace(std::move(key), std::move(url));
    abandon_ = true;  // the one under way is for an older track
  }
  wake_.notify_one();
}

void ArtworkFetcher::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || wish_.has_value(); });
    if (stopping_) return;
    if (!wish_) continue;
    auto [key, url] = std::move(*wish_);
    wish_.reset();
    // Lowered under the lock want() raises it under, so a later wish's signal is not wiped.
    abandon_ = false;
    lock.unlock();
    std::optional<std::string> art = download_(url, abandon_);
    lock.lock();
    // Superseded meanwhile (a newer wish waits) or ending: nobody wants this one.
    if (stopping_) return;
    if (wish_.has_value()) continue;
    // Unlocked so that done_ may call want() without deadlocking.
    lock.unlock();
    done_(key, std::move(art));
    lock.lock();
  }
}

}  // namespace vorlin::media
