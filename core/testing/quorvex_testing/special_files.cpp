#include "quorvex_testing/special_files.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvex::testing {

std::string_view special_file_name(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::Fifo: return "FIFO";
    case SpecialFile::Socket: return "socket";
    case SpecialFile::Folder: return "folder";
    case SpecialFile::Device: return "device";
  }
  return "?";
}

void make_special_file(SpecialFile kind, const std::filesystem::path& path) {
  const std::string text = path.string();
  switch (kind) {
    case SpecialFile::Fifo:
      if (::mkfifo(text.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + text);
      return;
    case SpecialFile::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (text.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + text);
      std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);  // the socket's name stays on disk
      if (!bound) throw std::runtime_error("bind " + text);
      return;
    }
    case SpecialFile::Folder: std::filesystem::create_directory(path); return;
    case SpecialFile::Device: std::filesystem::create_symlink("/dev/null", path); return;
  }
}

}  // namespace quorvex::testing
