// adapter_picture: what a running program's machine shows, read from outside through the
// adapter's descriptor that the program holds.
// Usage: adapter_picture PID CHARACTERS_SHOWN CURSOR_SHOWN
//          the picture as the window draws it at that blink (each 0 or 1), the driver's arrow
//          over it, as a binary PPM of 640x350 whose comment says where the arrow's point is
//          ("# pointer X Y", or "# pointer none" while it is not drawn)
//        adapter_picture PID text
//          the text screen: 25 lines of UTF-8, then 25 lines of attributes in hex
//        adapter_picture PID copy
//          the screen's text as the window copies it (monitor/shared/screen_text.h), in UTF-8
// The descriptor is the one KABINET_ADAPTER_FD names in the program's environment (else the one
// of the machine's memory that a program which made its machine holds), reached as
// /proc/PID/fd/N, checked as a program checks the machine it inherits and mapped read-only.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "monitor/script/snapshot.h"
#include "monitor/shared/picture.h"
#include "monitor/shared/screen_text.h"
#include "platform/machine.h"

using namespace kabinet;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "adapter_picture: %s\n", message.c_str());
  std::exit(2);
}

// The number the program's environment gives KABINET_ADAPTER_FD; for a program that made its
// machine itself, the descriptor of the machine's memory it holds.
int named_descriptor(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/environ", std::ios::binary);
  if (!file) fail("cannot read the environment of process " + pid);
  const std::string environment(std::istreambuf_iterator<char>(file), {});
  const std::string prefix = std::string(platform::adapter_fd_variable) + "=";
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    const std::string_view entry(environment.data() + at, end - at);
    if (entry.starts_with(prefix)) {
      const int fd = platform::descriptor_named(entry.substr(prefix.size()));
      if (fd < 0) fail("process " + pid + " has " + std::string(entry) + ", not a descriptor");
      return fd;
    }
    at = end + 1;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with("/memfd:kabinet-adapter"))
      return std::stoi(entry.path().filename().string());
  }
  fail("process " + pid + " holds no machine");
}

const Adapter& mapped_adapter(const std::string& pid) {
  const std::string path = "/proc/" + pid + "/fd/" + std::to_string(named_descriptor(pid));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + path + ": " + std::strerror(errno));
  if (const std::string fault = platform::adapter_fault(fd); !fault.empty()) fail(path + ": " + fault);
  void* memory = mmap(nullptr, sizeof(Adapter), PROT_READ, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) fail("cannot map " + path + ": " + std::strerror(errno));
  close(fd);
  return *static_cast<const Adapter*>(memory);
}

bool flag(const char* text) {
  if (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0) fail(std::string("not 0 or 1: ") + text);
  return text[0] == '1';
}

void write_picture(const Adapter& adapter, monitor::Blink blink) {
  const monitor::Rect arrow = monitor::pointer_area(adapter);
  monitor::Picture picture;
  picture.update(adapter.video, blink, arrow);
  std::string ppm = "P6\n";
  ppm += arrow.width > 0 ? "# pointer " + std::to_string(arrow.x) + " " + std::to_string(arrow.y) + "\n"
                         : "# pointer none\n";
  ppm += std::to_string(pixel_width) + " " + std::to_string(pixel_height) + "\n255\n";
  const uint32_t* pixels = picture.pixels();
  for (int i = 0; i < pixel_width * pixel_height; ++i) {
    ppm += static_cast<char>(pixels[i] >> 16 & 0xFF);
    ppm += static_cast<char>(pixels[i] >> 8 & 0xFF);
    ppm += static_cast<char>(pixels[i] & 0xFF);
  }
  std::fwrite(ppm.data(), 1, ppm.size(), stdout);
}

void write_text(const Adapter& adapter) {
  for (const monitor::Snapshot_file& file : monitor::snapshot_files(adapter.video))
    if (file.extension == ".txt" || file.extension == ".attr")
      std::fwrite(file.content.data(), 1, file.content.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool text = argc == 3 && std::strcmp(argv[2], "text") == 0;
  const bool copy = argc == 3 && std::strcmp(argv[2], "copy") == 0;
  if (!text && !copy && argc != 4) {
    std::fputs("usage: adapter_picture PID CHARACTERS_SHOWN CURSOR_SHOWN\n       adapter_picture PID text|copy\n",
               stderr);
    return 64;
  }
  const Adapter& adapter = mapped_adapter(argv[1]);
  if (text) {
    if (adapter.video.mode != text_mode) fail("the machine is not in text mode");
    write_text(adapter);
  } else if (copy) {
    const std::string copied = monitor::screen_text(adapter);
    std::fwrite(copied.data(), 1, copied.size(), stdout);
  } else {
    write_picture(adapter, {flag(argv[2]), flag(argv[3])});
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
