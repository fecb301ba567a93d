/*
 * Gives a test its own scratch folder for as long as a scope lasts, with helpers to write, read
 * and list files there. Paths are built from path(), and the folder goes with its contents when
 * the TempDir does.
 */
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorlin::testing {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the X's in place, so the template must be a modifiable
    // string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorlin-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error_code a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace vorlin::testing
