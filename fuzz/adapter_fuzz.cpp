// An inherited descriptor of any size, content and seals through the attach check: it is refused
// unless it is a whole, sealed machine of this layout, and what is accepted is mapped and read by
// the readers of the shared memory (the keyboard queue, the mouse driver's block, the picture, the
// web page's records) without a fault, whatever its bytes. The value of KABINET_ADAPTER_FD too: a descriptor only when
// it is a decimal number above 0.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/shared/picture.h"
#include "monitor/web/frames.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"

namespace {

using kabinet::Adapter;

// The first byte: bit 0 sealed against shrinking, bit 1 against growing, bit 2 the memory the
// adapter's size (else the size of the rest of the input), bit 3 a right header over the start,
// bit 4 the rest of the input at the end of the memory (where the keyboard and the mouse are),
// bit 5 the picture drawn.
enum : uint8_t { shrink_sealed = 1, grow_sealed = 2, adapter_sized = 4, right_header = 8, at_the_end = 16, drawn = 32 };

void read_as_readers_do(Adapter& adapter, bool draw) {
  if (kabinet::platform::keys_waiting(adapter) > kabinet::key_ring_size) __builtin_trap();
  kabinet::Key key;
  for (int popped = 0; kabinet::platform::pop_key(adapter, key);)
    if (++popped > kabinet::key_ring_size) __builtin_trap();
  kabinet::platform::push_key(adapter, {'x', 0x2D});
  kabinet::platform::move_pointer(adapter, {320, 100});
  const kabinet::platform::Pair at = kabinet::platform::pointer_position(adapter.mouse);
  const kabinet::platform::Pair x = kabinet::platform::unpack(adapter.mouse.limits_x.load());
  if (at.low < std::min(x.low, x.high) || at.low > std::max(x.low, x.high)) __builtin_trap();
  // A press held back for the program is one of the driver's three buttons, and is read once.
  kabinet::platform::hold_buttons(adapter, 0);
  const uint32_t held = adapter.mouse.buttons.load();
  if ((kabinet::platform::read_buttons(adapter) & ~held) & ~7u) __builtin_trap();
  if ((kabinet::platform::read_buttons(adapter) & ~held) != 0) __builtin_trap();
  if (draw) {
    static kabinet::monitor::Picture picture;
    picture.update(adapter.video, {}, kabinet::monitor::pointer_area(adapter));
    static kabinet::monitor::Shown_screen shown;
    std::string message;
    shown.forget();
    shown.append_changes(adapter, message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int named = kabinet::platform::descriptor_named(text);
  if (named != -1 && (named <= 0 || text.find_first_not_of("0123456789") != std::string_view::npos ||
                      std::to_string(named) != text.substr(text.find_first_not_of('0'))))
    __builtin_trap();
  if (size == 0) return 0;

  const uint8_t flags = data[0];
  const std::string_view content = text.substr(1);
  const std::size_t memory = flags & adapter_sized ? sizeof(Adapter) : content.size();
  const int fd = memfd_create("adapter_fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(memory)) != 0) __builtin_trap();
  const std::size_t placed = std::min(content.size(), memory);
  const off_t offset = flags & at_the_end ? static_cast<off_t>(memory - placed) : 0;
  if (pwrite(fd, content.data(), placed, offset) != static_cast<ssize_t>(placed)) __builtin_trap();
  const uint32_t header[3] = {kabinet::adapter_magic, kabinet::adapter_version, sizeof(Adapter)};
  if (flags & right_header) pwrite(fd, header, std::min(sizeof header, memory), 0);
  const int seals = (flags & shrink_sealed ? F_SEAL_SHRINK : 0) | (flags & grow_sealed ? F_SEAL_GROW : 0);
  if (seals != 0 && fcntl(fd, F_ADD_SEALS, seals) != 0) __builtin_trap();

  uint32_t found[3] = {};
  pread(fd, found, sizeof found, 0);
  const bool whole = memory == sizeof(Adapter) && found[0] == header[0] && found[1] == header[1] &&
                     found[2] == header[2] && seals == (F_SEAL_SHRINK | F_SEAL_GROW);
  const std::string fault = kabinet::platform::adapter_fault(fd);
  if (fault.empty() != whole) __builtin_trap();
  if (whole) {
    void* mapped = mmap(nullptr, sizeof(Adapter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) __builtin_trap();
    read_as_readers_do(*static_cast<Adapter*>(mapped), flags & drawn);
    munmap(mapped, sizeof(Adapter));
  }
  close(fd);
  return 0;
}
