// module_facts_posix.cpp - what --version says of a loaded ELF module: its
// own version from the packaging note that the build links into it (an ELF
// note of owner "FDO" holding JSON, as systemd-coredump reads it), and the
// expat it runs on from the module's own dependencies.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform.h"

namespace fltxml::platform {
namespace {

// The packaging note: owner "FDO", type FDO_PACKAGING_METADATA, JSON text.
constexpr const char kNoteOwner[] = "FDO";
constexpr uint32_t kNotePackaging = 0xcafe1a7e;
constexpr const char kExpatVersionSymbol[] = "XML_ExpatVersion";

struct NoteSearch {
  ElfW(Addr) base = 0;
  std::string json;  // the note's text, when found
};

std::size_t alignUp(std::size_t size, std::size_t align) {
  return (size + align - 1) / align * align;
}

// Looks through the note segments of the loaded object at `search->base`.
int findPackagingNote(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  if (info->dlpi_addr != search->base) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const std::size_t align = segment.p_align == 8 ? 8 : 4;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    const unsigned char* end = at + segment.p_memsz;
    while (static_cast<std::size_t>(end - at) >= sizeof(ElfW(Nhdr))) {
      ElfW(Nhdr) header;
      std::memcpy(&header, at, sizeof header);
      const unsigned char* name = at + sizeof header;
      const unsigned char* desc = name + alignUp(header.n_namesz, align);
      const unsigned char* next = desc + alignUp(header.n_descsz, align);
      if (next > end || desc > end) break;
      if (header.n_type == kNotePackaging && header.n_namesz == sizeof kNoteOwner &&
          std::memcmp(name, kNoteOwner, sizeof kNoteOwner) == 0) {
        const auto* text = reinterpret_cast<const char*>(desc);
        search->json.assign(text, strnlen(text, header.n_descsz));
        return 1;
      }
      at = next;
    }
  }
  return 1;
}

// "flt-xml 1.0.0" from the module's packaging note, or why there is none.
std::string moduleVersion(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return "unknown";
  NoteSearch search;
  search.base = map->l_addr;
  dl_iterate_phdr(findPackagingNote, &search);
  if (search.json.empty()) return "not recorded in the module";
  const nlohmann::json note = nlohmann::json::parse(search.json, nullptr, false);
  if (!note.is_object() || !note.contains("version") || !note["version"].is_string()) {
    return "unreadable packaging note: " + search.json;
  }
  const std::string name = note.value("name", std::string());
  return (name.empty() ? std::string() : name + " ") + note["version"].get<std::string>();
}

// The expat among the module's own dependencies, or why there is none.
std::string moduleExpat(void* handle) {
  using VersionFn = const char* (*)();
  void* symbol = dlsym(handle, kExpatVersionSymbol);
  if (symbol == nullptr) return "none (the module does not use expat)";
  const char* version = reinterpret_cast<VersionFn>(symbol)();
  std::string text = version != nullptr ? version : "unknown";
  Dl_info where{};
  if (dladdr(symbol, &where) != 0 && where.dli_fname != nullptr) {
    text += std::string(" (") + where.dli_fname + ")";
  }
  return text;
}

}  // namespace

bool describeLoadedModule(const std::string& path, ModuleFacts* facts) {
  // A second reference to the same loaded object, for its note and its expat.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  facts->version = moduleVersion(handle);
  facts->expat = moduleExpat(handle);
  dlclose(handle);
  return true;
}

}  // namespace fltxml::platform
