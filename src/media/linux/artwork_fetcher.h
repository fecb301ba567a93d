#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vorlin::media {

// The bytes of an image as a data URL, when they decode as one (PNG, JPEG, GIF, WebP… as
// gdk-pixbuf knows them); anything else, whatever its name or declared type, gives none.
std::optional<std::string> imageDataUrl(std::string_view bytes);

// Downloads the current track's artwork, one at a time, on a thread of its own: a newer wish
// abandons the download under way and any older wish waiting, so a player that changes tracks
// fast costs one transfer, and a slow art server holds up nobody else. Joined when destroyed.
class ArtworkFetcher {
 public:
  // Called on the fetcher's thread with the wish's key and the artwork (none when it failed or
  // is not an image); never for an abandoned wish.
  using Done = std::function<void(const std::string& key, std::optional<std::string> dataUrl)>;
  // `download`: the GET, ended early when its flag turns true.
  using Download =
      std::function<std::optional<std::string>(const std::string& url, const std::atomic<bool>&)>;

  ArtworkFetcher(Download download, Done done);
  ~ArtworkFetcher();
  ArtworkFetcher(const ArtworkFetcher&) = delete;
  ArtworkFetcher& operator=(const ArtworkFetcher&) = delete;

  void want(std::string key, std::string url);

 private:
  void run();

  const Download download_;
  const Done done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::pair<std::string, std::string>> wish_;  // key, url
  std::atomic<bool> abandon_{false};                         // the download under way
  bool stopping_ = false;
  std::thread thread_;
};

// The real download: http(s), the artwork limit, 20 s, an image or nothing.
std::optional<std::string> downloadArtwork(const std::string& url,
                                           const std::atomic<bool>& abandon);

}  // namespace vorlin::media
