// wine_unix.h - what the Windows tests need to set up cases that only Unix
// can make under wine (a file of another user, a Unix symbolic link), and to
// read who may open a file.
//
// wine starts a Unix program given by its Unix path; Windows does not, and
// there the cases that need one are skipped. Tests link ADVAPI32 for the
// security calls.
#ifndef TESTS_SUPPORT_WIN32_WINE_UNIX_H
#define TESTS_SUPPORT_WIN32_WINE_UNIX_H

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace winetest {

/// wine's kernel32 call that gives a file's Unix path; null on Windows.
using UnixNameFn = char*(CDECL*)(const wchar_t*);
inline UnixNameFn unixNameCall() {
  return reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
}

/// True under wine.
inline bool onWine() { return unixNameCall() != nullptr; }

/// The Unix path of a file under wine; empty on Windows.
inline std::string unixPathOf(const std::string& path) {
  const UnixNameFn unixName = unixNameCall();
  if (unixName == nullptr) return {};
  const std::wstring wide = std::filesystem::absolute(path).wstring();
  char* name = unixName(wide.c_str());
  if (name == nullptr) return {};
  std::string copy = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return copy;
}

/// Runs a Unix program, as wine can, and waits until `done` holds, for a few
/// seconds at most: wine neither waits for a Unix program nor reports its
/// exit code, so the caller names the effect to wait for. False when the
/// program cannot be started (Windows) or the effect never comes.
inline bool runUnixProgram(std::string commandLine, const std::function<bool()>& done) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  constexpr auto kPatience = std::chrono::seconds(10);
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > kPatience) return false;
    ::Sleep(10);
  }
  return true;
}

/// True when a name `name` is listed in the folder `dir`.
inline bool listed(const std::string& dir, const std::string& name) {
  WIN32_FIND_DATAA found;
  const HANDLE listing = ::FindFirstFileA((dir + "\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return false;
  bool seen = false;
  do {
    seen = seen || name == found.cFileName;
  } while (::FindNextFileA(listing, &found));
  ::FindClose(listing);
  return seen;
}

/// A security identifier as text (S-1-...), or empty.
inline std::string textOf(PSID sid) {
  char* text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return {};
  std::string copy = text;
  ::LocalFree(text);
  return copy;
}

/// The process's user as text, or empty.
inline std::string processUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool read =
      size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  return read ? textOf(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : std::string();
}

/// The security descriptor part `what` of `path`, or empty.
inline std::vector<unsigned char> securityOf(const std::string& path, SECURITY_INFORMATION what) {
  DWORD size = 0;
  ::GetFileSecurityA(path.c_str(), what, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 || !::GetFileSecurityA(path.c_str(), what, descriptor.data(), size, &size)) {
    return {};
  }
  return descriptor;
}

/// The owner of `path` as text, or empty.
inline std::string ownerOf(const std::string& path) {
  std::vector<unsigned char> descriptor = securityOf(path, OWNER_SECURITY_INFORMATION);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (descriptor.empty() || !::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted)) {
    return {};
  }
  return textOf(owner);
}

/// The identifiers that the access list of `path` grants anything to; one
/// note in parentheses when there is no list (everyone) or it cannot be read.
inline std::vector<std::string> grantedTo(const std::string& path) {
  std::vector<unsigned char> descriptor = securityOf(path, DACL_SECURITY_INFORMATION);
  if (descriptor.empty()) return {"(unreadable)"};
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present ||
      acl == nullptr) {
    return {"(everyone: no access list)"};
  }
  std::vector<std::string> granted;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(acl, i, reinterpret_cast<void**>(&header))) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    granted.push_back(textOf(reinterpret_cast<PSID>(&allowed->SidStart)));
  }
  return granted;
}

/// Gives `path` an access list that lets everyone read it beside its user,
/// as a file left by another program may have; false when it cannot.
inline bool grantEveryoneRead(const std::string& path) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(8) unsigned char user[128];
  DWORD size = 0;
  const bool read = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  ::CloseHandle(token);
  PSID everyone = nullptr;
  if (!read || !::ConvertStringSidToSidA("S-1-1-0", &everyone)) return false;
  alignas(8) unsigned char aclBytes[256];
  auto* acl = reinterpret_cast<PACL>(aclBytes);
  SECURITY_DESCRIPTOR descriptor;
  const bool made = ::InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) &&
                    ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS,
                                          reinterpret_cast<TOKEN_USER*>(user)->User.Sid) &&
                    ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, everyone) &&
                    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                    ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                    ::SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &descriptor);
  ::LocalFree(everyone);
  return made;
}

/// wine's own entry for the system account, which it adds to every access
/// list it reports (Windows keeps a list as it was given).
inline constexpr char kWineSystemAccount[] = "S-1-5-18";

/// Empty when `path` may be opened by the process's user and by nobody else
/// (but, under wine, the system account); otherwise what is wrong.
inline std::string ownerOnlyProblems(const std::string& path) {
  const std::string user = processUser();
  bool userGranted = false;
  std::string problems;
  for (const std::string& to : grantedTo(path)) {
    if (to == user) {
      userGranted = true;
    } else if (!(onWine() && to == kWineSystemAccount)) {
      problems += "also granted to " + to + "; ";
    }
  }
  if (!userGranted) problems += "not granted to the user " + user;
  return problems;
}

}  // namespace winetest

#endif  // TESTS_SUPPORT_WIN32_WINE_UNIX_H
