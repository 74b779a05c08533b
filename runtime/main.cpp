// The entry point of every program: the start-up record, the program's routine, its end.
#include "platform/host.h"
#include "runtime/program.h"
#include "runtime/state.h"

int main(int argc, char** argv) {
  before_start(argc, argv);
  kabinet::detail::start_runtime(kabinet::platform::attach_or_host());
  program();
  kabinet::end_program();
}
