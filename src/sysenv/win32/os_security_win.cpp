// os_security_win.cpp - owner-only files on Windows: the security descriptor
// of a new private file, the owner test of an existing one, and the access
// list that an existing one is given before it is used.
//
// The security calls are ADVAPI32's. They are looked up by name once per
// process, so that the module itself imports only KERNEL32 and the runtime
// library. When they cannot be found, a private open fails (ENOSYS): no
// file is made readable by others for want of them.
#include <cerrno>
#include <cstring>

#include "os_win.h"

namespace oswin {
namespace {

using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using InitializeAclFn = BOOL(WINAPI*)(PACL, DWORD, DWORD);
using AddAccessAllowedAceFn = BOOL(WINAPI*)(PACL, DWORD, DWORD, PSID);
using InitializeSecurityDescriptorFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD);
using SetSecurityDescriptorDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);
using SetSecurityDescriptorControlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR,
                                                     SECURITY_DESCRIPTOR_CONTROL,
                                                     SECURITY_DESCRIPTOR_CONTROL);
using GetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR,
                                                DWORD, LPDWORD);
using GetSecurityDescriptorOwnerFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
using EqualSidFn = BOOL(WINAPI*)(PSID, PSID);
using SetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);

// The ADVAPI32 calls this file uses; all null when any is missing.
struct SecurityCalls {
  OpenProcessTokenFn openProcessToken = nullptr;
  GetTokenInformationFn getTokenInformation = nullptr;
  InitializeAclFn initializeAcl = nullptr;
  AddAccessAllowedAceFn addAccessAllowedAce = nullptr;
  InitializeSecurityDescriptorFn initializeSecurityDescriptor = nullptr;
  SetSecurityDescriptorDaclFn setSecurityDescriptorDacl = nullptr;
  SetSecurityDescriptorControlFn setSecurityDescriptorControl = nullptr;
  GetKernelObjectSecurityFn getKernelObjectSecurity = nullptr;
  GetSecurityDescriptorOwnerFn getSecurityDescriptorOwner = nullptr;
  EqualSidFn equalSid = nullptr;
  SetKernelObjectSecurityFn setKernelObjectSecurity = nullptr;
  bool found = false;
};

template <typename Fn>
bool lookUp(HMODULE library, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
  return function != nullptr;
}

const SecurityCalls& securityCalls() {
  static const SecurityCalls calls = [] {
    SecurityCalls found;
    // Kept loaded for the life of the process, as every Windows process has it.
    const HMODULE library = ::LoadLibraryA("advapi32.dll");
    if (library == nullptr) return found;
    found.found =
        lookUp(library, "OpenProcessToken", found.openProcessToken) &&
        lookUp(library, "GetTokenInformation", found.getTokenInformation) &&
        lookUp(library, "InitializeAcl", found.initializeAcl) &&
        lookUp(library, "AddAccessAllowedAce", found.addAccessAllowedAce) &&
        lookUp(library, "InitializeSecurityDescriptor", found.initializeSecurityDescriptor) &&
        lookUp(library, "SetSecurityDescriptorDacl", found.setSecurityDescriptorDacl) &&
        lookUp(library, "SetSecurityDescriptorControl", found.setSecurityDescriptorControl) &&
        lookUp(library, "GetKernelObjectSecurity", found.getKernelObjectSecurity) &&
        lookUp(library, "GetSecurityDescriptorOwner", found.getSecurityDescriptorOwner) &&
        lookUp(library, "EqualSid", found.equalSid) &&
        lookUp(library, "SetKernelObjectSecurity", found.setKernelObjectSecurity);
    return found;
  }();
  return calls;
}

// Room for a token's user or owner record with its SID (at most 68 bytes).
constexpr DWORD kTokenRecordSize = 128;

// The process's user and default owner, copied out of its token.
struct ProcessIdentity {
  alignas(8) unsigned char user[kTokenRecordSize];
  alignas(8) unsigned char owner[kTokenRecordSize];
  PSID userSid() { return reinterpret_cast<TOKEN_USER*>(user)->User.Sid; }
  PSID ownerSid() { return reinterpret_cast<TOKEN_OWNER*>(owner)->Owner; }
};

// Fills `identity`; false with errno set when the token cannot be read.
bool readIdentity(const SecurityCalls& calls, ProcessIdentity& identity) {
  HANDLE token = nullptr;
  if (!calls.openProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    failWithLastError();
    return false;
  }
  DWORD size = 0;
  const bool read =
      calls.getTokenInformation(token, TokenUser, identity.user, sizeof identity.user, &size) &&
      calls.getTokenInformation(token, TokenOwner, identity.owner, sizeof identity.owner, &size);
  const DWORD why = ::GetLastError();
  ::CloseHandle(token);
  if (!read) {
    errno = errnoOf(why);
    return false;
  }
  return true;
}

}  // namespace

bool OwnerOnly::make() {
  const SecurityCalls& calls = securityCalls();
  if (!calls.found) {
    errno = ENOSYS;
    return false;
  }
  auto* identity = reinterpret_cast<ProcessIdentity*>(identity_);
  static_assert(sizeof(ProcessIdentity) <= sizeof(identity_));
  if (!readIdentity(calls, *identity)) return false;
  auto* acl = reinterpret_cast<PACL>(acl_);
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor_);
  static_assert(sizeof(SECURITY_DESCRIPTOR) <= sizeof(descriptor_));
  // One entry: everything for the user. The list is protected, so that
  // nothing is inherited from the folder.
  if (!calls.initializeAcl(acl, sizeof acl_, ACL_REVISION) ||
      !calls.addAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, identity->userSid()) ||
      !calls.initializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !calls.setSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) ||
      !calls.setSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    failWithLastError();
    return false;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor;
  attributes_.bInheritHandle = FALSE;
  return true;
}

bool OwnerOnly::applyTo(HANDLE handle) {
  const SecurityCalls& calls = securityCalls();
  if (!calls.found) {
    errno = ENOSYS;
    return false;
  }
  // The list replaces the file's whole list; the descriptor is protected, so
  // nothing is inherited into it.
  if (!calls.setKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION,
                                     reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor_))) {
    failWithLastError();
    return false;
  }
  return true;
}

bool isCallersFile(HANDLE handle) {
  const SecurityCalls& calls = securityCalls();
  if (!calls.found) {
    errno = ENOSYS;
    return false;
  }
  ProcessIdentity identity;
  if (!readIdentity(calls, identity)) return false;
  // An owner-only descriptor is the header and one SID: far below this.
  alignas(8) unsigned char descriptor[512];
  DWORD needed = 0;
  if (!calls.getKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor,
                                     sizeof descriptor, &needed)) {
    failWithLastError();
    return false;
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!calls.getSecurityDescriptorOwner(descriptor, &owner, &defaulted)) {
    failWithLastError();
    return false;
  }
  // The user, or the owner the system gives the user's new files (the
  // Administrators group for an elevated administrator).
  if (owner != nullptr &&
      (calls.equalSid(owner, identity.userSid()) || calls.equalSid(owner, identity.ownerSid()))) {
    return true;
  }
  errno = EACCES;
  return false;
}

}  // namespace oswin
