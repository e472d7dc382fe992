#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/files.hpp"

namespace halvercott::platform {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

std::unexpected<Error> io_error(const std::string& doing, int error) {
  return fail(ErrorKind::kIoError, doing + ": " + reason(error));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now, reporting the error a close can bring (a delayed write failure).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return io_error("cannot write " + path, errno);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

// Writes and syncs a file already opened as `fd`, and closes it.
Status write_and_close(Descriptor& fd, std::string_view bytes, const std::string& path) {
  if (Status wrote = write_all(fd.get(), bytes, path); !wrote) return wrote;
  if (::fsync(fd.get()) != 0) return io_error("cannot sync " + path, errno);
  if (fd.close() != 0) return io_error("cannot write " + path, errno);
  return {};
}

Result<std::string> read_open(int fd, const std::string& path, std::size_t max_bytes) {
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return io_error("cannot read " + path, errno);
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() > max_bytes) {
      return fail(ErrorKind::kMalformed,
                  path + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
  }
}

}  // namespace

Status write_private_file(const std::string& path, std::string_view bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == EEXIST) return fail(ErrorKind::kAlreadyExists, path + " exists already");
    return io_error("cannot create " + path, errno);
  }
  // The mode given to open() is narrowed by the umask, never widened: 0600 or less.
  return write_and_close(fd, bytes, path);
}

Result<std::string> read_private_file(const std::string& path, std::size_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return io_error("cannot open " + path, errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return io_error("cannot read " + path, errno);
  if ((status.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return fail(ErrorKind::kUntrusted,
                path + " can be read or written by others (mode " + mode + "); it must be 0600");
  }
  return read_open(fd.get(), path, max_bytes);
}

Status replace_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  {
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return io_error("cannot create " + temporary, errno);
    if (Status wrote = write_and_close(fd, bytes, temporary); !wrote) return wrote;
  }
  return move_file(temporary, path);
}

Status move_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return io_error("cannot replace " + to, errno);
  std::string folder = std::filesystem::path(to).parent_path().string();
  if (folder.empty()) folder = ".";
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
    return io_error("cannot sync the folder of " + to, errno);
  }
  return {};
}

Result<FileInPlace> FileInPlace::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return io_error("cannot open " + path, errno);
  return FileInPlace(fd, path);
}

FileInPlace::FileInPlace(FileInPlace&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FileInPlace& FileInPlace::operator=(FileInPlace&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileInPlace::~FileInPlace() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Status FileInPlace::write_synced(std::uint64_t offset, std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return io_error("cannot write " + path_, errno);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    offset += static_cast<std::uint64_t>(wrote);
  }
  if (::fdatasync(fd) != 0) return io_error("cannot sync " + path_, errno);
  return {};
}

Result<std::string> read_small_file(const std::string& path, std::size_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return fail(ErrorKind::kNotFound, path + ": no such file");
    return io_error("cannot open " + path, errno);
  }
  return read_open(fd.get(), path, max_bytes);
}

}  // namespace halvercott::platform
