// token_dump - converts every .xml file under the given directories through a
// filter module and writes one line per file: its path relative to its
// directory, the service status, the number of tokens and a digest of the
// rendered tokens and error reports. Two modules (the .so and the .dll) that
// give the same lines for a corpus give the same token streams for it.
//
//   token_dump <module> <output file> <directory>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tstr_host.h"

namespace {

// FNV-1a, 64 bits: the same digest on every platform.
uint64_t digest(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: token_dump <module> <output file> <directory>...\n");
    return 2;
  }
  std::string error;
  const auto module = tstrhost::FilterModule::load(argv[1], &error);
  if (module == nullptr) {
    std::fprintf(stderr, "token_dump: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  tstrhost::Driver driver(*module);
  size_t files = 0;
  for (int arg = 3; arg < argc; ++arg) {
    const std::filesystem::path root(argv[arg]);
    std::vector<std::filesystem::path> documents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() == ".xml") {
        documents.push_back(entry.path());
      }
    }
    std::sort(documents.begin(), documents.end());
    for (const auto& document : documents) {
      tstrhost::Stream stream(*module, driver);
      driver.clearErrors();
      stream.script(tstrhost::deliverWhole(readFile(document)));
      const int16_t status = stream.service();
      const std::string rendered =
          tstrhost::renderTokens(stream.tokens()) + tstrhost::renderErrors(driver.errors());
      char line[64];
      std::snprintf(line, sizeof(line), " %d %zu %016llx\n", status, stream.tokens().size(),
                    static_cast<unsigned long long>(digest(rendered)));
      out << std::filesystem::relative(document, root).generic_string() << line;
      ++files;
    }
  }
  std::printf("token_dump: %zu documents\n", files);
  return out ? 0 : 1;
}
