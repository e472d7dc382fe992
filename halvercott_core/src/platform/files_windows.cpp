// Private files on Windows carry a protected DACL that grants their owner alone (the user the
// process runs as) full access, inheriting nothing from the folder; reading one refuses it when
// its DACL lets any other account read or write it, SYSTEM and the Administrators group apart,
// as the OpenSSH port for Windows treats its private keys. Files are written with WriteFile and
// synced with FlushFileBuffers; a replacement is renamed over the old file with MoveFileExW,
// which replaces it and returns once the rename is on disk.

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace halvercott::platform {

namespace {

std::string system_error(const std::string& what, DWORD code = ::GetLastError()) {
  return what + ": error " + std::to_string(code);
}

struct CloseHandle {
  void operator()(HANDLE handle) const noexcept {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, CloseHandle>;

struct FreeLocal {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// The SID of the user this process runs as, in `storage`.
bool current_user(std::vector<std::byte>& storage, PSID& user) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const Handle held(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  storage.resize(size);
  if (!::GetTokenInformation(token, TokenUser, storage.data(), size, &size)) return false;
  user = reinterpret_cast<TOKEN_USER*>(storage.data())->User.Sid;
  return true;
}

// Writes `bytes` to `path`, which it creates (`create`: CREATE_NEW or CREATE_ALWAYS) with
// `security`, and syncs them.
Status write_synced_file(const std::string& path, std::string_view bytes, DWORD create,
                         SECURITY_ATTRIBUTES* security) {
  const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, security, create,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS) return fail(ErrorKind::kAlreadyExists, path + " exists already");
    return fail(ErrorKind::kIoError, system_error("cannot create " + path, code));
  }
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
        wrote == 0) {
      return fail(ErrorKind::kIoError, system_error("cannot write " + path));
    }
    bytes.remove_prefix(wrote);
  }
  if (!::FlushFileBuffers(file.get())) {
    return fail(ErrorKind::kIoError, system_error("cannot sync " + path));
  }
  return {};
}

// Whether `sid` may hold a private file's access beside its owner: SYSTEM and Administrators.
bool trusted_beside_owner(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

std::string sid_text(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "an account";
  const std::unique_ptr<void, FreeLocal> held(text);
  return text;
}

}  // namespace

Status write_private_file(const std::string& path, std::string_view bytes) {
  std::vector<std::byte> user_storage;
  PSID user = nullptr;
  if (!current_user(user_storage, user)) {
    return fail(ErrorKind::kIoError, system_error("cannot tell who owns " + path));
  }
  // One ACE: the user, full access; protected, so the folder's entries are not inherited.
  const DWORD acl_size =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user) - sizeof(DWORD);
  std::vector<std::byte> acl_storage(acl_size);
  auto* acl = reinterpret_cast<ACL*>(acl_storage.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
      !::SetSecurityDescriptorOwner(&descriptor, user, FALSE)) {
    return fail(ErrorKind::kIoError, system_error("cannot describe the access of " + path));
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
  return write_synced_file(path, bytes, CREATE_NEW, &security);
}

Result<std::string> read_private_file(const std::string& path, std::size_t max_bytes) {
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = ::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                             &owner, nullptr, &dacl, nullptr, &descriptor);
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return fail(ErrorKind::kIoError, "cannot open " + path + ": no such file");
  }
  if (code != ERROR_SUCCESS) {
    return fail(ErrorKind::kIoError, system_error("cannot read the access of " + path, code));
  }
  const std::unique_ptr<void, FreeLocal> held(descriptor);
  std::vector<std::byte> user_storage;
  PSID user = nullptr;
  if (!current_user(user_storage, user)) {
    return fail(ErrorKind::kIoError, system_error("cannot tell who may read " + path));
  }
  const auto refused = [&path](const std::string& who) {
    return fail(ErrorKind::kUntrusted, path + " can be read or written by others (" + who +
                                           "); it must be its owner's alone");
  };
  if (dacl == nullptr) return refused("everyone: it has no access list");
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) {
      return fail(ErrorKind::kIoError, system_error("cannot read the access of " + path));
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials narrow it
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    constexpr ACCESS_MASK kReadOrWrite = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                         GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
    if ((allowed->Mask & kReadOrWrite) == 0) continue;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (::EqualSid(sid, user) || (owner != nullptr && ::EqualSid(sid, owner)) ||
        trusted_beside_owner(sid)) {
      continue;
    }
    return refused(sid_text(sid));
  }
  return read_small_file(path, max_bytes);
}

Status replace_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  if (Status wrote = write_synced_file(temporary, bytes, CREATE_ALWAYS, nullptr); !wrote) {
    return wrote;
  }
  return move_file(temporary, path);
}

Status move_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(ErrorKind::kIoError, system_error("cannot replace " + to));
  }
  return {};
}

Result<FileInPlace> FileInPlace::open(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail(ErrorKind::kIoError,
                "cannot open " + path + ": error " + std::to_string(::GetLastError()));
  }
  return FileInPlace(reinterpret_cast<std::intptr_t>(file), path);
}

FileInPlace::FileInPlace(FileInPlace&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FileInPlace& FileInPlace::operator=(FileInPlace&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileInPlace::~FileInPlace() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Status FileInPlace::write_synced(std::uint64_t offset, std::string_view bytes) {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, &at) ||
        wrote == 0) {
      return fail(ErrorKind::kIoError,
                  "cannot write " + path_ + ": error " + std::to_string(::GetLastError()));
    }
    bytes.remove_prefix(wrote);
    offset += wrote;
  }
  if (!::FlushFileBuffers(file)) {
    return fail(ErrorKind::kIoError,
                "cannot sync " + path_ + ": error " + std::to_string(::GetLastError()));
  }
  return {};
}

Result<std::string> read_small_file(const std::string& path, std::size_t max_bytes) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return fail(ErrorKind::kNotFound, path + ": no such file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(ErrorKind::kIoError, "cannot open " + path);
  std::string bytes;
  char block[4096];
  while (in) {
    in.read(block, sizeof block);
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) {
      return fail(ErrorKind::kMalformed,
                  path + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
  }
  if (in.bad()) return fail(ErrorKind::kIoError, "cannot read " + path);
  return bytes;
}

}  // namespace halvercott::platform
