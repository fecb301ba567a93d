// The shelf on the real desktop of scripts/test-env.sh: descriptions with the thumbnail cache and
// the icon theme, opening through the default application, and drags into another application.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/glib_handles.h"
#include "process.h"
#include "shelf/describe.h"
#include "shelf/linux/desktop_pictures.h"
#include "shelf/linux/drag_out.h"
#include "shelf/linux/open_file.h"
#include "temp_dir.h"

namespace vorlin::shelf {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::TempDir;

// Each test gets its own temporary folder. at() joins a name onto it byte for byte, so names need
// not be UTF-8.
class ShelfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  TempDir dir_;
  std::string at(const std::string& name) const { return (dir_.path() / name).string(); }
};

// Turns a data URL back into pixels. The checks are EXPECT because an ASSERT can only stand in a
// function that returns void. The answer is null when the loader made no picture.
GObjectPtr<GdkPixbuf> decode(const std::string& dataUrl) {
  const std::string head = "data:image/png;base64,";
  EXPECT_EQ(dataUrl.rfind(head, 0), 0u);
  gsize n = 0;
  CharPtr bytes(reinterpret_cast<char*>(g_base64_decode(dataUrl.c_str() + head.size(), &n)));
  EXPECT_GT(n, 26u);
  // A PNG starts with 8 bytes of signature, 4 of length, 4 of chunk type, 8 of width and height
  // and 1 of bit depth: 25 in all, so the colour type is at index 25.
  EXPECT_EQ(bytes.get()[25], 6) << "colour type RGBA";
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(bytes.get()), n, nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns its pixbuf and goes away when this function returns, so the caller needs a
  // reference of its own.
  return GObjectPtr<GdkPixbuf>(p ? GDK_PIXBUF(g_object_ref(p)) : nullptr);
}

TEST_F(ShelfTest, DescribesFoldersLinksAndMissingPaths) {
  std::filesystem::create_directory(at("folder"));
  std::ofstream(at("notes.txt")) << "twelve bytes";
  std::filesystem::create_symlink(at("folder"), at("link-to-folder"));
  std::filesystem::create_symlink(at("notes.txt"), at("link-to-notes"));
  std::filesystem::create_symlink(at("gone"), at("dangling"));
  const std::string odd = at("line\nbreak \xff.txt");  // a newline and a byte that is not UTF-8
  std::ofstream(odd) << "x";

  DesktopPictures pictures("");
  // Ten paths go in and seven entries come out in the same order: the missing file, the dangling
  // link and the empty path are dropped.
  Json items =
      describeFiles({at("folder"), at("missing"), at("notes.txt"), at("link-to-folder"),
                     at("link-to-notes"), at("dangling"), at("folder") + "/", "/", odd, ""},
                    pictures);
  // A link to a folder does not count as a folder and has size 0, while a link to a file carries
  // its target's 12 bytes. A trailing slash does not empty the name, and the byte that is not
  // UTF-8 becomes U+FFFD.
  struct Want {
    std::string name;
    uint64_t size;
    bool isDir;
  } want[] = {{"folder", 0, true},
              {"notes.txt", 12, false},
              {"link-to-folder", 0, false},
              {"link-to-notes", 12, false},
              {"folder", 0, true},
              {"/", 0, true},
              {"line\nbreak \uFFFD.txt", 1, false}};
  ASSERT_EQ(items.size(), std::size(want)) << items.dump();
  for (size_t i = 0; i < items.size(); ++i) {
    // The last entry's path keeps its raw \xff byte, on which a plain dump() would throw, so bad
    // bytes are replaced for the trace.
    SCOPED_TRACE(items[i].dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 200));
    EXPECT_EQ(items[i]["name"], want[i].name);
    EXPECT_EQ(items[i]["size"], want[i].size);
    EXPECT_EQ(items[i]["isDir"], want[i].isDir);
    EXPECT_TRUE(items[i]["iconUrl"].is_string()) << "the icon theme has a picture for each";
  }
  EXPECT_EQ(items[6]["path"], odd) << "the path exactly as it was asked for";

  // At most 200 a call, fewer when some of those are gone.
  std::vector<std::string> many;
  // Missing files stand at 7, 57, 107, 157 and 207. The limit counts paths asked for, not entries
  // found: four of the first 200 are missing, which leaves 196.
  for (int i = 0; i < 250; ++i) many.push_back(i % 50 == 7 ? at("missing") : at("notes.txt"));
  struct NoPictures : Pictures {
    std::optional<std::string> pictureOf(const std::string&) override { return std::nullopt; }
  } none;
  Json described = describeFiles(many, none);
  EXPECT_EQ(described.size(), 196u);
  EXPECT_TRUE(described[0]["iconUrl"].is_null());
}

TEST_F(ShelfTest, PicturesComeFromTheThumbnailCacheWithTheirSoftEdges) {
  // The content is no image, so the pixels compared below can only come from the cached thumbnail.
  const std::string file = at("photo.jpg");
  std::ofstream(file) << "not really a photo";
  // A thumbnail as a file manager leaves it: one opaque and one half-transparent grey pixel.
  GObjectPtr<GdkPixbuf> thumb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1));
  guchar* px = gdk_pixbuf_get_pixels(thumb.get());
  const guchar pixels[8] = {10, 200, 30, 255, 128, 128, 128, 128};
  std::copy(std::begin(pixels), std::end(pixels), px);
  // The cache names a thumbnail by the MD5 of the file's URI, so the path has to be escaped as a
  // URI first.
  CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  CharPtr md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1));
  auto folder = std::filesystem::path(g_get_user_cache_dir()) / "thumbnails" / "normal";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(gdk_pixbuf_save(thumb.get(), (folder / (std::string(md5.get()) + ".png")).c_str(),
                              "png", nullptr, nullptr));

  DesktopPictures pictures("");
  auto url = pictures.pictureOf(file);
  ASSERT_TRUE(url);
  auto back = decode(*url);
  ASSERT_TRUE(back);
  ASSERT_EQ(gdk_pixbuf_get_width(back.get()), 2);
  const guchar* got = gdk_pixbuf_get_pixels(back.get());
  // Colours must come back unmultiplied by alpha: premultiplied, the second pixel's 128 at alpha
  // 128 would be 64.
  EXPECT_EQ(std::vector<int>(got, got + 8), std::vector<int>(pixels, pixels + 8));

  // Without a thumbnail, the type's icon at the theme's size; an opaque picture gains alpha.
  auto icon = pictures.pictureOf(at("."));
  ASSERT_TRUE(icon);
  EXPECT_EQ(gdk_pixbuf_get_width(decode(*icon).get()), kIconSize);
  // Without an alpha channel a pixel has 3 bytes; pngDataUrl has to add the fourth, or decode()
  // fails on the colour type.
  GObjectPtr<GdkPixbuf> opaque(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
  gdk_pixbuf_fill(opaque.get(), 0x336699ff);
  auto alpha = decode(*pngDataUrl(opaque.get()));
  EXPECT_EQ(gdk_pixbuf_get_pixels(alpha.get())[3], 255);
  GObjectPtr<GdkPixbuf> huge(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1025, 4));
  EXPECT_FALSE(pngDataUrl(huge.get()));
}

TEST_F(ShelfTest, OpensWithTheDefaultApplicationNeverAShell) {
  // A default application for plain text that writes down what it was given.
  const std::string seen = at("seen");
  const std::string app = at("recorder.sh");
  std::ofstream(app) << "#!/bin/sh\nprintf '%s' \"$1\" > " << seen << "\n";
  ::chmod(app.c_str(), 0755);
  auto apps = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::filesystem::create_directories(apps);
  std::ofstream(apps / "vorlin-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << app
      << " %f\nMimeType=text/plain;\n";
  std::ofstream(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list")
      << "[Default Applications]\ntext/plain=vorlin-test-recorder.desktop\n";

  // The space, the semicolon and the command substitution must reach the recorder as one unchanged
  // argument.
  const std::string tricky = at("a $(touch pwned); b.txt");
  std::ofstream(tricky) << "plain text\n";
  EXPECT_EQ(openFile(tricky), std::nullopt);
  // openFile may return before the application has written its file, so the test waits up to 250
  // times 20 ms, 5 seconds.
  for (int i = 0; i < 250 && !std::filesystem::exists(seen); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(testing::slurp(seen), tricky);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));

  EXPECT_EQ(openFile(at("missing.txt")), "file not found");
  // The length is given because the bytes start with a zero, at which a plain literal would end.
  std::ofstream(at("data.vorlin-nothing")) << std::string("\x00\x01\x02", 3);
  EXPECT_EQ(openFile(at("data.vorlin-nothing")), "could not open") << "no application for it";
}

// Drags from a window of ours into dnd_peer, a stand-in for a file manager, with the pointer
// driven by xdotool: the action the target chose comes back, and Escape ends it as "none". Run
// by scripts/bare-display.sh on a display without a window manager: openbox keeps the pointer of
// xdotool's press on a plain window like this one. (The island itself is dragged from under
// openbox in the end-to-end suite.)
TEST_F(ShelfTest, DragsIntoAnotherApplication) {
  if (getenv("VORLIN_BARE_DISPLAY") == nullptr) GTEST_SKIP() << "needs scripts/bare-display.sh";
  const std::map<std::string, std::string> on;

  const std::string file = at("report.pdf");
  std::ofstream(file) << "%PDF";
  CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(source), 300, 300);
  gtk_window_move(GTK_WINDOW(source), 100, 200);
  // The press that starts the drag is the window's own, as on the island's web view.
  gtk_widget_add_events(source, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_widget_show_all(source);
  while (!gtk_widget_get_mapped(source)) g_main_context_iteration(nullptr, TRUE);
  {
    // One DragOut serves all rounds. Its block ends before gtk_widget_destroy, so it does not
    // outlive the window it drags from.
    DragOut drag(source);
    for (const std::string action : {"copy", "move", "escape"}) {
      SCOPED_TRACE(action);
      // In the Escape round the target would accept a copy, so "none" comes from the key and not
      // from a refusal.
      Process target({DND_PEER, "target", "800", "200", action == "escape" ? "copy" : action}, on);
      ASSERT_EQ(target.readLine(), "ready");
      // The window is placed to cover x 100 to 400 and y 200 to 500, so the press lands in its
      // middle. The iterations below let GTK take it in before begin().
      testing::run({"/usr/bin/xdotool", "mousemove", "250", "350", "mousedown", "1"}, on);
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);

      std::atomic<bool> done{false};
      std::string result = "(no answer)";
      drag.begin({file}, [&](const std::string& a, const std::string& e) {
        result = e.empty() ? a : "error: " + e;
        done = true;
      });
      // The pauses, 1 second in all, let both programs follow the pointer: 300 is still inside the
      // source window, 600 is past its edge at 400, and the last stops are over the target.
      std::vector<std::string> moves = {"/usr/bin/xdotool",
                                        "mousemove",
                                        "300",
                                        "350",
                                        "sleep",
                                        "0.2",
                                        "mousemove",
                                        "600",
                                        "350",
                                        "sleep",
                                        "0.2",
                                        "mousemove",
                                        "900",
                                        "350",
                                        "sleep",
                                        "0.3",
                                        "mousemove",
                                        "950",
                                        "360",
                                        "sleep",
                                        "0.3"};
      // Escape has to come while the button is still down; after the release the drop would
      // already have happened.
      if (action == "escape") moves.insert(moves.end(), {"key", "Escape", "sleep", "0.2"});
      moves.insert(moves.end(), {"mouseup", "1"});
      // The drag needs this thread's main loop, and run() blocks until xdotool has ended, so
      // xdotool gets its own thread.
      std::thread mover([&] { testing::run(moves, on); });
      auto until = std::chrono::steady_clock::now() + 20s;
      while (!done && std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
      }
      // The mover reads moves by reference, and its button release must be over before the next
      // round presses again.
      mover.join();
      if (action == "escape") {
        EXPECT_EQ(result, "none");
      } else {
        EXPECT_EQ(result, action);
        EXPECT_EQ(target.readLine(), action + " " + uri.get());
      }
      ::kill(target.pid(), SIGTERM);
      target.finish();
    }
    // Nothing to drag: no drag at all.
    std::string none;
    // No main loop runs between this call and the check, so the callback must come from inside
    // begin().
    drag.begin({}, [&](const std::string& a, const std::string&) { none = a; });
    EXPECT_EQ(none, "none");
  }
  gtk_widget_destroy(source);
}

}  // namespace
}  // namespace vorlin::shelf
