// long_tree.h - a tree of folders whose deepest path is longer than MAX_PATH,
// for the tests of long paths on Windows. It is made, read and removed
// through the "\\?\" form and the UTF-16 calls, which take paths of any
// length (the runtime library's and std::filesystem's calls may not).
#ifndef TESTS_SUPPORT_WIN32_LONG_TREE_H
#define TESTS_SUPPORT_WIN32_LONG_TREE_H

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winetest {

/// Folders under `root` (made absolute), one in another, until the deepest
/// path has at least `length` bytes; removed, with the files written into
/// them, at the end.
class LongTree {
 public:
  LongTree(const std::string& root, size_t length) {
    std::string path = std::filesystem::absolute(root).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    for (int level = 0; path.size() < length; ++level) {
      path += "\\folder-" + std::to_string(level) + std::string(40, 'x');
      if (!::CreateDirectoryW(wide(path).c_str(), nullptr)) return;
      made_.push_back(path);
    }
    deepest_ = path;
  }
  ~LongTree() {
    for (auto name = made_.rbegin(); name != made_.rend(); ++name) {
      if (!::DeleteFileW(wide(*name).c_str())) ::RemoveDirectoryW(wide(*name).c_str());
    }
  }
  LongTree(const LongTree&) = delete;
  LongTree& operator=(const LongTree&) = delete;

  /// The deepest folder, with backslashes; empty when the tree could not be made.
  const std::string& deepest() const { return deepest_; }
  /// The name of the deepest folder.
  std::string deepestName() const { return deepest_.substr(deepest_.rfind('\\') + 1); }

  /// Writes `bytes` to `name` in the deepest folder; its path, or empty.
  std::string write(const std::string& name, std::string_view bytes) {
    const std::string path = deepest_ + "\\" + name;
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    const bool done =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    ::CloseHandle(file);
    remember(path);
    return done ? path : std::string();
  }

  /// Notes a file that the test makes in the tree, so that it goes at the end.
  void remember(const std::string& path) {
    if (std::find(made_.begin(), made_.end(), path) == made_.end()) made_.push_back(path);
  }

  /// The contents of the file `path` (absolute, backslashes), or nothing.
  static std::optional<std::string> read(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string contents;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      contents.append(buffer, got);
    }
    ::CloseHandle(file);
    return contents;
  }

  /// The "\\?\" form of an absolute path with backslashes, in UTF-16.
  static std::wstring wide(const std::string& path) {
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
  }

 private:
  std::vector<std::string> made_;
  std::string deepest_;
};

}  // namespace winetest

#endif  // TESTS_SUPPORT_WIN32_LONG_TREE_H
