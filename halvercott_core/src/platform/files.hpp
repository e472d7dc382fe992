// Small files the library keeps beside its books: private keys, readable by their owner alone,
// and files replaced whole, so that a reader finds the old bytes or the new, never a mixture.
//
// On POSIX systems a private file is made with mode 0600 and refused when its mode lets anyone
// else read or write it. On Windows it is made with a protected access list granting its owner
// alone, and refused when its list lets another account read or write it (SYSTEM and the
// Administrators group apart).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::platform {

// Writes `bytes` to a new file at `path` that only its owner can read and write, synced to disk.
// Fails with kAlreadyExists when there is a file at `path` (never replacing one), and with
// kIoError naming the system's reason otherwise.
[[nodiscard]] Status write_private_file(const std::string& path, std::string_view bytes);

// Reads the private file at `path`, of at most `max_bytes`. Fails with kUntrusted when others
// than its owner may read or write it ("{path} can be read or written by others (mode 0644);
// it must be 0600", or on Windows naming the account and "it must be its owner's alone"), with
// kMalformed when it is larger than `max_bytes`, and with kIoError when it cannot be read.
[[nodiscard]] Result<std::string> read_private_file(const std::string& path, std::size_t max_bytes);

// Replaces the file at `path` with one holding `bytes`, atomically: a reader, or the file after
// a crash, holds the old bytes or the new ones. Writes `{path}.tmp`, syncs it, renames it over
// `path` and syncs the folder. Fails with kIoError naming the system's reason.
[[nodiscard]] Status replace_file(const std::string& path, std::string_view bytes);

// Renames the file at `from` to `to`, replacing any file there, the rename on disk before it
// returns (the folder synced). Fails with kIoError naming the system's reason.
[[nodiscard]] Status move_file(const std::string& from, const std::string& to);

// A file rewritten in place, a few bytes at a time: each write is synced to disk before it
// returns, with one sync of the file's data (its size and place on disk do not change).
class FileInPlace {
 public:
  // Opens the existing file at `path` to read and write. Fails with kIoError naming the reason.
  [[nodiscard]] static Result<FileInPlace> open(const std::string& path);

  FileInPlace(FileInPlace&& other) noexcept;
  FileInPlace& operator=(FileInPlace&& other) noexcept;
  FileInPlace(const FileInPlace&) = delete;
  FileInPlace& operator=(const FileInPlace&) = delete;
  ~FileInPlace();

  // Writes `bytes` at `offset` and syncs them. Fails with kIoError naming the reason.
  [[nodiscard]] Status write_synced(std::uint64_t offset, std::string_view bytes);

 private:
  FileInPlace(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_;  // a descriptor, or a Windows handle; -1 when moved from
  std::string path_;
};

// Reads the whole file at `path`, of at most `max_bytes`. Fails with kNotFound when there is no
// such file, kMalformed when it is larger, and kIoError when it cannot be read.
[[nodiscard]] Result<std::string> read_small_file(const std::string& path, std::size_t max_bytes);

}  // namespace halvercott::platform
