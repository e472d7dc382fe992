// Windows has no owner-only mode bits to set or check: private files are ordinary files, and
// their access is the folder's (see files.hpp).

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/files.hpp"

namespace halvercott::platform {

namespace {

Status write_new(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return fail(ErrorKind::kIoError, "cannot write " + path);
  return {};
}

}  // namespace

Status write_private_file(const std::string& path, std::string_view bytes) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    return fail(ErrorKind::kAlreadyExists, path + " exists already");
  }
  return write_new(path, bytes);
}

Result<std::string> read_private_file(const std::string& path, std::size_t max_bytes) {
  return read_small_file(path, max_bytes);
}

Status replace_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  if (Status wrote = write_new(temporary, bytes); !wrote) return wrote;
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return fail(ErrorKind::kIoError, "cannot replace " + path + ": " + error.message());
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
