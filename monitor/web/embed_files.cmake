# Writes the page's files (NAMES, comma-separated, in FOLDER) as the table of monitor/web/files.h,
# each served at /NAME with the media type its name's ending gives.
string(REPLACE "," ";" names "${NAMES}")
set(tables "")
set(entries "")
set(number 0)
foreach(name IN LISTS names)
  file(READ "${FOLDER}/${name}" bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${bytes}")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  else()
    message(FATAL_ERROR "${name}: no media type for its ending")
  endif()
  string(APPEND tables "constexpr char file${number}[] = \"${bytes}\";\n")
  string(APPEND entries "    {\"/${name}\", \"${type}\", {file${number}, ${length}}},\n")
  math(EXPR number "${number} + 1")
endforeach()
file(WRITE "${OUTPUT}" "// Generated from monitor/web/page when building.
#include \"monitor/web/files.h\"

namespace kabinet::monitor {
namespace {

${tables}
const Web_file files[] = {
${entries}};

}  // namespace

const std::span<const Web_file> web_files{files};

}  // namespace kabinet::monitor
")
