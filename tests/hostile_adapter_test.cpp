// A machine whose shared memory a program scribbles as no program of the suite would: the program
// goes on, and the harness and every reader of the monitor's own (the picture, the snapshots, the
// keyboard queue, the mouse driver's block) take what they find into range. A clean run, never a
// signal. (An inherited descriptor that is no whole machine is refused: machine_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "monitor/script/snapshot.h"
#include "monitor/shared/picture.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "tests/script_run.h"

using kabinet::testing::padded;
using kabinet::testing::run_script;

namespace {

TEST(HostileAdapter, TheProgramAndTheHarnessGoOnWhateverAProgramScribbles) {
  const struct {
    const char* name;
    const char* scribble;
    const char* then;  // script lines after it
    int row;           // a row of the snapshot and what it shows
    std::string shows;
  } cases[] = {
      // Guards the harness's SIGBUS in the snapshot writer after a program cut the memory short.
      {"the memory cut short and grown while it runs", "resize", "", 1, padded("resize-1 -1 ")},
      // Guards the keys dropped for ever after the queue's indexes were scribbled.
      {"the keyboard queue's indexes far apart", "queue", "type abc\nkey Enter\n", 3, padded("length 3 ")},
      {"a display mode that is none", "display", "", 1, padded("scribbled")},
      {"the mouse limits the wrong way round", "limits", "mouse 639 0\ntype mouse,3,0,0,0\nkey Enter\n", 3,
       padded("mouse 3  0  600  20 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_script("probe", std::string("type scribble,") + c.scribble + "\nkey Enter\n" + c.then +
                                             "snap s\ntype quit\nkey Enter\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.text("s").at(c.row), c.shows);
  }
  // Bytes above 15 in the pixel plane, above 63 in the palette: the snapshot shows colour numbers.
  const auto run = run_script("probe", "type scribble,pixels\nkey Enter\nsnap s\ntype quit\nkey Enter\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<uint8_t> pixels = run.pixels("s");
  ASSERT_EQ(pixels.size(), 224000u);
  EXPECT_EQ(pixels.back(), 15);
}

// The monitor's pictures of a display whose every byte is one value: mode, cells, pixels, palette,
// cursor (its row and column -1 or far off the screen) alike.
TEST(HostileAdapter, PicturesAndSnapshotsOfAnyDisplay) {
  auto video = std::make_unique<kabinet::Video>();
  for (const int byte : {0x00, 0x5A, 0x80, 0xFF}) {
    for (const uint32_t mode : {uint32_t{kabinet::graphics_mode}, uint32_t(byte * 0x01010101u)}) {
      SCOPED_TRACE(std::to_string(byte) + " in mode " + std::to_string(mode));
      std::memset(static_cast<void*>(video.get()), byte, sizeof *video);
      video->mode = mode;
      kabinet::monitor::Picture picture;
      picture.update(*video, {}, {});
      for (const auto& file : kabinet::monitor::snapshot_files(*video)) {
        EXPECT_FALSE(file.content.empty()) << file.extension;
        if (file.extension == ".raw") {
          for (const char pixel : file.content) ASSERT_EQ(pixel, byte & 15);
        }
      }
    }
  }
}

TEST(HostileAdapter, TheKeyboardQueueFlowsAgainAfterItsIndexesWereScribbled) {
  kabinet::Adapter& adapter = *kabinet::platform::create_machine(true).adapter;
  const struct {
    uint32_t head, tail;
  } cases[] = {{5, 0x80000000u}, {100, 3}, {0, 17}, {0xFFFFFFF0u, 0x10u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.head) + ", " + std::to_string(c.tail));
    for (const bool producer_first : {true, false}) {
      adapter.keyboard.head.store(c.head);
      adapter.keyboard.tail.store(c.tail);
      EXPECT_LE(kabinet::platform::keys_waiting(adapter), uint32_t{kabinet::key_ring_size});
      kabinet::Key key{};
      if (!producer_first) {
        EXPECT_FALSE(kabinet::platform::pop_key(adapter, key));
      }
      EXPECT_TRUE(kabinet::platform::push_key(adapter, {'x', 0x2D}));
      ASSERT_TRUE(kabinet::platform::pop_key(adapter, key));
      EXPECT_EQ(key.character, 'x');
      EXPECT_FALSE(kabinet::platform::pop_key(adapter, key));
    }
  }
}

TEST(HostileAdapter, ThePointerStaysWithinLimitsGivenTheWrongWayRound) {
  kabinet::Adapter& adapter = *kabinet::platform::create_machine(true).adapter;
  adapter.mouse.limits_x.store(kabinet::platform::pack({600, 10}));
  adapter.mouse.limits_y.store(kabinet::platform::pack({150, 20}));
  const struct {
    kabinet::platform::Pair to, kept;
  } cases[] = {{{0, 0}, {10, 20}}, {{639, 349}, {600, 150}}, {{300, 100}, {300, 100}}};
  for (const auto& c : cases) {
    kabinet::platform::move_pointer(adapter, c.to);
    EXPECT_EQ(kabinet::platform::pointer_position(adapter.mouse), c.kept);
  }
}

}  // namespace
