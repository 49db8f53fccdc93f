// style_load.cpp - writes a style.xml of many rules into a temporary directory
// and times the loads of it. Every host stream pays this at its TstrInit, so
// the load must stay linear in the number of rules.
#include "style_load.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "counting_stream.h"
#include "measure.h"
#include "tstr_host.h"

namespace bench {
namespace {

// One rule element of each kind; zone and field rules name new elements, so
// that their one-entry-per-name lists grow with the file.
void writeRules(const std::filesystem::path& file, uint64_t rules) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "<style.xml version=\"bench\">\n";
  for (uint64_t i = 0; i < rules; ++i) {
    const std::string name = "e" + std::to_string(i);
    switch (i % 6) {
      case 0:
        out << "<zone xmltag=\"" << name << "\" zonename=\"Z" << i << "\"/>\n";
        break;
      case 1:
        out << "<field xmltag=\"" << name << "\" fieldname=\"F" << i << "\"/>\n";
        break;
      case 2:
        out << "<zone xmltag=\"" << name << "\"/>\n";
        break;
      case 3:
        out << "<field xmltag=\"" << name << "\" index=\"override\"/>\n";
        break;
      case 4:
        out << "<suppress xmltag=\"" << name << "\"/>\n";
        break;
      default:
        out << "<paragraph xmltag=\"/" << name << "\"/>\n";
        break;
    }
  }
  out << "</style.xml>\n";
}

}  // namespace

std::vector<uint64_t> styleLoadSizes(bool quick) {
  if (quick) return {25000, 50000, 100000};
  return {12500, 25000, 50000, 100000};
}

double styleLoadSeconds(const std::string& modulePath, uint64_t rules, int reps) {
  auto module = tstrhost::FilterModule::load(modulePath, nullptr);
  if (module == nullptr) return -1;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/flt-bench-style-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return -1;
  const std::filesystem::path dir = pattern;
  writeRules(dir / "style.xml", rules);
  tstrhost::Driver driver(*module);
  double best = -1;
  for (int rep = 0; rep < std::max(reps, 1); ++rep) {
    CountingStream stream(*module, driver);
    const double start = cpuSeconds();
    const int16_t status = stream.init(dir.c_str());
    const double used = cpuSeconds() - start;
    if (status != 0) {
      best = -1;
      break;
    }
    if (best < 0 || used < best) best = used;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return best;
}

}  // namespace bench
