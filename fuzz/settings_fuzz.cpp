// A settings file's bytes through the shell's reader: whatever they are, it ends without
// overflowing its stack, and a file it takes survives kabinet-settings' rewrite: the text written
// for its values reads back as the same values (a name or text left out as empty).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kabinet::shell;
  const std::string path = "settings.toml";
  Field_values values;
  if (!read_settings_text(path, std::string_view(reinterpret_cast<const char*>(data), size), values).empty()) return 0;
  const std::string rewritten = settings_text(values);
  if (rewritten.size() > settings_size_ceiling) return 0;  // the tool refuses to write it
  Field_values again;
  if (!read_settings_text(path, rewritten, again).empty()) __builtin_trap();
  for (std::size_t i = 0; i < field_count; ++i) {
    const Field field = static_cast<Field>(i);
    const std::optional<std::string> expected =
        is_password(field) || field == Field::folder ? values[i] : values[i].value_or("");
    if (again[i] != expected) __builtin_trap();
  }
  return 0;
}
