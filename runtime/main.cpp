// The entry point of every program: the start-up record, the program's routine, its end.
#include "platform/host.h"
#include "runtime/program.h"
#include "runtime/state.h"

// The programs that have nothing to read before the machine shows them.
__attribute__((weak)) void before_start() {}

int main() {
  before_start();
  kabinet::detail::start_runtime(kabinet::platform::attach_or_host());
  program();
  kabinet::end_program();
}
