// The mouse driver's functions as a program calls them, with and without a mouse, and how long
// a program has the driver in use.
#include "platform/mouse.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "runtime/kabinet.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::platform::Pair;
using kabinet::platform::unpack;
using kabinet::testing::fresh_canvas;
using kabinet::testing::fresh_machine;

namespace {

Adapter& with_mouse(Adapter& adapter) {
  adapter.mouse.present.store(1);
  return adapter;
}

Mouse_registers read_pointer() { return mouse_call(3); }

TEST(MouseDriver, ResetHidesThePointerAtTheCentreOfTheWholeScreen) {
  struct {
    bool graphics;
    Pair centre, bottom_right;
  } const modes[] = {{false, {320, 100}, {639, 199}}, {true, {320, 175}, {639, 349}}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.graphics ? "640x350" : "text");
    Adapter& adapter = with_mouse(mode.graphics ? fresh_canvas() : fresh_machine());
    mouse_call(7, 0, 10, 20);
    mouse_call(1);
    mouse_call(4, 0, 15, 15);
    EXPECT_EQ(mouse_call(0), (Mouse_registers{-1, 3, 0, 0}));
    EXPECT_EQ(adapter.mouse.shown.load(), -1);
    EXPECT_EQ(read_pointer(), (Mouse_registers{3, 0, mode.centre.low, mode.centre.high}));
    mouse_call(4, 0, 9999, 9999);
    EXPECT_EQ(read_pointer(), (Mouse_registers{3, 0, mode.bottom_right.low, mode.bottom_right.high}));
  }
}

TEST(MouseDriver, WithoutAMouseEveryCallChangesNothingAndReturnsItsValues) {
  Adapter& adapter = fresh_machine();
  const uint32_t position = adapter.mouse.position.load(), limits = adapter.mouse.limits_x.load();
  for (int function : {0, 1, 2, 3, 4, 7, 8, 33})
    EXPECT_EQ(mouse_call(function, 5, 130, 440), (Mouse_registers{function, 5, 130, 440})) << function;
  EXPECT_EQ(adapter.mouse.position.load(), position);
  EXPECT_EQ(adapter.mouse.limits_x.load(), limits);
  EXPECT_EQ(adapter.mouse.shown.load(), -1);
  EXPECT_EQ(adapter.mouse.in_use.load(), 0u) << "no driver to use";
}

// From the reset on, until the program ends; then the machine has what the program found, so
// that the program that started it keeps the mouse it had. The program runs in a child process,
// since it ends by exiting.
TEST(MouseDriver, InUseFromTheResetUntilTheProgramThatResetItEnds) {
  for (const bool starter_uses_it : {false, true}) {
    SCOPED_TRACE(starter_uses_it ? "started by a program that uses the mouse" : "started alone");
    Adapter& adapter = with_mouse(fresh_machine());
    adapter.mouse.in_use.store(starter_uses_it ? 1 : 0);
    std::fflush(nullptr);
    const pid_t program = fork();
    if (program == 0) {
      mouse_call(1);
      if (adapter.mouse.in_use.load() != (starter_uses_it ? 1u : 0u)) _exit(2);  // only a reset counts
      mouse_call(0);
      if (adapter.mouse.in_use.load() != 1) _exit(3);
      mouse_call(0);
      end_program();
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(adapter.mouse.in_use.load(), starter_uses_it ? 1u : 0u);
  }
}

TEST(MouseDriver, ShowNeverRisesAboveVisible) {
  Adapter& adapter = with_mouse(fresh_machine());
  mouse_call(0);
  const struct {
    int function, shown;
  } steps[] = {{1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -1}, {1, 0}};
  for (const auto& step : steps) {
    mouse_call(step.function);
    EXPECT_EQ(adapter.mouse.shown.load(), step.shown);
  }
}

TEST(MouseDriver, LimitsClampThePointerAtOnceAndEveryMoveAfter) {
  Adapter& adapter = with_mouse(fresh_canvas());
  mouse_call(0);
  mouse_call(4, 0, 600, 20);
  mouse_call(7, 0, 440, 130);  // the driver takes the limits in either order
  mouse_call(8, 0, 100, 229);
  EXPECT_EQ(read_pointer(), (Mouse_registers{3, 0, 440, 100}));
  EXPECT_EQ(unpack(adapter.mouse.limits_x.load()), (Pair{130, 440}));

  mouse_call(4, 0, 0, 349);
  EXPECT_EQ(read_pointer(), (Mouse_registers{3, 0, 130, 229}));

  platform::move_pointer(adapter, {639, 0});  // the host's pointer goes past them
  platform::hold_buttons(adapter, 1);
  EXPECT_EQ(read_pointer(), (Mouse_registers{3, 1, 440, 100}));
}

// A press is in the answer until the program has read the buttons once since it, however soon the
// hand let go, and never longer than a quarter of a second after the release.
TEST(MouseDriver, EveryPressIsReadOnceAndAReleaseIsHeldBackAQuarterOfASecondAtMost) {
  constexpr uint64_t ms = platform::clock_units_per_second / 1000;
  const struct {
    const char* name;
    std::vector<uint32_t> hand;  // the buttons held, one state after another, before the reads
    uint64_t wait;               // clock units between the last change and the first read
    std::vector<int> reads;      // the buttons function 3 answers, read after read
  } cases[] = {
      {"a tap read at once", {1, 0}, 0, {1, 0}},
      {"a tap read 250 ms after", {1, 0}, 250 * ms, {1, 0}},
      {"a tap read 260 ms after", {1, 0}, 260 * ms, {0}},
      {"a press held", {1}, 0, {1, 1}},
      {"a right tap", {2, 0}, 0, {2, 0}},
      {"both tapped, the right let go last", {1, 3, 2, 0}, 0, {3, 0}},
      {"a tap while the other is held", {2, 3, 2}, 0, {3, 2}},
      {"two taps between reads: one press", {1, 0, 1, 0}, 0, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Adapter& adapter = with_mouse(fresh_canvas());
    mouse_call(0);
    for (const uint32_t buttons : c.hand) platform::hold_buttons(adapter, buttons);
    adapter.clock.virtual_units.fetch_add(c.wait);
    for (const int expected : c.reads) EXPECT_EQ(read_pointer().buttons, expected);
  }
  // A press seen while held is let go at once.
  Adapter& adapter = with_mouse(fresh_canvas());
  mouse_call(0);
  platform::hold_buttons(adapter, 1);
  EXPECT_EQ(read_pointer().buttons, 1);
  platform::hold_buttons(adapter, 0);
  EXPECT_EQ(read_pointer().buttons, 0);
  // A release time a scribbling writer put ahead of the clock holds nothing back.
  platform::hold_buttons(adapter, 1);
  platform::hold_buttons(adapter, 0);
  adapter.mouse.released_at.store(~uint64_t{0});
  EXPECT_EQ(read_pointer().buttons, 0);
  // ... and of the presses it leaves unseen, only the driver's three buttons are answered, once.
  adapter.mouse.unseen.store(~uint32_t{0});
  adapter.mouse.released_at.store(adapter.clock.virtual_units.load());
  EXPECT_EQ(read_pointer().buttons, 7);
  EXPECT_EQ(read_pointer().buttons, 0);
}

TEST(MouseDriver, PlacingThePointerTellsTheMonitor) {
  Adapter& adapter = with_mouse(fresh_canvas());
  mouse_call(0);
  const uint32_t placed = adapter.mouse.placed.load(), generation = adapter.video.generation.load();
  mouse_call(4, 0, 320, 170);
  EXPECT_EQ(adapter.mouse.placed.load(), placed + 1);
  EXPECT_NE(adapter.video.generation.load(), generation);
  EXPECT_EQ(platform::pointer_position(adapter.mouse), (Pair{320, 170}));
}

}  // namespace
